// Names on the instrument as bytes: every byte string comes back as itself after its text, valid
// UTF-8 reads as its characters, and each other byte stands alone for itself; a folder listing
// keeps each name's bytes, and one that claims more than it holds is refused.
#include "instrument/link/SftpWire.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(SftpNames, EveryByteStringComesBackAsItselfAndOnlyInvalidBytesStandAlone)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        int standIns; // bytes that are no part of valid UTF-8
        const char* shown;
    };
    const Case cases[] = {
        {"ascii", "plain-0001.raw", 0, "plain-0001.raw"},
        {"two-byte characters", "caf\xc3\xa9.raw", 0, "caf\xc3\xa9.raw"},
        {"a four-byte character", "\xf0\x9f\x98\x80.raw", 0, "\xf0\x9f\x98\x80.raw"},
        {"Latin-1", "lat1-\xe9.raw", 1, "lat1-\\xE9.raw"},
        {"bytes no UTF-8 starts with", "bad\xff\xfeutf8.raw", 2, "bad\\xFF\\xFEutf8.raw"},
        {"a lone continuation byte", "a\x80z", 1, "a\\x80z"},
        {"a cut two-byte character at the end", "end\xc3", 1, "end\\xC3"},
        {"a cut three-byte character", "\xe2\x82z", 2, "\\xE2\\x82z"},
        {"an overlong slash", "\xc0\xaf", 2, "\\xC0\\xAF"},
        {"an overlong three-byte form", "\xe0\x80\xaf", 3, "\\xE0\\x80\\xAF"},
        {"a surrogate written as UTF-8", "\xed\xa0\x80", 3, "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", 4, "\\xF4\\x90\\x80\\x80"},
        {"a valid character after invalid bytes", "\xff\xc3\xa9", 1, "\\xFF\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = sftpwire::nameText(c.bytes);
        EXPECT_EQ(sftpwire::nameBytes(text), c.bytes);
        EXPECT_EQ(sftpwire::hasStandInBytes(text), c.standIns > 0);
        EXPECT_EQ(sftpwire::shownName(text), QString::fromUtf8(c.shown));
        EXPECT_EQ(sftpwire::replaceStandIns(text, QLatin1Char('_')).count(QLatin1Char('_')), c.standIns);
        if (c.standIns == 0) {
            EXPECT_EQ(text, QString::fromUtf8(c.bytes));
        }
    }
}

TEST(SftpNames, TextFromElsewhereIsSentAsUtf8)
{
    // A name typed on the PC holds no stand-in: it goes out as its UTF-8, a surrogate pair whose
    // low half looks like a stand-in included.
    const QString typed = QStringLiteral("m\u00e9sure-") + QString::fromUtf8("\xf0\x9f\x98\x80");
    EXPECT_EQ(sftpwire::nameBytes(typed), typed.toUtf8());
    EXPECT_FALSE(sftpwire::hasStandInBytes(typed));
    const QString pairWithStandInLowHalf = QString(QChar(0xD83D)) + QChar(0xDC80);
    EXPECT_EQ(sftpwire::nameBytes(pairWithStandInLowHalf), pairWithStandInLowHalf.toUtf8());
    EXPECT_FALSE(sftpwire::hasStandInBytes(pairWithStandInLowHalf));
}

// A folder listing (FXP_NAME) of id 7 that claims `count` entries and holds `entries` (name, size,
// permissions), the last `cut` bytes left off.
QByteArray nameMessage(quint32 count, const std::vector<std::tuple<QByteArray, quint64, quint32>>& entries, int cut = 0)
{
    QByteArray body;
    const auto u32 = [&](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        body.append(b, 4);
    };
    const auto string = [&](const QByteArray& s) {
        u32(quint32(s.size()));
        body.append(s);
    };
    body.append(char(sftpwire::FXP_NAME));
    u32(7);
    u32(count);
    for (const auto& [name, size, permissions] : entries) {
        string(name);
        string("-rw-r--r-- 1 root root " + name); // the long name
        u32(sftpwire::ATTR_SIZE | sftpwire::ATTR_PERMISSIONS);
        u32(quint32(size >> 32));
        u32(quint32(size));
        u32(permissions);
    }
    body.chop(cut);
    QByteArray message;
    const quint32 length = quint32(body.size());
    const char b[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    message.append(b, 4);
    message.append(body);
    return message;
}

TEST(SftpNames, AFolderListingKeepsEachNameAsItsBytesAndOneThatClaimsMoreIsRefused)
{
    const std::vector<std::tuple<QByteArray, quint64, quint32>> two = {
        {"bad\xff\xfeutf8.raw", 5000000000ULL, sftpwire::TypeRegular | 0644},
        {"s1", 4096, sftpwire::TypeDirectory | 0755},
    };
    struct Case {
        const char* what;
        QByteArray message;
        bool accepted;
    };
    const Case cases[] = {
        {"two entries", nameMessage(2, two), true},
        {"no entry", nameMessage(0, {}), true},
        {"a count far above the entries", nameMessage(0xFFFFFFFFu, two), false},
        {"one more than it holds", nameMessage(3, two), false},
        {"the last entry cut short", nameMessage(2, two, 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qsizetype used = 0;
        QString error;
        const std::optional<sftpwire::Reply> reply = sftpwire::takeReply(c.message.constData(), c.message.size(), used, error);
        ASSERT_EQ(reply.has_value(), c.accepted) << error.toStdString();
        if (!c.accepted) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(used, c.message.size());
        EXPECT_EQ(reply->id, 7u);
        const size_t expected = c.message == nameMessage(0, {}) ? 0 : two.size();
        ASSERT_EQ(reply->names.size(), expected);
        for (size_t i = 0; i < expected; ++i) {
            EXPECT_EQ(reply->names[i].name, std::get<0>(two[i]));
            EXPECT_EQ(reply->names[i].attributes.size, std::get<1>(two[i]));
            EXPECT_EQ(reply->names[i].attributes.permissions, std::get<2>(two[i]));
        }
    }
}

} // namespace
