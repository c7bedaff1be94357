/*
 * Returns fixed ADR file texts with CR LF line ends for the protocol tests. Each function builds a
 * new QByteArray, so callers share no state and may change what they get.
 */
#include "tests/protocols/ProtocolFixtures.h"

namespace protofix {

QByteArray namedLineAdr()
{
    // The description holds a single byte above 0x7F and the XML-special characters & and <, so
    // whoever writes it out has to deal with both.
    return QByteArray("2 4 {Demo spread \xF8 & <1>}\r\n"
                      "1 8\r\n"
                      "8\r\n"
                      "1 1 1-1\r\n"
                      "2 2 1-2\r\n"
                      "3 3 1-3\r\n"
                      "4 64 1-4\r\n"
                      "5 65 2-1\r\n"
                      "6 66 2-2 spare\r\n"
                      "7 67 2-3\r\n"
                      "8 68 2-4\r\n");
}

QByteArray grid2dAdr()
{
    return QByteArray("2 4 // Grid of two cables\r\n"
                      "1 0 1\r\n"
                      "8\r\n"
                      "1 1 1-1\r\n2 2 1-2\r\n3 3 1-3\r\n4 4 1-4\r\n"
                      "5 5 2-1\r\n6 6 2-2\r\n7 7 2-3\r\n8 8 2-4\r\n");
}

QByteArray plainAdr()
{
    return QByteArray("2 2\r\n"
                      "1 8\r\n"
                      "4\r\n"
                      "1\r\n"
                      "2 second address\r\n"
                      "3\r\n"
                      "70\r\n"
                      "1\r\n2\r\n3\r\n4\r\n");
}

QByteArray lineAdr(int n)
{
    // For n = 2 the result is "1 2 {Line}\r\n1 2\r\n2\r\n1\r\n2\r\n1-1\r\n1-2\r\n": header,
    // counts, addresses 1..n, then the names.
    QByteArray a = "1 " + QByteArray::number(n) + " {Line}\r\n1 " + QByteArray::number(n) + "\r\n"
                   + QByteArray::number(n) + "\r\n";
    for (int i = 1; i <= n; ++i)
        a += QByteArray::number(i) + "\r\n";
    for (int i = 1; i <= n; ++i)
        a += "1-" + QByteArray::number(i) + "\r\n";
    return a;
}

} // namespace protofix
