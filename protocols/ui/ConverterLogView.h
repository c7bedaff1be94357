// The converters' log memo: read-only, filled in blocks, and the guard their commands run in.
#pragma once

#include <QStringList>

#include <functional>

class QPlainTextEdit;
class QWidget;

QPlainTextEdit* makeConverterLogView(QWidget* parent);
// Appends the lines in one step with updates off, so a long log does not repaint line by line.
void appendConverterLog(QPlainTextEdit* memo, const QStringList& lines);
// The same for lines already joined by line feeds.
void appendConverterLog(QPlainTextEdit* memo, const QString& text);
// Runs a window command; any failure is shown as a message, none reaches the event loop.
void runConverterCommand(const std::function<void()>& command);
