/*
 * Builds spread and protocol XML text in a byte buffer, where every writer appends one complete
 * line ending in CR LF. The three element writers only format their value and share writeElement
 * for the "<Tag> value </Tag>" layout.
 */
#include "protocols/RIP_ReadWriteXML.h"

#include "common/FloatText.h"
#include "common/XmlDocumentText.h"

#include <charconv>

void WriteXmlLine(QByteArray& file, const QByteArray& line)
{
    file += line;
    file += "\r\n";
}

void WriteXmlEmptyLine(QByteArray& file)
{
    file += "\r\n";
}

void WriteXmlOpenTag(QByteArray& file, const char* tag)
{
    file += '<';
    file += tag;
    file += ">\r\n";
}

void WriteXmlCloseTag(QByteArray& file, const char* tag)
{
    file += "</";
    file += tag;
    file += ">\r\n";
}

namespace {

void writeElement(QByteArray& file, const char* tag, const char* value, qsizetype length)
{
    file += '<';
    file += tag;
    file += "> ";
    file.append(value, length);
    file += " </";
    file += tag;
    file += ">\r\n";
}

} // namespace

void WriteXmlIntElement(QByteArray& file, const char* tag, int value)
{
    // Sixteen characters hold any int with its sign, so to_chars cannot run out of room; it writes
    // no terminator, so the length goes along separately.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    writeElement(file, tag, buffer, result.ptr - buffer);
}

void WriteXmlFloatElement(QByteArray& file, const char* tag, double value)
{
    const QByteArray text = floatToStr(value).toLatin1();
    writeElement(file, tag, text.constData(), text.size());
}

void WriteXmlStringElement(QByteArray& file, const char* tag, const QString& text)
{
    const QByteArray data = xmlCharacterData(text);
    writeElement(file, tag, data.constData(), data.size());
}

QByteArray xmlCharacterData(const QString& text)
{
    const QByteArray utf8 = xmlSafeText(text).toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    // Escaping works on UTF-8 bytes, because bytes inside multi-byte sequences never equal these
    // ASCII characters; "a<b" becomes "a&lt;b", and quotes stay, as the text only goes into
    // element content.
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}
