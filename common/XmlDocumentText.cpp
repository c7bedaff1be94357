#include "common/XmlDocumentText.h"

XmlDocumentText::XmlDocumentText()
    : _writer(&_body)
{
    _writer.setAutoFormatting(true);
    _writer.setAutoFormattingIndent(2);
}

QByteArray XmlDocumentText::bytes()
{
    _writer.writeEndDocument();
    QByteArray body = _body.trimmed();
    // Attribute values never hold a raw line break (the writer escapes them), so every LF left
    // is a line end of the indentation.
    body.replace("\n", "\r\n");
    return QByteArrayLiteral("<?xml version=\"1.0\"?>\r\n") + body + QByteArrayLiteral("\r\n");
}

QString xmlSafeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        out += c;
    }
    return out;
}
