// A growing byte buffer written through a cursor, so that hot loops put their text straight into
// it instead of making a call (and a size check) for every piece.
#pragma once

#include <QByteArray>

#include <cstring>

class ByteBuffer {
public:
    explicit ByteBuffer(qsizetype capacity = 0);
    ByteBuffer(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;

    // Room for `n` more bytes at the returned pointer; after writing, hand the end to advance().
    char* room(qsizetype n)
    {
        if (_capacity - _used < n)
            grow(n);
        return _data + _used;
    }
    void advance(const char* end) { _used = end - _data; }

    void append(const char* data, qsizetype n)
    {
        char* at = room(n);
        std::memcpy(at, data, static_cast<size_t>(n));
        _used += n;
    }
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    void append(char c) { *room(1) = c, ++_used; }

    qsizetype size() const { return _used; }
    bool isEmpty() const { return _used == 0; }
    const char* data() const { return _data; }
    // Forgets what was written and keeps the room for what comes next.
    void clear() { _used = 0; }

private:
    void grow(qsizetype n);

    QByteArray _bytes;       // sized ahead; the first _used bytes are written
    char* _data = nullptr;   // _bytes' own (never shared) bytes
    qsizetype _capacity = 0; // _bytes.size()
    qsizetype _used = 0;
};
