// Answers no real instrument sends, against the single requests (folder listings) and the batch
// download: each ends within its bound with an error that says what the peer did, and what the
// client took of the peer stays bounded.
#include "instrument/link/SftpBatchDownload.h"
#include "instrument/link/SftpClient.h"
#include "instrument/link/SftpFolderListing.h"
#include "tests/instrument-sim/FakeSftpServer.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace sftpwire;

namespace {

// Short, so that the cases that wait for it end soon; only these tests use one this short.
constexpr int IdleTimeoutMs = 300;

const QString Folder = QStringLiteral("/p");
const QStringList Files = {QStringLiteral("/p/a.raw"), QStringLiteral("/p/b.raw")};

QByteArray pattern(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + seed) % 26);
    return bytes;
}

class HostileAnswers : public ::testing::Test {
protected:
    HostileAnswers() { resetServer(); }

    // A new server with the folder and its files.
    void resetServer()
    {
        server = FakeSftpServer();
        server.addDir(Folder);
        for (qsizetype i = 0; i < Files.size(); ++i)
            server.addFile(Files[i], pattern(10000 + 1000 * i, int(i)));
    }

    // Lists the folder as the instrument component does: READDIR until the end; the error. With
    // `budget`, the listing is one folder of an operation of several.
    QString listFolder(SftpDirListing* listed = nullptr, SftpListingBudget* budget = nullptr)
    {
        SftpClient client(server);
        client.idleTimeoutMs = IdleTimeoutMs;
        QString error;
        if (!client.handshake(error))
            return error;
        const std::optional<Reply> opened = client.call([](quint32 id) { return openDir(id, nameBytes(Folder)); }, error);
        if (!opened)
            return error;
        if (opened->type != FXP_HANDLE)
            return answerText(*opened);
        SftpListingBudget ownBudget;
        SftpFolderListing folder(budget != nullptr ? *budget : ownBudget);
        for (;;) {
            const std::optional<Reply> reply = client.call([&](quint32 id) { return readDir(id, opened->handle); }, error);
            if (!reply)
                return error;
            switch (folder.take(*reply, error)) {
            case SftpFolderListing::Next::Done:
                if (listed)
                    *listed = folder.listing;
                client.call([&](quint32 id) { return close(id, opened->handle); }, error);
                return error;
            case SftpFolderListing::Next::Failed:
                return error;
            case SftpFolderListing::Next::AskAgain:
                break;
            }
        }
    }

    // Agrees on the version as both clients do, each with a server of its own; their errors
    // (empty: both agreed).
    QStringList handshake()
    {
        QStringList errors;
        QString error;
        FakeSftpServer single = server;
        SftpClient client(single);
        client.idleTimeoutMs = IdleTimeoutMs;
        if (!client.handshake(error))
            errors << error;
        FakeSftpServer batch = server;
        SftpBatchDownload engine(batch);
        engine.idleTimeoutMs = IdleTimeoutMs;
        if (!engine.handshake(error))
            errors << error;
        EXPECT_EQ(engine.broken(), !errors.isEmpty());
        return errors;
    }

    // Downloads the files into the temporary folder, `filesInFlight` at a time; their errors
    // (empty: all came, and every handle was closed).
    QStringList download(int filesInFlight = 16)
    {
        SftpBatchDownload engine(server);
        engine.filesInFlight = filesInFlight;
        engine.readChunk = 4096;
        engine.idleTimeoutMs = IdleTimeoutMs;
        QString error;
        if (!engine.handshake(error))
            return {error};
        std::vector<SftpDownload> files;
        for (const QString& remote : Files)
            files.push_back({remote, temp.file(remote.section(QLatin1Char('/'), -1))});
        QStringList errors;
        engine.run(files, [&](size_t, const QString& e) {
            if (!e.isEmpty())
                errors << e;
        });
        if (errors.isEmpty()) {
            EXPECT_FALSE(engine.broken());
            EXPECT_EQ(server.openHandles(), 0) << "every handle is closed";
            for (const SftpDownload& file : files)
                EXPECT_EQ(readFileBytes(file.localPath), server.entries[file.remotePath].data) << file.remotePath.toStdString();
        }
        return errors;
    }

    QStringList localFiles() const { return QDir(temp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    FakeSftpServer server;
    TempFolder temp;
};

TEST_F(HostileAnswers, AWellBehavedPeerIsListedAndDownloadedWhole)
{
    // A folder larger than any instrument's: the bounds are far from it.
    for (int i = 0; i < 3000; ++i)
        server.addFile(QStringLiteral("/p/%1-a-raw-file-name-of-some-length.raw").arg(i, 5, 10, QLatin1Char('0')), {});
    SftpDirListing listed;
    EXPECT_EQ(listFolder(&listed), QString());
    EXPECT_EQ(listed.entries.size(), size_t(3002));
    EXPECT_EQ(download(), QStringList());
    // Extensions of some size are what servers send.
    server.versionExtensionBytes = 1000;
    EXPECT_EQ(handshake(), QStringList());
}

// The bounds hold for a whole listing operation, not for each folder: a peer that spreads its
// answers over folders, or puts answers that bring something between those that bring nothing,
// still meets them.
TEST_F(HostileAnswers, TheBoundsOfAListingHoldForTheWholeOperation)
{
    struct Case {
        const char* what;
        std::function<void(FakeSftpServer&)> hostile;
        int foldersRead; // each within its own bounds
        const char* error;
    };
    const Case cases[] = {
        {"16 MiB of names in each folder", [](FakeSftpServer& s) {
             s.endlessNameBytes = 255;
             s.endlessNamesPerAnswer = 200;
         },
         5, "listing is larger than 64 MiB"},
        {"15 answers with no new entry in each folder", [](FakeSftpServer& s) { s.endlessDots = true; }, 3,
         "answered 17 times with no new entry and no end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SftpListingBudget operation;
        QString error;
        int folders = 0;
        for (; folders < c.foldersRead && error.isEmpty(); ++folders) {
            resetServer();
            c.hostile(server);
            // Each folder alone stays within the bounds: the server ends it in time.
            server.endlessGiveUpAnswers = c.foldersRead == 5 ? 200 : 9;
            error = listFolder(nullptr, &operation);
        }
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        EXPECT_GT(folders, 1) << "one folder alone passed the bound";
    }
    // A folder past the operation's folders fails without being read.
    SftpListingBudget operation;
    for (int i = 0; i < SftpListingBudget::MaxFolders; ++i)
        SftpFolderListing counted(operation);
    SftpFolderListing oneTooMany(operation);
    QString error;
    Reply end;
    end.type = FXP_STATUS;
    end.status = FX_EOF;
    EXPECT_EQ(oneTooMany.take(end, error), SftpFolderListing::Next::Failed);
    EXPECT_EQ(error, QStringLiteral("the instrument's listing holds more than 10000 folders"));
}

TEST_F(HostileAnswers, EachEndsWithinItsBoundWithAClearError)
{
    enum class Action { Handshake, List, Download, DownloadOneAtATime };
    struct Case {
        const char* what;
        std::function<void(FakeSftpServer&)> hostile;
        Action action;
        const char* error; // part of each error (empty: no error)
        // The most READDIR answers taken: what the client took of the peer stays bounded.
        int maxFolderReads;
    };
    // Names as long as a file name may be, many to an answer: the answers' bytes bound it.
    constexpr int NameBytes = 255;
    constexpr int NamesPerAnswer = 200;
    const Case cases[] = {
        {"endless long names", [](FakeSftpServer& s) { s.endlessNameBytes = NameBytes; s.endlessNamesPerAnswer = NamesPerAnswer; },
         Action::List, "listing is larger than 64 MiB",
         int(SftpListingBudget::MaxAnswerBytes / (NameBytes * NamesPerAnswer)) + 1},
        {"a name longer than a file name may be", [](FakeSftpServer& s) { s.endlessNameBytes = 64 * 1024; }, Action::List,
         "the instrument listed a name of 65536 bytes; a file name on the PC has at most 255", 1},
        {"endless empty names", [](FakeSftpServer& s) { s.endlessEmptyNames = true; }, Action::List,
         "answered 17 times with no new entry and no end", SftpListingBudget::MaxEmptyAnswers + 1},
        // "." comes once in a folder; again it brings nothing.
        {"endless answers of \".\"", [](FakeSftpServer& s) { s.endlessDots = true; }, Action::List,
         "answered 17 times with no new entry and no end", SftpListingBudget::MaxEmptyAnswers + 2},
        // A trickle is never idle, yet holds the listing, or every file behind the one read.
        {"a READDIR answer trickled one byte at a time", [](FakeSftpServer& s) { s.trickleAnswersTo = FXP_READDIR; },
         Action::List, "an answer it began did not end within 0.3 s", 1},
        {"a READ answer trickled one byte at a time", [](FakeSftpServer& s) { s.trickleAnswersTo = FXP_READ; },
         Action::Download, "an answer it began did not end within 0.3 s", 0},
        // Both channels refuse it alike, early.
        {"a version of 100 KiB", [](FakeSftpServer& s) { s.versionExtensionBytes = 100 * 1024; }, Action::Handshake,
         "the peer sent a version message of", 0},
        {"a version trickled one byte at a time",
         [](FakeSftpServer& s) {
             s.trickleAnswersTo = FXP_INIT;
             s.versionExtensionBytes = 100;
         },
         Action::Handshake, "an answer it began did not end within 0.3 s", 0},
        // What the server said with a status is shown; success is no reason for a failure.
        {"STATUS OK to READDIR, with a message", [](FakeSftpServer& s) { s.okStatusTo = FXP_READDIR; }, Action::List,
         "the instrument answered only \"done\", not what was asked for (the instrument said: done, says the server)", 1},
        {"STATUS OK to LSTAT, with a message", [](FakeSftpServer& s) { s.okStatusTo = FXP_LSTAT; }, Action::Download,
         "the instrument answered only \"done\", not what was asked for (the instrument said: done, says the server)", 0},
        {"a message of control characters and no end",
         [](FakeSftpServer& s) {
             s.okStatusTo = FXP_LSTAT;
             s.okStatusMessage = "two\nlines\x1b[2J" + QByteArray(100000, 'x');
         },
         Action::Download, "(the instrument said: two lines [2Jxxx", 0},
        // A handle of 0 bytes is one, and closed as any other; a new OPEN after a CLOSE may get it.
        {"a 0-byte handle", [](FakeSftpServer& s) { s.everyHandle = QByteArray(""); }, Action::DownloadOneAtATime, "", 0},
        {"the same handle for two open files", [](FakeSftpServer& s) { s.everyHandle = QByteArray("h"); },
         Action::Download, "the instrument gave one handle to two open files", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetServer();
        c.hostile(server);
        QStringList errors;
        switch (c.action) {
        case Action::Handshake: errors = handshake(); break;
        case Action::List: errors = QStringList{listFolder()}; break;
        case Action::Download: errors = download(); break;
        case Action::DownloadOneAtATime: errors = download(1); break;
        }
        errors.removeAll(QString());
        EXPECT_EQ(errors.size(), *c.error == 0 ? 0 : c.action == Action::List ? 1 : 2) << errors.join('\n').toStdString();
        for (const QString& error : errors) {
            EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
            // A line of a log, of some size, whatever the peer sent.
            EXPECT_LT(error.size(), 400) << error.toStdString();
            EXPECT_FALSE(error.contains(QLatin1Char('\n')) || error.contains(QChar(0x1b))) << error.toStdString();
        }
        EXPECT_LE(server.folderReads(), c.maxFolderReads);
        if (!errors.isEmpty()) {
            EXPECT_EQ(localFiles(), QStringList()) << "nothing of a failed download stays";
        }
        for (const QString& name : localFiles())
            QFile::remove(temp.file(name));
    }
}

} // namespace
