/*
 * Builds, copies, moves and grows the cursor buffer; each path keeps _data on _bytes' storage and
 * _capacity equal to its size, which is what room() checks.
 */
#include "protocols/ByteBuffer.h"

#include <algorithm>
#include <utility>

// A negative capacity counts as none, and the bytes are left unset.
ByteBuffer::ByteBuffer(qsizetype capacity)
    : _bytes(std::max<qsizetype>(capacity, 0), Qt::Uninitialized)
    , _data(_bytes.data())
    , _capacity(_bytes.size())
{
}

// Copies only the written bytes, so the copy has no spare room.
ByteBuffer::ByteBuffer(const ByteBuffer& other)
    : _bytes(other._data, other._used)
    , _data(_bytes.data())
    , _capacity(_bytes.size())
    , _used(other._used)
{
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : _bytes(std::exchange(other._bytes, QByteArray()))
    , _data(std::exchange(other._data, nullptr))
    , _capacity(std::exchange(other._capacity, 0))
    , _used(std::exchange(other._used, 0))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    _bytes = std::exchange(other._bytes, QByteArray());
    _data = std::exchange(other._data, nullptr);
    _capacity = std::exchange(other._capacity, 0);
    _used = std::exchange(other._used, 0);
    return *this;
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other)
{
    if (this != &other) {
        _bytes = QByteArray(other._data, other._used);
        _data = _bytes.data();
        _capacity = _bytes.size();
        _used = other._used;
    }
    return *this;
}

void ByteBuffer::grow(qsizetype n)
{
    // Doubles, or fits n plus 4096 spare bytes if that is larger: capacity 0, used 0 and n 10 give
    // 4106.
    _bytes.resize(std::max(_capacity * 2, _used + n + 4096));
    _data = _bytes.data();
    _capacity = _bytes.size();
}
