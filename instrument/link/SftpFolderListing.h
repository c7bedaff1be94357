// One folder's listing gathered from the answers to its READDIR requests, within the bounds of the
// operation it is part of, so that no peer makes a listing grow or last for ever: not in one folder,
// and not by spreading its answers over many folders.
#pragma once

#include "common/PathSafety.h"
#include "instrument/link/SftpWire.h"
#include "instrument/link/SshComponents.h"

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

// The bounds of one listing operation (the listing of every project, one project's raw-data walk,
// the protocol folder): every folder it reads counts against them together. Far above any
// instrument (a few thousand raw files of names under 100 bytes in a project, well under 1 MB of
// answers), far below what fills the memory or the user's patience.
class SftpListingBudget {
public:
    static constexpr size_t MaxEntries = 1000000;
    // The answers together, on the wire (names, long names, attributes).
    static constexpr qint64 MaxAnswerBytes = 64LL * 1024 * 1024;
    // A NAME that brings no new entry brings nothing; a server sends one at the most by mistake.
    static constexpr int MaxEmptyAnswers = 16;
    static constexpr int MaxFolders = 10000;
    static constexpr qint64 MaxMilliseconds = 10LL * 60 * 1000;
    // A name the PC could not store is refused where it is read.
    static constexpr qsizetype MaxNameBytes = PathSafety::MaxNameBytes;

    SftpListingBudget() { _since.start(); }

private:
    friend class SftpFolderListing;
    size_t _entries = 0;
    qint64 _answerBytes = 0;
    int _emptyAnswers = 0;
    int _folders = 0;
    QElapsedTimer _since;
};

class SftpFolderListing {
public:
    // One more folder of the operation `budget` bounds.
    explicit SftpFolderListing(SftpListingBudget& budget);

    enum class Next { AskAgain, Done, Failed };
    // Takes the answer to one READDIR: AskAgain for the next part, Done at the end of the folder,
    // Failed with `error` set (what the peer answered, or which bound it passed).
    Next take(const sftpwire::Reply& reply, QString& error);

    SftpDirListing listing;

private:
    SftpListingBudget& _budget;
    bool _tooManyFolders = false;
    // "." and ".." come once in a folder: again, they are no entry that brings the listing on.
    bool _seenDot = false;
    bool _seenDotDot = false;
};
