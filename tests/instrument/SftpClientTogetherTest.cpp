// Requests sent together over one stream: each answer goes to its own request, and an answer to
// anything not asked for, or a second answer to one request, ends the stream.
#include "instrument/link/SftpClient.h"
#include "tests/instrument-sim/FakeSftpServer.h"

#include <gtest/gtest.h>

namespace {

using namespace sftpwire;

TEST(SftpClientTogether, EachAnswerGoesToItsRequestAndAnUnaskedOrRepeatedOneEndsTheStream)
{
    struct Case {
        const char* what;
        void (*hostile)(FakeSftpServer&);
        bool answered;
    };
    const Case cases[] = {
        {"a server that answers what it was asked", [](FakeSftpServer&) {}, true},
        {"a server that also answers an id never sent", [](FakeSftpServer& s) { s.answerUnaskedId = true; }, false},
        // As many answers as requests, so only the ids tell that one request was never answered.
        {"a server that answers the first request twice and the second never",
         [](FakeSftpServer& s) { s.answerEarlierIdAgain = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSftpServer server;
        server.addDir(QStringLiteral("/p"));
        server.addLink(QStringLiteral("/p/link"), QStringLiteral("/etc"));
        server.addFile(QStringLiteral("/p/a.raw"), "abc");
        SftpClient client(server);
        client.idleTimeoutMs = 2000; // a missing answer fails the test, it does not hang it
        QString error;
        ASSERT_TRUE(client.handshake(error)) << error.toStdString();
        c.hostile(server);
        const QByteArray paths[] = {"/p", "/p/link", "/p/a.raw", "/p/none"};
        std::vector<std::function<QByteArray(quint32)>> messages;
        for (const QByteArray& path : paths)
            messages.emplace_back([&path](quint32 id) { return lstat(id, path); });
        const std::optional<std::vector<Reply>> replies = client.callTogether(messages, error);
        ASSERT_EQ(replies.has_value(), c.answered) << error.toStdString();
        EXPECT_EQ(client.broken(), !c.answered);
        if (!c.answered) {
            EXPECT_EQ(error, QStringLiteral("the instrument answered a request that was not made"));
            continue;
        }
        ASSERT_EQ(replies->size(), std::size(paths));
        EXPECT_EQ((*replies)[0].attributes.type(), TypeDirectory);
        EXPECT_EQ((*replies)[1].attributes.type(), TypeSymlink);
        EXPECT_EQ((*replies)[2].attributes.type(), TypeRegular);
        EXPECT_EQ((*replies)[3].type, FXP_STATUS);
        EXPECT_EQ((*replies)[3].status, quint32(FX_NO_SUCH_FILE));
        // The stream is still in step: a single call after them gets its own answer.
        const std::optional<Reply> next = client.call([](quint32 id) { return lstat(id, "/p/a.raw"); }, error);
        ASSERT_TRUE(next.has_value()) << error.toStdString();
        EXPECT_EQ(next->attributes.size, 3u);
    }
}

} // namespace
