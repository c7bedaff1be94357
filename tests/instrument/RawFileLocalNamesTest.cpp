// The name a raw file gets on the PC: its own name alone decides it, two names never share one,
// a name that needs no change keeps it, and none passes 255 bytes.
#include "instrument/RawFileLocalNames.h"
#include "instrument/link/SftpWire.h"

#include <QHash>
#include <gtest/gtest.h>
#include <random>

namespace {

QString remote(const QByteArray& bytes) { return sftpwire::nameText(bytes); }

// The instrument's name read back from a name on the PC: "%" and two upper-case hex digits is one
// byte, anything else stands for itself. That every name comes back proves that no two meet.
QByteArray readBack(const QString& local)
{
    const QByteArray bytes = local.toUtf8();
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size() + 0 && isHex(bytes[i + 1]) && isHex(bytes[i + 2])) {
            out.append(char(bytes.mid(i + 1, 2).toUInt(nullptr, 16)));
            i += 2;
        } else {
            out.append(bytes[i]);
        }
    }
    return out;
}

TEST(RawFileLocalNames, EachNameHasOneOfItsOwn)
{
    const QByteArray longest(255, 'a');
    struct Case {
        QByteArray remote;
        QByteArray local; // empty: refused
    };
    const std::vector<Case> cases = {
        {"M001_ch1.raw", "M001_ch1.raw"},
        {"A.txt", "A.txt"},
        {"a\xff.txt", "a%FF.txt"},
        {"a\xfe.txt", "a%FE.txt"},
        {"a_.txt", "a_.txt"},
        {"a%FF.txt", "a%25FF.txt"},    // it would read as the byte 0xFF
        {"a%25FF.txt", "a%2525FF.txt"},
        {"a%ff.txt", "a%ff.txt"},      // lower case is no escape
        {"a%F.txt", "a%F.txt"},
        {"a%", "a%"},
        {"%%FF", "%%25FF"},
        {"%\xff", "%%FF"},
        {"tab\tx.raw", "tab%09x.raw"},
        {"back\\slash", "back%5Cslash"},
        {"del\x7f", "del%7F"},
        {"\xc3\xa9t\xc3\xa9.raw", "\xc3\xa9t\xc3\xa9.raw"}, // UTF-8 is kept
        {"\xf0\x9f\x98\x80.raw", "\xf0\x9f\x98\x80.raw"},   // beyond the first 65,536 characters too
        {"\xed\xb2\x80", "%ED%B2%80"},                      // a surrogate in UTF-8 is no UTF-8
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {longest, longest},
        {longest.left(252) + "\xff", longest.left(252) + "%FF"},
        {longest.left(253) + "\xff", ""}, // 256 bytes escaped
        {QByteArray("\xf0\x9f\x98\x80").repeated(63) + "abc", QByteArray("\xf0\x9f\x98\x80").repeated(63) + "abc"},
        {QByteArray("\xf0\x9f\x98\x80").repeated(64), ""},
        {QByteArray("\xc3\xa9").repeated(127) + "a", QByteArray("\xc3\xa9").repeated(127) + "a"},
        {QByteArray("\xc3\xa9").repeated(128), ""},
        {QByteArray("\xe2\x82\xac").repeated(85), QByteArray("\xe2\x82\xac").repeated(85)},
        {QByteArray("\xe2\x82\xac").repeated(85) + "a", ""},
        {QByteArray(86, '\x01'), ""},
        {QByteArray(85, '\x01'), QByteArray("%01").repeated(85)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sftpwire::shownName(remote(c.remote)).toStdString());
        EXPECT_EQ(RawFileLocalNames::localName(remote(c.remote)).toUtf8(), c.local);
    }
}

// Names drawn from the characters that meet: bytes that are no UTF-8, "%", upper- and lower-case
// hex digits, "\", control characters, "_", "." and characters of two to four bytes. Every name keeps a
// name of its own that reads back as it, within 255 bytes or refused; a name that needs no change
// keeps it.
TEST(RawFileLocalNames, GeneratedNamesNeverMeet)
{
    const std::vector<QByteArray> alphabet = {"\xff", "\xfe", "\x80", "%", "F", "f", "2", "5", "E", "\\", "\t", "\n",
                                              "_", ".", "a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\x7f", " ", "~"};
    std::mt19937 random(20261213);
    QHash<QString, QByteArray> ownerOf; // name on the PC -> the instrument's name that has it
    for (int n = 0; n < 200000; ++n) {
        const int length = std::uniform_int_distribution<int>(1, n % 100 == 0 ? 140 : 8)(random);
        QByteArray name;
        for (int k = 0; k < length; ++k)
            name += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
        const QString local = RawFileLocalNames::localName(remote(name));
        SCOPED_TRACE(sftpwire::shownName(remote(name)).toStdString());
        const bool needsNoChange = name != "." && name != ".." && !name.contains('%') && !name.contains('\\') &&
                                   remote(name).toUtf8() == name &&
                                   std::none_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; });
        if (local.isEmpty()) {
            // Escaping at most triples a name: only a long one can pass 255 bytes.
            ASSERT_GT(name.size(), 255 / 3) << "only a long name is refused";
            ASSERT_FALSE(needsNoChange && name.size() <= 255) << "a name that fits as it is is kept";
            continue;
        }
        ASSERT_LE(local.toUtf8().size(), RawFileLocalNames::MaxNameBytes);
        ASSERT_EQ(readBack(local), name);
        ASSERT_FALSE(local.contains(QLatin1Char('/')) || local.contains(QLatin1Char('\\')) || local == QLatin1String(".") ||
                     local == QLatin1String(".."));
        for (const QChar c : local) {
            ASSERT_GE(c.unicode(), 0x20);
        }
        if (needsNoChange) {
            ASSERT_EQ(local.toUtf8(), name);
        }
        const auto owner = ownerOf.constFind(local);
        if (owner != ownerOf.constEnd()) {
            ASSERT_EQ(*owner, name) << "two names meet at " << local.toStdString();
        }
        ownerOf.insert(local, name);
    }
}

} // namespace
