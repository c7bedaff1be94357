// The log of an instrument window: lines wrap only at blanks, never inside a path or a name.
#pragma once

#include <QPlainTextEdit>

// Read-only. Qt breaks lines after "/" and "-" too, so a path would wrap after its first slash: the
// view holds each line with a word joiner at every such place (a line longer than the view still
// breaks where it must), and a copy gives the text as it was written.
class InstrumentLogView : public QPlainTextEdit {
public:
    explicit InstrumentLogView(QWidget* parent = nullptr);

    // The line as the view holds it.
    static QString keptWhole(const QString& line);
    // The text as written, from what the view holds.
    static QString asWritten(const QString& shown);

protected:
    QMimeData* createMimeDataFromSelection() const override;
};
