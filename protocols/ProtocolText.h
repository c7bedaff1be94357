// Pieces of protocol and log text written straight into a buffer: whole numbers, fixed texts and
// pseudo positions, without a temporary string each.
#pragma once

#include <QByteArrayView>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

// The decimal text of `value` at `at` (at most 11 characters); returns its end.
inline char* putInt(char* at, int value)
{
    // Electrode numbers are short and positive: their digits are put directly.
    if (value >= 0 && value < 10000) {
        const unsigned v = static_cast<unsigned>(value);
        if (v >= 1000)
            *at++ = static_cast<char>('0' + v / 1000);
        if (v >= 100)
            *at++ = static_cast<char>('0' + v / 100 % 10);
        if (v >= 10)
            *at++ = static_cast<char>('0' + v / 10 % 10);
        *at++ = static_cast<char>('0' + v % 10);
        return at;
    }
    return std::to_chars(at, at + 11, value).ptr;
}

template <size_t N>
char* putText(char* at, const char (&text)[N])
{
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

// A position given in quarters (0 to 4e9) in the general float text: "3", "3.25", "3.5", "3.75".
inline char* putQuarters(char* at, long long quarters)
{
    at = putInt(at, static_cast<int>(quarters / 4));
    switch (quarters % 4) {
    case 1: return putText(at, ".25");
    case 2: return putText(at, ".5");
    case 3: return putText(at, ".75");
    default: return at;
    }
}

// True when the bytes are XML character data as they stand: printable ASCII without "&", "<", ">".
inline bool isPlainXmlText(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return c >= 0x20 && c <= 0x7e && c != '&' && c != '<' && c != '>'; });
}

// An electrode number's decimal text, made once per line and copied into the protocol, the log
// and the echo of the input.
struct NumberText {
    static constexpr size_t Size = 12; // "-2147483648" and a spare byte
    char text[Size] = {};
    int length = 0;
    NumberText() = default;
    explicit NumberText(int value) { set(value); }
    void set(int value)
    {
        // Up to eight digits go in as one word: the copies that follow read the text back at once,
        // and a load that spans several byte stores waits for all of them to retire.
        static_assert(std::endian::native == std::endian::little, "the first digit is the word's low byte");
        if (value >= 0 && value < 100'000'000) {
            auto v = static_cast<unsigned>(value);
            uint64_t word = 0;
            int digits = 0;
            do {
                word = (word << 8) | static_cast<uint64_t>('0' + v % 10);
                v /= 10;
                ++digits;
            } while (v != 0);
            std::memcpy(text, &word, sizeof word);
            length = digits;
            return;
        }
        length = static_cast<int>(putInt(text, value) - text);
    }
    // Copies all of `text` (a fixed size copies fastest) and moves on by the number's length:
    // the target needs Size bytes of room.
    char* putInto(char* at) const
    {
        std::memcpy(at, text, Size);
        return at + length;
    }
};
