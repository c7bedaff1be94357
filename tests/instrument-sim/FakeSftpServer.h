// An in-memory SFTP version 3 server behind the byte-stream seam of the batch download: files of
// every type, and what real servers and hostile peers do on demand (short answers, files that
// grow, shrink or are swapped between their check and their opening).
//
//   FakeSftpServer server;
//   server.addFile("/p/a.raw", bytes);
//   server.addLink("/p/db", "/dev/urandom"); server.addDevice("/dev/urandom");
//   server.maxReadAnswer = 1000;            // no answer carries more than 1000 bytes
//   SftpBatchDownload download(server);     // then handshake() and run()
//   server.log                              // "LSTAT /p/a.raw", "OPEN /p/a.raw", "READ /p/a.raw 0 4097", ...
#pragma once

#include "instrument/SftpBatchDownload.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>
#include <map>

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
    void addDir(const QString& path);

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
    int handleBytes = 0;
    // Every request as text.
    QStringList log;
    // The most handles open at once.
    int maxOpenHandles = 0;
    int openHandles() const { return int(_handles.size()); }

    bool send(const QByteArray& bytes, QString& error) override;
    qint64 receive(char* buffer, qint64 capacity, int timeoutMs, QString& error) override;

private:
    void handle(const QByteArray& message);
    const Entry* resolve(const QString& path, int depth = 0) const;
    bool silent() const { return silentAfterReads >= 0 && _reads > silentAfterReads; }
    int _reads = 0;
    QElapsedTimer _silentSince;
    QByteArray _in;
    QByteArray _out;
    std::map<QByteArray, QString> _handles; // handle -> path of the entry opened
    int _nextHandle = 1;
    quint32 _nextMtime = 1000;
};
