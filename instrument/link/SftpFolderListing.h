// One folder's listing gathered from the answers to its READDIR requests, bounded in entries, in
// bytes and in answers that bring nothing, so that no peer makes a listing grow or last for ever.
#pragma once

#include "instrument/link/SftpWire.h"
#include "instrument/link/SshComponents.h"

#include <QString>
#include <QtGlobal>

class SftpFolderListing {
public:
    // Far above any instrument folder (a few thousand raw files of names under 100 bytes, well
    // under 1 MB of answers), far below what fills the memory.
    static constexpr size_t MaxEntries = 1000000;
    // The answers of one listing together, on the wire (names, long names, attributes).
    static constexpr qint64 MaxAnswerBytes = 32LL * 1024 * 1024;
    // A NAME of no entry brings nothing; a server sends one at the most by mistake, never in a run.
    static constexpr int MaxEmptyAnswers = 16;

    enum class Next { AskAgain, Done, Failed };
    // Takes the answer to one READDIR: AskAgain for the next part, Done at the end of the folder,
    // Failed with `error` set (what the peer answered, or which bound it passed).
    Next take(const sftpwire::Reply& reply, QString& error);

    SftpDirListing listing;

private:
    qint64 _answerBytes = 0;
    int _emptyAnswers = 0;
};
