// The 8-bit "system code page" text of the files the program reads and writes: Windows-1252.
#pragma once

#include <QByteArray>
#include <QString>

namespace Cp1252 {

QString decode(const QByteArray& bytes);
// Characters that Windows-1252 cannot hold become '?'.
QByteArray encode(const QString& text);

} // namespace Cp1252
