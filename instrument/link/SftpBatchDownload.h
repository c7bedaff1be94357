// Downloads files over one SFTP stream, with the requests of several files in flight at once.
//
// Each file: OPEN, then FSTAT on the handle together with the READs up to the size the listing
// told, then CLOSE. What is read is what was listed: the bytes are kept only when the handle's
// FSTAT tells the listed file (a regular file of that size, permissions and modification time) and
// exactly that many bytes arrive (the last read asks for one byte more, so a file that grew is
// noticed without another round trip; a short answer is asked again for the rest). A file given
// without a listing is looked at first (LSTAT: a link, folder, device or FIFO is refused before it
// is opened), and that look is its listing. The bytes go into a temporary file beside the target
// that replaces it only when complete. Several files are at different steps at once, so the round
// trips of one file overlap with those of the others.
#pragma once

#include "instrument/link/SshComponents.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

// The byte stream of an SFTP subsystem: an SSH channel, or a test's in-memory server.
class SftpStream {
public:
    virtual ~SftpStream() = default;
    // Sends every byte; false with `error` set when the stream failed.
    virtual bool send(const QByteArray& bytes, QString& error) = 0;
    // Waits up to `timeoutMs` for bytes: how many were put into `buffer` (at most `capacity`), 0
    // when none came in time, -1 with `error` set when the stream ended or failed.
    virtual qint64 receive(char* buffer, qint64 capacity, int timeoutMs, QString& error) = 0;
};

class SftpBatchDownload {
public:
    explicit SftpBatchDownload(SftpStream& stream) : _stream(stream) {}

    // Files at some step at once, read requests out at once (over all files), bytes per read.
    int filesInFlight = 16;
    int readsInFlight = 32;
    quint32 readChunk = 128 * 1024;
    // A wait for the peer longer than this fails the stream, and so does an answer that does not
    // end this long after it began (0: no limit).
    int idleTimeoutMs = 0;
    // A file may take at most size / minAnswerBytes + answerSlack answers to its reads: a peer that
    // answers a few bytes at a time never goes idle, yet would hold a large file for days.
    qint64 minAnswerBytes = 1024;
    qint64 answerSlack = 16 * 1024;
    // Called between steps; true stops every file not yet done ("Aborted").
    std::function<bool()> abortRequested;
    // Bytes received of the oldest file not yet reported done, and its announced size.
    std::function<void(size_t index, qint64 done, qint64 total)> progress;

    // The start of the error of a file that is not fetched because of what it is (a link, a
    // device, a FIFO, a file swapped while it was opened).
    static inline const QString RefusedPrefix = QStringLiteral("Refused to download ");
    // Why a file of that kind ("file", "directory", ... as a look tells it) is not fetched; empty
    // for a regular file. Whoever looks before a download says it in these words.
    static QString notFetched(const QString& path, const QString& type);
    // Part of the error of every file that failed because the peer sent nothing for the idle
    // time-out: the instrument is gone or hangs, and files after it would wait the same.
    static inline const QString StoppedAnswering = QStringLiteral("the instrument stopped answering");
    // That failure's text for a wait of idleTimeoutMs, and for an answer that began and did not
    // end within it (a peer that trickles is as stuck as a silent one).
    static QString stoppedAnswering(int idleTimeoutMs);
    static QString answerNotEnded(int idleTimeoutMs);

    // Agrees on version 3 with the peer; false with `error` set.
    bool handshake(QString& error);
    // Instead of the handshake, for a stream whose SFTP session another client of it agreed on:
    // the requests' ids start at firstId, clear of that client's own.
    void adoptAgreedSession(quint32 firstId)
    {
        _broken = _silent = _aborted = _refused = false;
        _nextId = firstId;
    }
    // Downloads every file; `done`(index, error) is called once per file, in list order, with an
    // empty error on success. `done` may throw: the files not yet done are then dropped.
    void run(const std::vector<SftpDownload>& files, const std::function<void(size_t, const QString&)>& done);
    // True once the stream failed, or answers are still owed on it: it must not be used again.
    bool broken() const { return _broken; }
    // The stream was given up because the peer sent nothing for the idle time-out, or because
    // the caller aborted.
    bool peerWentSilent() const { return _silent; }
    bool aborted() const { return _aborted; }
    // The stream was given up because an answer broke the protocol.
    bool answerRefused() const { return _refused; }

private:
    struct Run;
    SftpStream& _stream;
    bool _broken = false;
    bool _silent = false;
    bool _aborted = false;
    bool _refused = false;
    quint32 _nextId = 1;
};
