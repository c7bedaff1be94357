// The XML files this program writes: "<?xml version="1.0"?>", two-space indentation, CR LF line ends.
#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

class XmlDocumentText {
public:
    XmlDocumentText();
    XmlDocumentText(const XmlDocumentText&) = delete;
    XmlDocumentText& operator=(const XmlDocumentText&) = delete;

    // Elements and attributes are written through this writer (attribute order is kept).
    QXmlStreamWriter& writer() { return _writer; }
    // The whole document: the declaration, then every element on its own line, lines ending in CR LF.
    QByteArray bytes();

private:
    QByteArray _body;
    QXmlStreamWriter _writer;
};

// The text without the characters XML 1.0 does not allow (control characters other than tab, CR and
// LF, lone surrogates, U+FFFE and U+FFFF), so names read from outside never make a file unreadable.
QString xmlSafeText(const QString& text);
