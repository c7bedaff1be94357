// An in-memory SFTP version 3 server behind the byte-stream seam of the batch download and the
// single requests: files and folders of every type, and what real servers and hostile peers do on
// demand (short answers, files that grow, shrink or are swapped between their check and their
// opening, listings without end, answers trickled a byte at a time).
//
//   FakeSftpServer server;
//   server.addFile("/p/a.raw", bytes);
//   server.addLink("/p/db", "/dev/urandom"); server.addDevice("/dev/urandom");
//   server.maxReadAnswer = 1000;            // no answer carries more than 1000 bytes
//   SftpBatchDownload download(server);     // then handshake() and run()
//   server.log                              // "LSTAT /p/a.raw", "OPEN /p/a.raw", "READ /p/a.raw 0 4097", ...
#pragma once

#include "instrument/link/SftpBatchDownload.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>
#include <map>
#include <optional>

class FakeSftpServer : public SftpStream {
public:
    struct Entry {
        enum class Type { Regular, Directory, Symlink, Device, Fifo };
        Type type = Type::Regular;
        QByteArray data;
        QString target;        // of a link: what opening it gives
        qint64 announced = -1; // the size stat tells; -1: the data's size
        bool endless = false;  // reads never reach an end (a device, or a file the kernel makes up)
        quint32 mtime = 0;
    };

    void addFile(const QString& path, const QByteArray& bytes);
    void addLink(const QString& path, const QString& target);
    void addDevice(const QString& path); // endless zeros, like /dev/zero
    void addFifo(const QString& path);   // opening it never answers, like a FIFO without a writer
    void addDir(const QString& path); // lists the entries added below it, in one answer

    std::map<QString, Entry> entries;
    // Above 0: no DATA answer carries more bytes than this.
    int maxReadAnswer = 0;
    // At 0 or above: the READ requests after this many get no answer, nor does anything after
    // them (a peer that stopped, say by SIGSTOP). A client still waiting for it after
    // SilentGiveUpMs is told the stream failed, so that a missing time-out fails a test instead
    // of hanging it.
    int silentAfterReads = -1;
    static constexpr int SilentGiveUpMs = 20000;
    // Opening the key gives the value's entry: the file was swapped after its check.
    std::map<QString, QString> swapOnOpen;
    // Hostile peers: the version the VERSION answer gives, bytes sent right behind it, an answer
    // to an id never asked for (sent before the answer to the first LSTAT), handles of this many
    // bytes (0: short ones).
    quint32 version = 3;
    QByteArray afterVersion;
    bool answerUnaskedId = false;
    // The next request that follows another is answered under that other's id, once: the
    // earlier request gets two answers and this one none (the count of answers stays right).
    bool answerEarlierIdAgain = false;
    int handleBytes = 0;
    // Every OPEN and OPENDIR gives this handle (an empty one, or one already given to another).
    std::optional<QByteArray> everyHandle;
    // The VERSION answer carries one extension of this many bytes.
    int versionExtensionBytes = 0;
    // Every READDIR is answered with endlessNamesPerAnswer new names of this many bytes, for ever
    // (0: off).
    int endlessNameBytes = 0;
    int endlessNamesPerAnswer = 1;
    // Every READDIR is answered with a NAME holding only ".", for ever.
    bool endlessDots = false;
    // Every READDIR is answered with a NAME of no entry, for ever.
    bool endlessEmptyNames = false;
    // "For ever" ends after this many answers with the end of the folder, so that a client that
    // does not bound a listing fails its test instead of hanging it.
    int endlessGiveUpAnswers = 2048;
    // Requests of this type (FXP_LSTAT, FXP_READDIR, ...) are answered with STATUS OK and
    // okStatusMessage, whatever they asked for (0: off).
    quint8 okStatusTo = 0;
    QByteArray okStatusMessage = "done, says the server";
    // From the first answer to a request of this type on (FXP_INIT, FXP_READ, ...), every byte
    // comes alone, one per TrickleMs; a client still taking them after SilentGiveUpMs is told
    // the stream failed (0: off).
    quint8 trickleAnswersTo = 0;
    static constexpr int TrickleMs = 20;
    // Every request as text.
    QStringList log;
    // The most handles open at once.
    int maxOpenHandles = 0;
    int openHandles() const { return int(_handles.size()); }
    // The READDIR requests answered so far.
    int folderReads() const { return _folderReads; }

    bool send(const QByteArray& bytes, QString& error) override;
    qint64 receive(char* buffer, qint64 capacity, int timeoutMs, QString& error) override;

private:
    void handle(const QByteArray& message);
    void answer(const QByteArray& message);
    QByteArray newHandle();
    QByteArray listing(quint32 id, const QString& folder) const;
    const Entry* resolve(const QString& path, int depth = 0) const;
    bool silent() const { return silentAfterReads >= 0 && _reads > silentAfterReads; }
    int _reads = 0;
    std::optional<quint32> _lastId; // of the request answered last (INIT has none)
    QElapsedTimer _silentSince;
    QElapsedTimer _tricklingSince;
    QByteArray _in;
    QByteArray _out;
    qsizetype _untrickled = -1; // bytes of _out that come at once before the trickle (-1: all)
    std::map<QByteArray, QString> _handles; // handle -> path of the entry opened
    std::map<QByteArray, bool> _listed;     // folder handle -> its entries were sent
    int _folderReads = 0;
    int _endlessNames = 0;
    int _nextHandle = 1;
    quint32 _nextMtime = 1000;
};
