// Line writers for the spread and protocol XML files: one element or tag per line, CR LF, UTF-8.
#pragma once

#include <QByteArray>
#include <QString>

// The declaration line both file kinds start with (the blank before "?>" is part of the format).
inline constexpr char XmlDeclarationLine[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// The lines are collected in a buffer that the caller writes to disk in one atomic step, so a
// failed conversion never leaves a half-written file behind.
void WriteXmlLine(QByteArray& file, const QByteArray& line);
void WriteXmlEmptyLine(QByteArray& file);
void WriteXmlOpenTag(QByteArray& file, const char* tag);
void WriteXmlCloseTag(QByteArray& file, const char* tag);
// "<Tag> value </Tag>": the blanks around the value belong to the element's text.
void WriteXmlIntElement(QByteArray& file, const char* tag, int value);
void WriteXmlFloatElement(QByteArray& file, const char* tag, double value);
void WriteXmlStringElement(QByteArray& file, const char* tag, const QString& text);

// The text as XML character data in UTF-8: "&", "<" and ">" escaped, characters XML 1.0 forbids
// left out.
QByteArray xmlCharacterData(const QString& text);
