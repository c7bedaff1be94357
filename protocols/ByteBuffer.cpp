#include "protocols/ByteBuffer.h"

#include <algorithm>

ByteBuffer::ByteBuffer(qsizetype capacity)
    : _bytes(std::max<qsizetype>(capacity, 0), Qt::Uninitialized)
{
}

void ByteBuffer::grow(qsizetype n)
{
    _bytes.resize(std::max(_bytes.size() * 2, _used + n + 4096));
}
