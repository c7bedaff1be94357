// The Qt prompter offscreen: every box and dialog opens with its texts and returns its answer.
#include "core/ui/QtPrompter.h"
#include "tests/support/RunAtScreenSize.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `act` on the modal dialog as soon as one is open (polling, so that it also works when the
// dialog takes a while to appear).
void whenModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal)
            act(modal);
    });
    timer->start(5);
}

struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

void clickButton(QWidget* modal, QMessageBox::StandardButton which, Seen* seen)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    // Every box is wide enough for its whole title.
    EXPECT_GE(box->width(), QtPrompter::widthForTitle(box->windowTitle())) << box->windowTitle().toStdString();
    if (seen)
        *seen = {box->windowTitle(), box->text(), box->icon()};
    box->button(which)->click();
}

TEST(QtPrompter, MessageBoxCarriesTheApplicationTitle)
{
    QtPrompter prompter;
    for (const auto& [kind, icon] : {std::pair{MessageKind::Information, QMessageBox::NoIcon},
                                     std::pair{MessageKind::Warning, QMessageBox::Warning},
                                     std::pair{MessageKind::Error, QMessageBox::Critical}}) {
        Seen seen;
        whenModal([&](QWidget* w) { clickButton(w, QMessageBox::Ok, &seen); });
        prompter.showMessage(QStringLiteral("<b>File</b> can only be added to projectgroups"), kind);
        EXPECT_EQ(seen.title, QStringLiteral("Brontavane KX Toolbox"));
        EXPECT_EQ(seen.text, QStringLiteral("<b>File</b> can only be added to projectgroups"));
        EXPECT_EQ(seen.icon, icon);
    }
}

TEST(QtPrompter, QuestionsReturnTheButtonAndClosingIsTheSafeAnswer)
{
    QtPrompter prompter;
    Seen seen;
    whenModal([&](QWidget* w) { clickButton(w, QMessageBox::Yes, &seen); });
    EXPECT_EQ(prompter.askYesNo(QStringLiteral("Merge folders?"), QStringLiteral("Directory exists")), PromptAnswer::Yes);
    EXPECT_EQ(seen.title, QStringLiteral("Directory exists"));
    EXPECT_EQ(seen.text, QStringLiteral("Merge folders?"));

    whenModal([&](QWidget* w) { clickButton(w, QMessageBox::No, &seen); });
    EXPECT_EQ(prompter.askYesNo(QStringLiteral("Delete?")), PromptAnswer::No);
    EXPECT_EQ(seen.title, QStringLiteral("Brontavane KX Toolbox"));

    whenModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(prompter.askYesNo(QStringLiteral("Delete?")), PromptAnswer::No);

    whenModal([&](QWidget* w) { clickButton(w, QMessageBox::No, nullptr); });
    EXPECT_EQ(prompter.askYesNoCancel(QStringLiteral("Save?")), PromptAnswer::No);
    whenModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(prompter.askYesNoCancel(QStringLiteral("Save?")), PromptAnswer::Cancel);
    whenModal([&](QWidget* w) { clickButton(w, QMessageBox::Cancel, nullptr); });
    EXPECT_EQ(prompter.askYesNoCancel(QStringLiteral("Save?")), PromptAnswer::Cancel);
}

TEST(QtPrompter, WarningQuestionShowsTheWarningIconAndReturnsTheButton)
{
    QtPrompter prompter;
    struct Case {
        QMessageBox::StandardButton click;
        PromptAnswer answer;
    };
    for (const Case& c : {Case{QMessageBox::Yes, PromptAnswer::Yes}, Case{QMessageBox::No, PromptAnswer::No}}) {
        Seen seen;
        whenModal([&](QWidget* w) { clickButton(w, c.click, &seen); });
        EXPECT_EQ(prompter.askYesNoWarning(QStringLiteral("Windows will be closed. Continue?"), QStringLiteral("Warning")),
                  c.answer);
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.title, QStringLiteral("Warning"));
        EXPECT_EQ(seen.text, QStringLiteral("Windows will be closed. Continue?"));
    }
    // Closing the box is No.
    whenModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(prompter.askYesNoWarning(QStringLiteral("Continue?")), PromptAnswer::No);
}

TEST(QtPrompter, QuestionWithAnIconShowsThatIcon)
{
    QtPrompter prompter;
    struct Case {
        QuestionIcon icon;
        QMessageBox::Icon shown;
        QMessageBox::StandardButton click;
        PromptAnswer answer;
    };
    for (const Case& c : {Case{QuestionIcon::Question, QMessageBox::Question, QMessageBox::Yes, PromptAnswer::Yes},
                          Case{QuestionIcon::Information, QMessageBox::Information, QMessageBox::No, PromptAnswer::No},
                          Case{QuestionIcon::Warning, QMessageBox::Warning, QMessageBox::Yes, PromptAnswer::Yes},
                          Case{QuestionIcon::None, QMessageBox::NoIcon, QMessageBox::Yes, PromptAnswer::Yes}}) {
        Seen seen;
        whenModal([&](QWidget* w) { clickButton(w, c.click, &seen); });
        EXPECT_EQ(prompter.askYesNoWithIcon(QStringLiteral("Copy?"), c.icon, QStringLiteral("Copy")), c.answer);
        EXPECT_EQ(seen.icon, c.shown);
        EXPECT_EQ(seen.title, QStringLiteral("Copy"));
        EXPECT_EQ(seen.text, QStringLiteral("Copy?"));
    }
    whenModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(prompter.askYesNoWithIcon(QStringLiteral("Copy?"), QuestionIcon::None), PromptAnswer::No);
}

// The program's longest texts, as lines their callers break.
QStringList orgConverterNote()
{
    return {QStringLiteral("NOTE:"),
            QStringLiteral("This conversion routine can be used for single channel or four channel ORG"),
            QStringLiteral("protocol files. It assumes the same number of channels on each input line. "),
            QStringLiteral("If all channels are not used the remaining electrode numbers must be "),
            QStringLiteral("entered as zero."),
            QStringLiteral("In order to make use of the multi-channel capability measurements using the"),
            QStringLiteral("same transmitter electrode pair should follow immediately after each other."),
            QStringLiteral("Given that the measurements are written in the right order a single channel"),
            QStringLiteral("ORG file will thus convert into a multi-channel XML protocol file.")};
}

QStringList updateConfirmation()
{
    return {QStringLiteral("This routine will update the instrument software of Brontavane KX."),
            QStringLiteral("Before starting this process there must be a copy of the new instrument "),
            QStringLiteral("software package on the computer."),
            QStringLiteral("It is essential to have a reliable power supply of the Brontavane"),
            QStringLiteral("during this operation."),
            QStringLiteral("Do not turn off the Brontavane or computer before the update"),
            QStringLiteral("process has finished!"),
            QStringLiteral("Do you want to proceed?")};
}

QStringList rawDataNote()
{
    return {QStringLiteral("Copying the raw data files can take long time even if the network"),
            QStringLiteral("connection is fast. Consider if you want to do this now!")};
}

// The box that tells how to trust a reinstalled instrument: paragraphs far wider than any screen.
QString changedKeyText()
{
    return QStringLiteral(
        "The key of the instrument at 192.168.200.17 has changed: it is now "
        "SHA256:Xq3vN0cT1mZk9fYp2rLw8sHd5gJb7uEa4oKi6nVt0yQ, not the key stored for this address. "
        "The connection was refused and no password was sent.\n\n"
        "This is expected when the software of the instrument was reinstalled, or when another instrument "
        "now uses this address. If neither happened, another device may be answering in the instrument's "
        "place: check the network before you go on.\n\n"
        "To trust the new key: under \"KX Instruments\", right-click the instrument that used this address "
        "and choose \"Delete\" (this also forgets its key), then add it again with \"Connect new "
        "instrument\". You will be shown the new key and asked whether to trust it. When no instrument in "
        "the list used this address, \"Connect new instrument\" offers to forget the old key.");
}

// Texts whose lines end in LF CR (written so for another platform) show one line per line: no
// blank line between them and no line the box wraps anew, in messages and questions alike.
TEST(QtPrompter, LinesEndingInLineFeedCarriageReturnShowAsOneLineEach)
{
    struct Case {
        const char* what;
        QString text;
        QString shown;
        int lines;
    };
    const QStringList note = orgConverterNote();
    const QStringList confirmation = updateConfirmation();
    const Case cases[] = {
        {"raw-data note", rawDataNote().join(QStringLiteral("\n\r")), rawDataNote().join(QLatin1Char('\n')), 2},
        {"converter note", note.join(QStringLiteral("\n\r")), note.join(QLatin1Char('\n')), 9},
        {"update confirmation", confirmation.join(QStringLiteral("\n\r")), confirmation.join(QLatin1Char('\n')), 8},
        {"blank lines kept", QStringLiteral("ERROR: no link\n\r\n\rPlease check the cable."),
         QStringLiteral("ERROR: no link\n\nPlease check the cable."), 3},
        {"CR LF and CR alone", QStringLiteral("one\r\ntwo\rthree"), QStringLiteral("one\ntwo\nthree"), 3},
    };
    QtPrompter prompter;
    for (const Case& c : cases) {
        for (const bool question : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (question ? " (question)" : " (message)"));
            QString text;
            int height = 0;
            int lineSpacing = 0;
            whenModal([&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_NE(box, nullptr);
                auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                ASSERT_NE(label, nullptr);
                text = label->text();
                height = label->heightForWidth(label->width());
                lineSpacing = label->fontMetrics().lineSpacing();
                box->button(question ? QMessageBox::Yes : QMessageBox::Ok)->click();
            });
            if (question)
                prompter.askYesNoWarning(c.text);
            else
                prompter.showMessage(c.text);
            EXPECT_EQ(text.toStdString(), c.shown.toStdString());
            ASSERT_GT(lineSpacing, 0);
            // As tall as its lines: a blank line or a wrapped line would add one more.
            EXPECT_LT(height, lineSpacing * c.lines + lineSpacing / 2) << text.toStdString();
            EXPECT_GT(height, lineSpacing * c.lines - lineSpacing / 2) << text.toStdString();
        }
    }
}

// The program's longest texts are shown whole on the screen the test has: the box is no wider
// than the screen, the label with the text lies inside the box, and it is as tall as its text
// wrapped at its own width. Lines the caller broke stay one line each where the box has room
// for them; longer lines wrap inside the box.
TEST(QtPrompter, LongTextsShowWholeInsideTheirBoxes)
{
    QString screenSize;
    ASSERT_TRUE(screenSizeAsAsked(screenSize)) << "the screen is " << screenSize.toStdString();
    struct Case {
        const char* what;
        QString text;
        int lines; // 0: lines longer than any box, which wrap
    };
    const Case cases[] = {
        {"key-changed box", changedKeyText(), 0},
        {"raw-data note", rawDataNote().join(QStringLiteral("\n\r")), 2},
        {"update confirmation", updateConfirmation().join(QStringLiteral("\n\r")), 8},
        {"converter note", orgConverterNote().join(QStringLiteral("\r\n")), 9},
        {"one line far wider than the screen", QStringLiteral("A measurement line ").repeated(40), 0},
    };
    QtPrompter prompter;
    for (const Case& c : cases) {
        for (const bool question : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (question ? " (question)" : " (message)") + " at " +
                         screenSize.toStdString());
            bool seen = false;
            whenModal([&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_NE(box, nullptr);
                auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                ASSERT_NE(label, nullptr);
                seen = true;
                const QRect screen = box->screen()->availableGeometry();
                EXPECT_LE(box->frameGeometry().width(), screen.width());
                EXPECT_TRUE(box->rect().contains(label->geometry()))
                    << "label " << label->x() << "+" << label->width() << " in a box " << box->width() << " wide";
                const int needed = label->heightForWidth(label->width());
                EXPECT_GE(label->height(), needed);
                const int lineSpacing = label->fontMetrics().lineSpacing();
                if (c.lines > 0) {
                    EXPECT_LT(needed, lineSpacing * c.lines + lineSpacing / 2) << "a line was wrapped";
                }
                box->button(question ? QMessageBox::Yes : QMessageBox::Ok)->click();
            });
            if (question)
                prompter.askYesNoWarning(c.text, QStringLiteral("Instrument key changed"));
            else
                prompter.showMessage(c.text, MessageKind::Error, QStringLiteral("Instrument key changed"));
            EXPECT_TRUE(seen);
        }
    }
}

// The same at the screen sizes users have, each in a run of this program with such a screen.
TEST(QtPrompter, LongTextsShowWholeAtCommonScreenSizes)
{
    const QString test = QStringLiteral("QtPrompter.LongTextsShowWholeInsideTheirBoxes");
    for (const QSize& screen : {QSize(1366, 768), QSize(1920, 1080), QSize(1024, 768)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
        const ChildTestRun run = runTestsAtScreenSize(screen, test);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("[       OK ] ") + test)) << run.output.toStdString();
    }
}

// The platform's title-bar font for one test (Qt files it under the title bar's class name), or
// none: the application font under that name is what Qt answers without one.
struct PlatformTitleFont {
    explicit PlatformTitleFont(const QFont& font) : previous(QApplication::font("QMdiSubWindowTitleBar"))
    {
        QApplication::setFont(font, "QMdiSubWindowTitleBar");
    }
    ~PlatformTitleFont() { QApplication::setFont(previous, "QMdiSubWindowTitleBar"); }
    QFont previous;
};

// Titles are measured in the font the window manager draws them in: the platform's where it gives
// one, else the application font made bold and larger, never the window's own.
TEST(QtPrompter, TitlesAreMeasuredInTheTitleBarsFont)
{
    const QFont application = QApplication::font();
    QFont desktop(QStringLiteral("Liberation Sans"));
    desktop.setPointSizeF(14);
    desktop.setBold(true);
    const QString title = QStringLiteral("Convert Vorn Imaging System Address File to Spread Description in XML-format");
    {
        const PlatformTitleFont none(application);
        const QFont font = QtPrompter::titleFont();
        EXPECT_TRUE(font.bold());
        EXPECT_EQ(font.family(), application.family());
        EXPECT_GT(QFontMetrics(font).horizontalAdvance(title), QFontMetrics(application).horizontalAdvance(title));
    }
    {
        const PlatformTitleFont given(desktop);
        EXPECT_EQ(QtPrompter::titleFont(), desktop);
        // Wider than the title in that font, with the program's name behind it; a small window
        // font changes nothing.
        const QString shown = title + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
        EXPECT_GT(QtPrompter::widthForTitle(title), QFontMetrics(desktop).horizontalAdvance(shown));
        QFont small = application;
        small.setPointSizeF(6);
        EXPECT_EQ(QtPrompter::widthForTitle(title, small), QtPrompter::widthForTitle(title));
    }
}

// A box whose title is wider than its text and its buttons grows to show the title whole, with
// the program's name behind it, in the title bar's font: wider than the box Qt makes for itself.
TEST(QtPrompter, ABoxWhoseTitleIsWiderThanItsTextGrowsToShowIt)
{
    QFont desktop(QStringLiteral("Liberation Sans"));
    desktop.setPointSizeF(12);
    desktop.setBold(true);
    const PlatformTitleFont given(desktop);
    const QString title = QStringLiteral("Instrument KX-000123 at 192.168.23.200");
    const QString shown = title + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    const QFontMetrics metrics(desktop);
    QtPrompter prompter;
    for (const bool question : {false, true}) {
        SCOPED_TRACE(question ? "question" : "message");
        int width = 0;
        int screen = 0;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            width = box->width();
            screen = box->screen()->availableGeometry().width();
            box->button(question ? QMessageBox::Yes : QMessageBox::Ok)->click();
        });
        if (question)
            prompter.askYesNo(QStringLiteral("Retry?"), title);
        else
            prompter.showMessage(QStringLiteral("No answer."), MessageKind::Warning, title);
        ASSERT_GT(screen, 0);
        // The title, and a close button as wide as the bar is high on either side of it.
        EXPECT_GE(width, metrics.horizontalAdvance(shown) + 2 * metrics.height()) << "the title is cut";
        EXPECT_LE(width, screen);
    }
}

TEST(QtPrompter, TextInputReturnsTheTextOrNothing)
{
    QtPrompter prompter;
    QString title;
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        // Wide enough for its whole title with the program's name behind it.
        EXPECT_GE(dialog->width(), QtPrompter::widthForTitle(title));
        EXPECT_GT(QtPrompter::widthForTitle(title),
                  dialog->fontMetrics().horizontalAdvance(QStringLiteral("Rename \u2014 Brontavane KX Toolbox")));
        EXPECT_EQ(dialog->textValue(), QStringLiteral("old name"));
        dialog->setTextValue(QStringLiteral("new name"));
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(prompter.askText(QStringLiteral("Rename"), QStringLiteral("New name:"), QStringLiteral("old name")),
              std::optional<QString>(QStringLiteral("new name")));
    EXPECT_EQ(title, QStringLiteral("Rename"));
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(prompter.askText(QStringLiteral("Rename"), QStringLiteral("New name:")), std::nullopt);
}

TEST(QtPrompter, PasswordInputIsMaskedAndCancelGivesNothing)
{
    QtPrompter prompter;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        echo = dialog->textEchoMode();
        EXPECT_TRUE(dialog->textValue().isEmpty());
        dialog->setTextValue(QStringLiteral("s3cret"));
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(prompter.askPassword(QStringLiteral("Instrument password"), QStringLiteral("Enter it:")),
              std::optional<QString>(QStringLiteral("s3cret")));
    EXPECT_EQ(echo, QLineEdit::Password);
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(prompter.askPassword(QStringLiteral("Instrument password"), QStringLiteral("Enter it:")), std::nullopt);
}

TEST(QtPrompter, FileDialogsReturnTheChoiceOrNothing)
{
    TempFolder temp;
    const QString file = temp.write(QStringLiteral("one.xml"), "<x/>");
    temp.write(QStringLiteral("two.adr"), "1");
    QtPrompter prompter;
    QString seenTitle;
    QStringList seenFilters;
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        seenTitle = dialog->windowTitle();
        seenFilters = dialog->nameFilters();
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(prompter.openFile(QStringLiteral("Open spread"), temp.path(), QStringLiteral("Spread file|*.xml;*.XML")), file);
    EXPECT_EQ(seenTitle, QStringLiteral("Open spread"));
    EXPECT_EQ(seenFilters, QStringList({"Spread file (*.xml *.XML)"}));

    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_TRUE(prompter.openFiles(QString(), temp.path(), QString()).isEmpty());

    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        seenTitle = dialog->windowTitle();
        dialog->selectFile(temp.file(QStringLiteral("export.txt")));
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(prompter.saveFile(QString(), temp.file(QStringLiteral("export.txt")), QStringLiteral("Text (*.txt)")),
              temp.file(QStringLiteral("export.txt")));
    EXPECT_EQ(seenTitle, QStringLiteral("Brontavane KX Toolbox"));

    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(temp.path());
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(prompter.chooseFolder(QStringLiteral("Storage folder"), temp.path()), temp.path());
}

TEST(QtPrompter, FiltersOfThePipeFormBecomeQtFilters)
{
    EXPECT_EQ(QtPrompter::toQtFilter(QStringLiteral("Vorn Imaging System address file|*.adr")),
              QStringLiteral("Vorn Imaging System address file (*.adr)"));
    EXPECT_EQ(QtPrompter::toQtFilter(QStringLiteral("Databases|*.db;*.QEVA|All files|*.*")),
              QStringLiteral("Databases (*.db *.QEVA);;All files (*.*)"));
    EXPECT_EQ(QtPrompter::toQtFilter(QStringLiteral("XML (*.xml)")), QStringLiteral("XML (*.xml)"));
    EXPECT_EQ(QtPrompter::toQtFilter(QString()), QString());
}

TEST(QtPrompter, ProgressBoxCanBeCancelled)
{
    QtPrompter prompter;
    EXPECT_TRUE(prompter.progressUpdate(1, 2)); // no box open: nothing to cancel
    prompter.progressStart(QStringLiteral("Copying"), QStringLiteral("Copying \"Rawdata\""));
    auto* box = QApplication::activeModalWidget() ? qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())
                                                  : nullptr;
    QProgressDialog* dialog = box;
    if (!dialog)
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((dialog = qobject_cast<QProgressDialog*>(w)))
                break;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Copying \"Rawdata\""));
    EXPECT_TRUE(prompter.progressUpdate(50, 100));
    EXPECT_EQ(dialog->value(), 500);
    dialog->cancel();
    EXPECT_FALSE(prompter.progressUpdate(60, 100));
    prompter.progressEnd();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QProgressDialog*>(w), nullptr);
}

// A line wider than the screen is wrapped by the box, which stays within the screen; the text
// is kept as it is.
TEST(QtPrompter, ABoxWithALineWiderThanTheScreenStaysWithinIt)
{
    const QString line = QStringLiteral("Could not transfer the project: ") + QStringLiteral("overlong ").repeated(300).trimmed();
    QtPrompter prompter;
    for (const bool question : {false, true}) {
        SCOPED_TRACE(question ? "question" : "message");
        int width = 0;
        int room = 0;
        int labelRight = 0; // where the text ends, in the box
        int boxWidth = 0;
        QString text;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            if (box->screen())
                room = box->screen()->availableGeometry().width();
            width = box->frameGeometry().width();
            boxWidth = box->width();
            text = box->text();
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            labelRight = label ? label->mapTo(box, QPoint(label->width(), 0)).x() : boxWidth + 1;
            box->button(question ? QMessageBox::Yes : QMessageBox::Ok)->click();
        });
        if (question)
            prompter.askYesNo(line);
        else
            prompter.showMessage(line);
        ASSERT_GT(room, 0);
        EXPECT_LE(width, room);
        EXPECT_LE(labelRight, boxWidth) << "the text runs out of the box";
        EXPECT_EQ(text, line);
    }
}

} // namespace
