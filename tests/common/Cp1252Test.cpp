// The Windows-1252 codec of the 8-bit files.
#include "common/Cp1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp1252, TheBytes80To9FDecodeToTheirCharacters)
{
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined and keep their C1 control of the same number.
    const char16_t expected[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int b = 0x80; b <= 0x9F; ++b) {
        const QString text = Cp1252::decode(QByteArray(1, static_cast<char>(b)));
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text[0].unicode(), expected[b - 0x80]) << "byte " << b;
    }
}

TEST(Cp1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = Cp1252::decode(all);
    ASSERT_EQ(text.size(), 256);
    for (int b = 0; b < 0x80; ++b)
        EXPECT_EQ(text[b].unicode(), b);
    for (int b = 0xA0; b < 0x100; ++b)
        EXPECT_EQ(text[b].unicode(), b); // Latin-1 above 0x9F
    EXPECT_EQ(Cp1252::encode(text), all);
}

TEST(Cp1252, WhatItCannotHoldBecomesOneQuestionMark)
{
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("caf\u00e9 \u20ac5"), "caf\xe9 \x80" "5"},
        {QStringLiteral("\u0100\u4e2d\u03a9"), "???"},
        {QStringLiteral("a\U0001F600b"), "a?b"}, // one character outside the 16-bit plane
        {QStringLiteral("\u2014\u2122\u0178"), "\x97\x99\x9f"},
        {QString(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp1252::encode(c.text), c.bytes) << c.text.toStdString();
    // A lone surrogate is a character it cannot hold too.
    EXPECT_EQ(Cp1252::encode(QString(QChar(0xD800))), QByteArray("?"));
}

} // namespace
