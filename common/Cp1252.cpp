#include "common/Cp1252.h"

#include <array>
#include <unordered_map>

namespace Cp1252 {

namespace {

// Code points of bytes 0x80..0x9F; 0 marks the five bytes Windows-1252 leaves undefined,
// which decode to the C1 control of the same number (as Windows' own table does).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t toUnicode(unsigned char b)
{
    if (b >= 0x80 && b <= 0x9F)
        return kHigh[b - 0x80] ? kHigh[b - 0x80] : char16_t(b);
    return char16_t(b);
}

const std::unordered_map<char16_t, unsigned char>& reverseHigh()
{
    static const auto table = [] {
        std::unordered_map<char16_t, unsigned char> m;
        for (int i = 0; i < 32; ++i)
            m[kHigh[i] ? kHigh[i] : char16_t(0x80 + i)] = static_cast<unsigned char>(0x80 + i);
        return m;
    }();
    return table;
}

} // namespace

QString decode(const QByteArray& bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = QChar(toUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

QByteArray encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    const auto& high = reverseHigh();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.append('?'); // one character outside the 16-bit plane is one '?', not two
            ++i;
        } else if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
        } else if (const auto it = high.find(u); it != high.end()) {
            out.append(static_cast<char>(it->second));
        } else {
            out.append('?');
        }
    }
    return out;
}

} // namespace Cp1252
