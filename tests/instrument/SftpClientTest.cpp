// The single requests over an SFTP stream, against the in-memory server: one request is out at a
// time, so bytes the peer sends behind an answer were never asked for and are refused, never
// dropped unread.
#include "instrument/link/SftpClient.h"
#include "tests/instrument-sim/FakeSftpServer.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// The server's stream, with `behind` put right after the next bytes the server gives.
class BytesBehindTheAnswer : public SftpStream {
public:
    explicit BytesBehindTheAnswer(FakeSftpServer& server) : _server(server) {}
    QByteArray behind;

    bool send(const QByteArray& bytes, QString& error) override { return _server.send(bytes, error); }
    qint64 receive(char* buffer, qint64 capacity, int timeoutMs, QString& error) override
    {
        const qint64 n = _server.receive(buffer, capacity, timeoutMs, error);
        if (n <= 0 || behind.isEmpty() || n + behind.size() > capacity)
            return n;
        std::memcpy(buffer + n, behind.constData(), size_t(behind.size()));
        const qint64 all = n + behind.size();
        behind.clear();
        return all;
    }

private:
    FakeSftpServer& _server;
};

// A whole STATUS OK answer to `id`.
QByteArray statusOk(quint32 id)
{
    QByteArray m("\0\0\0\x11\x65", 5);
    for (const quint32 v : {id, 0u, 0u, 0u})
        m.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    return m;
}

TEST(SftpClient, BytesBehindAnAnswerAreRefusedAndTheStreamIsNotUsedAgain)
{
    struct Case {
        const char* what;
        QByteArray afterVersion;   // sent by the server right behind its version
        QByteArray behindTheLstat; // put behind the answer to the first request
        const char* error;
    };
    const Case cases[] = {
        {"a whole answer behind the version", statusOk(1), {}, "the instrument's SFTP server sent more than its version at the start"},
        {"a piece of a message behind the version", QByteArray("\0\0", 2), {},
         "the instrument's SFTP server sent more than its version at the start"},
        // The answer the next request would be given, sent before it was made.
        {"the next request's answer behind an answer", {}, statusOk(2), "the instrument answered a request that was not made"},
        {"a piece of a message behind an answer", {}, QByteArray("\0\0\0", 3), "the instrument answered a request that was not made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSftpServer server;
        server.addFile(QStringLiteral("/p/a.raw"), "abc");
        server.afterVersion = c.afterVersion;
        BytesBehindTheAnswer stream(server);
        SftpClient client(stream);
        client.idleTimeoutMs = 2000; // a client that waits for more fails the test, it does not hang it
        QString error;
        const bool agreed = client.handshake(error);
        EXPECT_EQ(agreed, c.afterVersion.isEmpty()) << error.toStdString();
        if (agreed) {
            stream.behind = c.behindTheLstat;
            const auto reply = client.call([](quint32 id) { return sftpwire::lstat(id, "/p/a.raw"); }, error);
            EXPECT_FALSE(reply.has_value());
        }
        EXPECT_EQ(error.toStdString(), c.error);
        EXPECT_TRUE(client.broken());
        // Nothing more is asked of that stream.
        const qsizetype asked = server.log.size();
        EXPECT_FALSE(client.call([](quint32 id) { return sftpwire::lstat(id, "/p/a.raw"); }, error).has_value());
        EXPECT_EQ(error.toStdString(), "The SFTP connection is not usable");
        EXPECT_EQ(server.log.size(), asked);
    }
    // The same answers with nothing behind them are taken.
    FakeSftpServer server;
    server.addFile(QStringLiteral("/p/a.raw"), "abc");
    BytesBehindTheAnswer stream(server);
    SftpClient client(stream);
    QString error;
    ASSERT_TRUE(client.handshake(error)) << error.toStdString();
    for (int i = 0; i < 2; ++i) {
        const auto reply = client.call([](quint32 id) { return sftpwire::lstat(id, "/p/a.raw"); }, error);
        ASSERT_TRUE(reply.has_value()) << error.toStdString();
        EXPECT_EQ(reply->type, sftpwire::FXP_ATTRS);
    }
}

} // namespace
