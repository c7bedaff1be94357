// The download of several files over one SFTP stream, against an in-memory server that does what
// the simulated instrument's OpenSSH never does: short answers, files that are not what they
// announced, files swapped between their check and their opening.
#include "instrument/link/SftpBatchDownload.h"
#include "tests/instrument-sim/FakeSftpServer.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

QByteArray pattern(qint64 size, int seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + seed) % 26);
    return bytes;
}

class BatchDownload : public ::testing::Test {
protected:
    // What a listing of the server's entry at `remote` tells of it now.
    SftpFileStamp listing(const QString& remote)
    {
        const FakeSftpServer::Entry& e = server.entries.at(remote);
        SftpFileStamp stamp;
        stamp.size = e.announced >= 0 ? e.announced : e.data.size();
        stamp.permissions = 0100644;
        stamp.mtime = e.mtime;
        return stamp;
    }
    // Runs the download of `remotes` into the temporary folder (same names); the errors in order.
    // With `listed`, each file goes with what a listing told of it (its stamp now, or the one given).
    QStringList download(const QStringList& remotes, const std::map<QString, SftpFileStamp>* listed = nullptr)
    {
        SftpBatchDownload engine(server);
        engine.readChunk = Chunk;
        engine.idleTimeoutMs = 2000; // a server that never answers fails the test, it does not hang it
        QString error;
        EXPECT_TRUE(engine.handshake(error)) << error.toStdString();
        std::vector<SftpDownload> files;
        for (const QString& remote : remotes) {
            std::optional<SftpFileStamp> stamp;
            if (listed)
                stamp = listed->count(remote) ? listed->at(remote) : listing(remote);
            files.push_back({remote, local(remote), stamp});
        }
        QStringList errors;
        std::vector<size_t> order;
        engine.run(files, [&](size_t i, const QString& e) {
            order.push_back(i);
            errors << e;
        });
        std::vector<size_t> expected(files.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        EXPECT_EQ(order, expected) << "each file is reported once, in list order";
        EXPECT_FALSE(engine.broken());
        EXPECT_EQ(server.openHandles(), 0) << "every handle is closed";
        return errors;
    }
    QString local(const QString& remote) const { return temp.file(remote.section(QLatin1Char('/'), -1)); }
    // The local folder's entries, hidden ones (temporary files) too.
    QStringList localFiles() const
    {
        return QDir(temp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // The READ requests of one file as (offset, length).
    std::vector<std::pair<qint64, qint64>> reads(const QString& remote) const
    {
        std::vector<std::pair<qint64, qint64>> found;
        static const QRegularExpression re(QStringLiteral("^READ (\\S+) (\\d+) (\\d+)$"));
        for (const QString& line : server.log) {
            const auto m = re.match(line);
            if (m.hasMatch() && m.captured(1) == remote)
                found.emplace_back(m.captured(2).toLongLong(), m.captured(3).toLongLong());
        }
        return found;
    }

    static constexpr quint32 Chunk = 4096;
    FakeSftpServer server;
    TempFolder temp;
};

TEST_F(BatchDownload, ShortAnswersAreAskedAgainUntilEveryAnnouncedByteArrived)
{
    const std::vector<qint64> sizes = {0, 1, 1000, Chunk - 1, Chunk, Chunk + 1, 3 * Chunk + 5};
    for (const int cap : {0, 1000, 4097, 1}) {
        SCOPED_TRACE(cap);
        server = FakeSftpServer();
        server.maxReadAnswer = cap;
        QStringList remotes;
        for (const qint64 size : sizes) {
            remotes << QStringLiteral("/r/f%1").arg(size);
            server.addFile(remotes.back(), pattern(size, int(size)));
        }
        const QStringList errors = download(remotes);
        for (qsizetype i = 0; i < remotes.size(); ++i) {
            SCOPED_TRACE(remotes[i].toStdString());
            EXPECT_EQ(errors[i], QString());
            EXPECT_EQ(readFileBytes(local(remotes[i])), server.entries[remotes[i]].data);
            // Nothing is asked past the announced size but the one byte that finds a grown file.
            for (const auto& [offset, length] : reads(remotes[i]))
                EXPECT_LE(offset + length, sizes[size_t(i)] + 1);
        }
        if (cap == 0) {
            // Full answers: one read per chunk, and none that only finds the end.
            for (qsizetype i = 0; i < remotes.size(); ++i)
                EXPECT_EQ(qint64(reads(remotes[i]).size()), std::max<qint64>(1, (sizes[size_t(i)] + Chunk - 1) / Chunk))
                    << remotes[i].toStdString();
        }
        for (const QString& name : localFiles())
            QFile::remove(temp.file(name));
    }
}

TEST_F(BatchDownload, FilesThatAreNotWhatTheyAnnouncedFailAndLeaveNothing)
{
    struct Case {
        const char* name;
        QByteArray data;
        qint64 announced;
        bool endless;
        const char* error;
    };
    const Case cases[] = {
        {"grew", pattern(3 * Chunk), 2 * Chunk, false, "it grew beyond the 8192 bytes it was listed with"},
        {"grewByOne", pattern(Chunk + 1), Chunk, false, "it grew beyond the 4096 bytes it was listed with"},
        {"announcesNothingButGives", {}, 0, true, "it grew beyond the 0 bytes it was listed with"},
        {"shrank", pattern(Chunk + 10), 3 * Chunk, false, "it ended after 8192 of the 12288 bytes it was listed with"},
    };
    QStringList remotes;
    for (const Case& c : cases) {
        remotes << QStringLiteral("/r/") + QLatin1String(c.name);
        server.addFile(remotes.back(), c.data);
        server.entries[remotes.back()].announced = c.announced;
        server.entries[remotes.back()].endless = c.endless;
    }
    remotes << QStringLiteral("/r/good");
    server.addFile(remotes.back(), pattern(5000));
    const QStringList errors = download(remotes);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(errors[qsizetype(i)].contains(QLatin1String(cases[i].error))) << errors[qsizetype(i)].toStdString();
        EXPECT_TRUE(errors[qsizetype(i)].contains(remotes[qsizetype(i)]));
        // Bounded: nothing is asked past the announced size and its one extra byte.
        for (const auto& [offset, length] : reads(remotes[qsizetype(i)]))
            EXPECT_LE(offset + length, cases[i].announced + 1);
    }
    EXPECT_EQ(errors.back(), QString());
    EXPECT_EQ(localFiles(), QStringList{QStringLiteral("good")}) << "no partial or temporary file stays";
}

TEST_F(BatchDownload, OnlyRegularFilesAreOpened)
{
    server.addFile(QStringLiteral("/etc/shadow"), "root:secret");
    server.addDevice(QStringLiteral("/dev/urandom"));
    server.addFifo(QStringLiteral("/p/pipe"));
    server.addDir(QStringLiteral("/p/folder"));
    server.addLink(QStringLiteral("/p/toRegular"), QStringLiteral("/etc/shadow"));
    server.addLink(QStringLiteral("/p/toDevice"), QStringLiteral("/dev/urandom"));
    server.addLink(QStringLiteral("/p/toFifo"), QStringLiteral("/p/pipe"));
    server.addFile(QStringLiteral("/p/good"), pattern(10000));
    const QStringList remotes = {QStringLiteral("/p/toRegular"), QStringLiteral("/p/toDevice"), QStringLiteral("/p/toFifo"),
                                 QStringLiteral("/dev/urandom"),  QStringLiteral("/p/pipe"),     QStringLiteral("/p/folder"),
                                 QStringLiteral("/p/good")};
    const QStringList errors = download(remotes);
    const QString link = QStringLiteral("Refused to download %1: it is a symbolic link, not a regular file");
    const QString special = QStringLiteral("Refused to download %1: it is a device, FIFO or socket, not a regular file");
    EXPECT_EQ(errors, (QStringList{link.arg(remotes[0]), link.arg(remotes[1]), link.arg(remotes[2]), special.arg(remotes[3]),
                                   special.arg(remotes[4]), QStringLiteral("Could not download /p/folder: it is a folder"),
                                   QString()}));
    // Refused before opening: nothing was opened but the good file.
    EXPECT_EQ(server.log.filter(QStringLiteral("OPEN ")), QStringList{QStringLiteral("OPEN /p/good")});
    EXPECT_EQ(localFiles(), QStringList{QStringLiteral("good")});
}

TEST_F(BatchDownload, AFileSwappedAfterItWasListedIsRefusedOnItsHandle)
{
    // Listed by the caller, or looked at by the download itself: either way, what its handle reads
    // must be what was listed, whatever the path leads to when it is opened.
    for (const bool listedByCaller : {true, false}) {
        SCOPED_TRACE(listedByCaller ? "listed by the caller" : "looked at by the download");
        server = FakeSftpServer();
        server.addFile(QStringLiteral("/p/a.raw"), pattern(3000));
        server.addFile(QStringLiteral("/p/b.raw"), pattern(3000));
        server.addFile(QStringLiteral("/p/c.raw"), pattern(3000));
        server.addFile(QStringLiteral("/p/d.raw"), pattern(3000));
        server.addDevice(QStringLiteral("/dev/zero"));
        server.addFile(QStringLiteral("/etc/shadow"), "root:secret");
        // The same size and kind, only another modification time: still another file.
        server.addFile(QStringLiteral("/etc/same-size"), pattern(3000, 2));
        server.swapOnOpen[QStringLiteral("/p/a.raw")] = QStringLiteral("/dev/zero");
        server.swapOnOpen[QStringLiteral("/p/b.raw")] = QStringLiteral("/etc/shadow");
        server.swapOnOpen[QStringLiteral("/p/c.raw")] = QStringLiteral("/etc/same-size");
        const QStringList remotes = {QStringLiteral("/p/a.raw"), QStringLiteral("/p/b.raw"), QStringLiteral("/p/c.raw"),
                                     QStringLiteral("/p/d.raw")};
        const std::map<QString, SftpFileStamp> now;
        const QStringList errors = download(remotes, listedByCaller ? &now : nullptr);
        const QString refused = QStringLiteral("Refused to download %1: it is not the file that was listed (%2)");
        EXPECT_EQ(errors, (QStringList{refused.arg(remotes[0], QStringLiteral("what it opened is a device, FIFO or socket")),
                                       refused.arg(remotes[1], QStringLiteral("it has 11 bytes, where the listing said 3000")),
                                       refused.arg(remotes[2], QStringLiteral("it was modified after it was listed")), QString()}));
        EXPECT_EQ(localFiles(), QStringList{QStringLiteral("d.raw")}) << "nothing of a swapped file is kept";
        EXPECT_EQ(server.log.filter(QStringLiteral("LSTAT ")).isEmpty(), listedByCaller)
            << "a listed file is opened without another look";
    }
}

TEST_F(BatchDownload, AListedFileThatChangedSinceItsListingIsNotKept)
{
    server.addFile(QStringLiteral("/p/size.raw"), pattern(3000));
    server.addFile(QStringLiteral("/p/mode.raw"), pattern(3000));
    server.addFile(QStringLiteral("/p/time.raw"), pattern(3000));
    server.addFile(QStringLiteral("/p/same.raw"), pattern(3000));
    std::map<QString, SftpFileStamp> listed;
    listed[QStringLiteral("/p/size.raw")] = listing(QStringLiteral("/p/size.raw"));
    listed[QStringLiteral("/p/size.raw")].size = 3013;
    listed[QStringLiteral("/p/mode.raw")] = listing(QStringLiteral("/p/mode.raw"));
    listed[QStringLiteral("/p/mode.raw")].permissions = 0100600;
    listed[QStringLiteral("/p/time.raw")] = listing(QStringLiteral("/p/time.raw"));
    listed[QStringLiteral("/p/time.raw")].mtime = 7;
    // A listing that told only the size: what it told must still hold, the rest cannot be compared.
    listed[QStringLiteral("/p/same.raw")].size = 3000;
    const QStringList errors = download({QStringLiteral("/p/size.raw"), QStringLiteral("/p/mode.raw"),
                                         QStringLiteral("/p/time.raw"), QStringLiteral("/p/same.raw")},
                                        &listed);
    EXPECT_EQ(errors, (QStringList{
                          QStringLiteral("Refused to download /p/size.raw: it is not the file that was listed (it has 3000 "
                                         "bytes, where the listing said 3013)"),
                          QStringLiteral("Refused to download /p/mode.raw: it is not the file that was listed (its "
                                         "permissions are 0644, where the listing said 0600)"),
                          QStringLiteral("Refused to download /p/time.raw: it is not the file that was listed (it was "
                                         "modified after it was listed)"),
                          QString()}));
    EXPECT_EQ(localFiles(), QStringList{QStringLiteral("same.raw")});
    // Reads never go past the listed size and its one extra byte.
    for (const auto& [offset, length] : reads(QStringLiteral("/p/size.raw")))
        EXPECT_LE(offset + length, 3014);
}

TEST_F(BatchDownload, APeerThatBreaksTheProtocolIsRefusedAndTheStreamIsNotUsedAgain)
{
    struct Case {
        const char* name;
        std::function<void(FakeSftpServer&)> hostile;
        bool handshakeFails;
        const char* error;
    };
    const Case cases[] = {
        {"bytes after the version", [](FakeSftpServer& s) { s.afterVersion = QByteArray("\0\0\0\x05\x65\0\0\0\x01", 9); },
         true, "sent more than its version"},
        {"version 2", [](FakeSftpServer& s) { s.version = 2; }, true, "does not speak version 3"},
        {"version 0", [](FakeSftpServer& s) { s.version = 0; }, true, "does not speak version 3"},
        {"an answer to an id never asked for", [](FakeSftpServer& s) { s.answerUnaskedId = true; }, false,
         "answered a request that was not made"},
        {"a handle of 257 bytes", [](FakeSftpServer& s) { s.handleBytes = 257; }, false, "a handle of 257 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSftpServer peer;
        peer.addFile(QStringLiteral("/p/a.raw"), pattern(3000));
        c.hostile(peer);
        SftpBatchDownload engine(peer);
        engine.idleTimeoutMs = 2000;
        QString error;
        const bool agreed = engine.handshake(error);
        EXPECT_EQ(agreed, !c.handshakeFails) << error.toStdString();
        if (agreed) {
            QStringList errors;
            engine.run({{QStringLiteral("/p/a.raw"), temp.file(QStringLiteral("a.raw"))}},
                       [&](size_t, const QString& e) { errors << e; });
            ASSERT_EQ(errors.size(), 1);
            error = errors[0];
        }
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        EXPECT_TRUE(engine.broken());
        EXPECT_EQ(localFiles(), QStringList());
        // What comes after on the stream is refused as well, without a request sent.
        const qsizetype sent = peer.log.size();
        QStringList later;
        engine.run({{QStringLiteral("/p/a.raw"), temp.file(QStringLiteral("a.raw"))}},
                   [&](size_t, const QString& e) { later << e; });
        EXPECT_EQ(later, QStringList{QStringLiteral("The SFTP connection is not usable")});
        EXPECT_EQ(peer.log.size(), sent);
    }
}

TEST_F(BatchDownload, SeveralFilesAreInFlightAndEachArrivesWhole)
{
    QStringList remotes;
    for (int i = 0; i < 40; ++i) {
        remotes << QStringLiteral("/raw/%1.raw").arg(i);
        server.addFile(remotes.back(), pattern(1000 + 397 * i, i));
    }
    // A second run on the same stream continues where the first ended.
    const QStringList first = download(remotes.mid(0, 25));
    const QStringList second = download(remotes.mid(25));
    EXPECT_EQ(first + second, QStringList(40, QString()));
    for (const QString& remote : remotes)
        EXPECT_EQ(readFileBytes(local(remote)), server.entries[remote].data) << remote.toStdString();
    EXPECT_GT(server.maxOpenHandles, 4) << "the files' round trips overlap";
}

TEST_F(BatchDownload, AbortAndARaisingReportLeaveNoPartialFile)
{
    for (int i = 0; i < 10; ++i)
        server.addFile(QStringLiteral("/raw/%1.raw").arg(i), pattern(5 * Chunk, i));
    std::vector<SftpDownload> files;
    for (int i = 0; i < 10; ++i)
        files.push_back({QStringLiteral("/raw/%1.raw").arg(i), temp.file(QStringLiteral("%1.raw").arg(i))});

    {
        SftpBatchDownload engine(server);
        engine.readChunk = Chunk;
        QString error;
        ASSERT_TRUE(engine.handshake(error));
        // Stopped once the files are open and their reads go out: none of them is complete.
        int checks = 0;
        engine.abortRequested = [&] { return ++checks > 1; };
        QStringList errors;
        engine.run(files, [&](size_t, const QString& e) { errors << e; });
        ASSERT_EQ(errors.size(), 10);
        EXPECT_EQ(errors.back(), QStringLiteral("Aborted"));
        EXPECT_TRUE(engine.broken()) << "answers are still owed: the stream is not used again";
        EXPECT_EQ(localFiles(), QStringList()) << "nothing was complete; no temporary file stays";
    }
    {
        // The report of a failure may raise (the client's error switch): the files in flight go.
        FakeSftpServer fresh;
        for (int i = 0; i < 10; ++i)
            fresh.addFile(QStringLiteral("/raw/%1.raw").arg(i), pattern(5 * Chunk, i));
        fresh.entries[QStringLiteral("/raw/0.raw")].announced = 1; // fails at once
        SftpBatchDownload engine(fresh);
        engine.readChunk = Chunk;
        QString error;
        ASSERT_TRUE(engine.handshake(error));
        for (const QString& name : localFiles())
            QFile::remove(temp.file(name));
        EXPECT_THROW(engine.run(files, [&](size_t, const QString& e) {
            if (!e.isEmpty())
                throw std::runtime_error(e.toStdString());
        }),
                     std::runtime_error);
        EXPECT_TRUE(engine.broken());
        // Files that were complete before the raise stay (whole); no temporary file does.
        for (const QString& name : localFiles())
            EXPECT_EQ(readFileBytes(temp.file(name)), fresh.entries[QStringLiteral("/raw/") + name].data) << name.toStdString();
    }
}

TEST_F(BatchDownload, APeerThatGoesSilentOrCrawlsFailsTheFileInsteadOfHoldingIt)
{
    struct Case {
        const char* what;
        int silentAfterReads;
        int maxReadAnswer;
        qint64 size;
        const char* error; // of every file
    };
    const Case cases[] = {
        // Stopped mid-file: nothing comes any more, and every file after it would wait the same.
        {"silent", 2, 0, 5 * Chunk, "the instrument stopped answering (nothing came for 0.3 s)"},
        // One byte per answer never goes idle; its number of answers is bounded by the size.
        {"oneBytePerAnswer", -1, 1, 64 * 1024, "the instrument sends it too slowly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server = FakeSftpServer();
        server.silentAfterReads = c.silentAfterReads;
        server.maxReadAnswer = c.maxReadAnswer;
        std::vector<SftpDownload> files;
        for (int i = 0; i < 3; ++i) {
            files.push_back({QStringLiteral("/raw/%1.raw").arg(i), temp.file(QStringLiteral("%1.raw").arg(i))});
            server.addFile(files.back().remotePath, pattern(c.size, i));
        }
        SftpBatchDownload engine(server);
        engine.readChunk = Chunk;
        engine.idleTimeoutMs = 300;
        engine.filesInFlight = 1; // the crawling file fails before the next one starts
        QString error;
        ASSERT_TRUE(engine.handshake(error)) << error.toStdString();
        QStringList errors;
        engine.run(files, [&](size_t, const QString& e) { errors << e; });
        ASSERT_EQ(errors.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(errors[i].contains(files[size_t(i)].remotePath)) << errors[i].toStdString();
            EXPECT_TRUE(errors[i].contains(QLatin1String(c.error))) << errors[i].toStdString();
        }
        EXPECT_EQ(localFiles(), QStringList()) << "no partial or temporary file stays";
    }
}

} // namespace
