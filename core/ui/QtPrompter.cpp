#include "core/ui/QtPrompter.h"

#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

QWidget* parentWindow()
{
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
}

QString titleOr(const QString& title)
{
    return title.isEmpty() ? QtPrompter::applicationTitle() : title;
}

// Qt's message box never grows wider than this on its screen (480 pixels less than the screen and
// at most 1000; the whole screen up to 1024 pixels, which with the window's frame is more than the
// screen: the frame is left room here). A box whose least width is more is held at this width
// anyway: its text is then broken inside words and cut at the right edge.
int messageBoxWidthLimit(const QMessageBox& box)
{
    const QScreen* screen = box.screen();
    if (!screen)
        return 1000;
    constexpr int WindowFrame = 2 * 8;
    const int screenWidth = screen->availableGeometry().width();
    return screenWidth <= 1024 ? screenWidth - WindowFrame : std::min(screenWidth - 480, 1000);
}

// What the box's layout needs beside its text label (margins, icon, indent): measured with the
// label held at a known width, as the box itself measures its least width.
int widthBesideLabel(QMessageBox& box, QLabel& label)
{
    constexpr int Probe = 1000;
    label.setMinimumWidth(Probe);
    box.layout()->invalidate();
    return std::max(0, box.layout()->totalMinimumSize().width() - Probe);
}

// A message box lays itself out for its text; a spacer across its grid keeps it as wide as its
// title, as far as the box may grow.
void fitTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const QMargins margins = grid->contentsMargins();
    const int room = messageBoxWidthLimit(box) - margins.left() - margins.right();
    const int width = std::min(QtPrompter::widthForTitle(box.windowTitle()), room);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// The box keeps the lines its caller broke: its label is made as wide as the widest of them
// instead of wrapping them at the box's own narrower default, which leaves single words on lines
// of their own. It is never wider than the box can grow, so that longer lines wrap inside the box.
void fitLines(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !box.layout())
        return;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : box.text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int room = messageBoxWidthLimit(box) - widthBesideLabel(box, *label);
    label->setMinimumWidth(std::max(0, std::min(widest + metrics.averageCharWidth(), room)));
}

PromptAnswer ask(const QString& text, const QString& title, bool withCancel,
                 QMessageBox::Icon icon = QMessageBox::Question)
{
    QMessageBox box(icon, titleOr(title), QtPrompter::shownText(text),
                    QMessageBox::Yes | QMessageBox::No | (withCancel ? QMessageBox::Cancel : QMessageBox::NoButton),
                    parentWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box is the safe answer: Cancel when there is one, else No.
    box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
    fitLines(box);
    fitTitle(box);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    default:
        return withCancel ? PromptAnswer::Cancel : PromptAnswer::No;
    }
}

} // namespace

const QString& QtPrompter::applicationTitle()
{
    static const QString title = QStringLiteral("Brontavane KX Toolbox");
    return title;
}

QFont QtPrompter::titleFont()
{
    // Qt files the platform theme's title-bar font under this class name; without one it answers
    // with the application font.
    const QFont platform = QApplication::font("QMdiSubWindowTitleBar");
    if (platform != QApplication::font())
        return platform;
    QFont font = QApplication::font();
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.25);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * 1.25));
    return font;
}

int QtPrompter::widthForTitle(const QString& title)
{
    // The window manager shows "<title> — <program>".
    QString shown = title;
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && program != title)
        shown += QStringLiteral(" \u2014 ") + program;
    const QFontMetrics metrics(titleFont());
    // Three buttons (minimise, maximise, close), each with its gap about twice as wide as the
    // title's line is high, on one side of the title; a bar that centres its title keeps as much
    // room on the other side.
    const int buttons = 3 * 2 * metrics.height();
    return metrics.horizontalAdvance(shown) + 2 * buttons;
}

int QtPrompter::widthForTitle(const QString& title, const QFont&)
{
    return widthForTitle(title);
}

int QtPrompter::openingWidthForTitle(const QWidget& window, int least)
{
    const int wanted = std::max(least, widthForTitle(window.windowTitle()));
    const QScreen* screen = window.screen();
    if (!screen)
        return wanted;
    // The frame the window manager adds; before the window is shown it is not known yet.
    constexpr int UnknownFrame = 2 * 8;
    const int frame = std::max(UnknownFrame, window.frameGeometry().width() - window.width());
    return std::max(0, std::min(wanted, screen->availableGeometry().width() - frame));
}

QString QtPrompter::shownText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString QtPrompter::toQtFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

QtPrompter::~QtPrompter()
{
    delete _progress.data();
}

void QtPrompter::showMessage(const QString& text, MessageKind kind, const QString& title)
{
    const QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                                   : kind == MessageKind::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::NoIcon;
    QMessageBox box(icon, titleOr(title), shownText(text), QMessageBox::Ok, parentWindow());
    box.setTextFormat(Qt::PlainText);
    fitLines(box);
    fitTitle(box);
    box.exec();
}

PromptAnswer QtPrompter::askYesNo(const QString& text, const QString& title)
{
    return ask(text, title, false);
}

PromptAnswer QtPrompter::askYesNoCancel(const QString& text, const QString& title)
{
    return ask(text, title, true);
}

PromptAnswer QtPrompter::askYesNoWarning(const QString& text, const QString& title)
{
    return ask(text, title, false, QMessageBox::Warning);
}

PromptAnswer QtPrompter::askYesNoWithIcon(const QString& text, QuestionIcon icon, const QString& title)
{
    const QMessageBox::Icon boxIcon = icon == QuestionIcon::Information ? QMessageBox::Information
                                      : icon == QuestionIcon::Warning   ? QMessageBox::Warning
                                      : icon == QuestionIcon::None      ? QMessageBox::NoIcon
                                                                        : QMessageBox::Question;
    return ask(text, title, false, boxIcon);
}

PromptAnswer QtPrompter::askYesNoCancelWithIcon(const QString& text, QuestionIcon icon, const QString& title)
{
    const QMessageBox::Icon boxIcon = icon == QuestionIcon::Information ? QMessageBox::Information
                                      : icon == QuestionIcon::Warning   ? QMessageBox::Warning
                                      : icon == QuestionIcon::None      ? QMessageBox::NoIcon
                                                                        : QMessageBox::Question;
    return ask(text, title, true, boxIcon);
}

std::optional<QString> QtPrompter::askText(const QString& title, const QString& label, const QString& initial)
{
    return askLine(title, label, initial, QLineEdit::Normal);
}

std::optional<QString> QtPrompter::askPassword(const QString& title, const QString& label)
{
    return askLine(title, label, {}, QLineEdit::Password);
}

std::optional<QString> QtPrompter::askLine(const QString& title, const QString& label, const QString& initial,
                                           int echoMode)
{
    QInputDialog dialog(parentWindow());
    dialog.setWindowTitle(titleOr(title));
    dialog.setLabelText(shownText(label));
    dialog.setTextEchoMode(static_cast<QLineEdit::EchoMode>(echoMode));
    dialog.setTextValue(initial);
    // The dialog's layout sets its own least size: it is given the width it needs instead.
    const QSize fitting = dialog.sizeHint();
    dialog.resize(openingWidthForTitle(dialog, fitting.width()), fitting.height());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString QtPrompter::openFile(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parentWindow(), titleOr(caption), folder, toQtFilter(filter));
}

QStringList QtPrompter::openFiles(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parentWindow(), titleOr(caption), folder, toQtFilter(filter));
}

QString QtPrompter::saveFile(const QString& caption, const QString& suggestedPath, const QString& filter)
{
    return QFileDialog::getSaveFileName(parentWindow(), titleOr(caption), suggestedPath, toQtFilter(filter));
}

QString QtPrompter::saveFileWithSuffix(const QString& caption, const QString& suggestedPath, const QString& filter,
                                       const QString& defaultSuffix)
{
    QFileDialog dialog(parentWindow(), titleOr(caption), suggestedPath, toQtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog adds the extension before it asks about replacing an existing file.
    dialog.setDefaultSuffix(defaultSuffix);
    // A suggested file name is selected; a folder alone only opens the dialog there.
    if (!suggestedPath.isEmpty() && !QFileInfo(suggestedPath).isDir())
        dialog.selectFile(suggestedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtPrompter::chooseFolder(const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parentWindow(), titleOr(caption), folder);
}

void QtPrompter::debugOutput(const QString& text)
{
    qDebug().noquote() << text;
}

void QtPrompter::progressStart(const QString& title, const QString& text)
{
    delete _progress.data();
    _progress = new QProgressDialog(shownText(text), QStringLiteral("Cancel"), 0, 1000, parentWindow());
    _progress->setWindowTitle(titleOr(title));
    _progress->setWindowModality(Qt::WindowModal);
    _progress->setAutoClose(false);
    _progress->setAutoReset(false);
    _progress->setMinimumDuration(500);
    _progress->setValue(0);
}

bool QtPrompter::progressUpdate(qint64 done, qint64 total)
{
    if (!_progress)
        return true;
    const int value = total > 0 ? static_cast<int>(std::clamp<qint64>(done * 1000 / total, 0, 1000)) : 0;
    if (value != _progress->value())
        _progress->setValue(value);
    QCoreApplication::processEvents();
    return !_progress || !_progress->wasCanceled();
}

void QtPrompter::progressEnd()
{
    delete _progress.data();
}
