// Names on the instrument as bytes: every byte string comes back as itself after its text, valid
// UTF-8 reads as its characters, and each other byte stands alone for itself.
#include "instrument/SftpWire.h"

#include <gtest/gtest.h>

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

} // namespace
