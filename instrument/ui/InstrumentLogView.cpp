/*
 * Lets log lines wrap only after blanks. keptWhole inserts a word joiner at each break place Qt
 * would use that does not follow whitespace. Copying a selection passes through asWritten, which
 * removes the joiners again.
 */
#include "instrument/ui/InstrumentLogView.h"

#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace {

// U+2060 has no width and forbids a break between its neighbours.
constexpr QChar WordJoiner(0x2060);

} // namespace

InstrumentLogView::InstrumentLogView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QString InstrumentLogView::keptWhole(const QString& line)
{
    // The places Qt itself would break at, but those behind a blank or a line end.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
    QString kept;
    kept.reserve(line.size() + line.size() / 8);
    qsizetype from = 0;
    // Boundaries at 0 and at the line's end are skipped. For "a/b c", the break at 2 follows '/'
    // and gets a joiner; the break at 4 follows a blank and is left alone.
    for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < line.size(); at = breaks.toNextBoundary()) {
        const QChar before = line.at(at - 1);
        if (before.isSpace())
            continue;
        kept += QStringView(line).mid(from, at - from);
        kept += WordJoiner;
        from = at;
    }
    kept += QStringView(line).mid(from);
    return kept;
}

QString InstrumentLogView::asWritten(const QString& shown)
{
    QString text = shown;
    return text.remove(WordJoiner);
}

QMimeData* InstrumentLogView::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(asWritten(textCursor().selection().toPlainText()));
    return data;
}
