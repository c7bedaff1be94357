/*
 * A dialog that converts one protocol file, picked by the user, into an XML measuring-sequence
 * file. Showing the window defers a conversion note until the window is on screen. Run reads the
 * options from hidden check boxes, which start as XML on and line comments off. It asks for the
 * input and output paths and calls ConvertOrgFileToProtocol. The input and output logs it returns
 * go into two memos, and the input memo stays hidden.
 */
#include "protocols/ui/RIP_ConvertORGtoXMLForm.h"

#include "common/AppPaths.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "core/model/GlobalVariables.h"
#include "core/ui/QtPrompter.h"
#include "protocols/RIP_ConvertORGtoXML.h"
#include "protocols/ui/ConverterLogView.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>


TfrmConvertORGtoXML::TfrmConvertORGtoXML(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConvertORGtoXML"));
    setWindowTitle(QStringLiteral("Convert Vorn Imaging System ORG Protocol File to XML-format Measuring Sequence File"));
    auto* layout = new QVBoxLayout(this);
    memOutputProtocol = makeConverterLogView(this);
    layout->addWidget(memOutputProtocol, 1);
    memInputProtocol = makeConverterLogView(this);
    // The input echo is still filled by btnRunClick, but it is not visible.
    memInputProtocol->setVisible(false);
    layout->addWidget(memInputProtocol);
    chbXMLformat = new QCheckBox(QStringLiteral("XML format"), this);
    chbXMLformat->setChecked(true);
    chbXMLformat->setVisible(false);
    layout->addWidget(chbXMLformat);
    chbReadLineComments = new QCheckBox(QStringLiteral("Read Comments on Protocol Lines"), this);
    chbReadLineComments->setVisible(false);
    layout->addWidget(chbReadLineComments);
    auto* buttons = new QHBoxLayout;
    btnRun = new QPushButton(QStringLiteral("Start"), this);
    btnQuit = new QPushButton(QStringLiteral("Close"), this);
    buttons->addStretch();
    buttons->addWidget(btnRun);
    buttons->addWidget(btnQuit);
    layout->addLayout(buttons);
    connect(btnRun, &QPushButton::clicked, this, [this] { runConverterCommand([this] { btnRunClick(); }); });
    connect(btnQuit, &QPushButton::clicked, this, &QDialog::close);
    // The window manager shows the long title with the program's name behind it: the window opens
    // wide enough for all of it, as far as its screen allows.
    resize(QtPrompter::openingWidthForTitle(*this, 640), 480);
}

void TfrmConvertORGtoXML::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The note comes once the window is on the screen, every time it is shown.
    QTimer::singleShot(0, this, [] { prompter().showMessage(OrgConversionNote().join(QStringLiteral("\n\r"))); });
}

void TfrmConvertORGtoXML::btnRunClick()
{
    if (_running)
        return;
    _running = true;
    const auto done = qScopeGuard([this] { _running = false; });
    // The options are read first because the suggested name below depends on xmlFormat.
    const TOrgConversionOptions options{chbXMLformat->isChecked(), chbReadLineComments->isChecked()};
    if (_lastFolder.isEmpty())
        _lastFolder = AppPaths::documentsFolder();
    const QString org = prompter().openFile(QString(), _lastFolder,
                                            QStringLiteral("Vorn Imaging System protocol file (*.org *.ORG *.Org)"));
    if (org.isEmpty())
        return;
    _lastFolder = QFileInfo(org).absolutePath();
    const QString outputFolder = ConverterOutputDirectory.isEmpty() ? AppPaths::homeFolder() : ConverterOutputDirectory;
    QString suggested;
    // Only in XML format is the output folder created and a name suggested. Otherwise the save
    // dialog opens with an empty suggestion.
    if (options.xmlFormat) {
        QDir().mkpath(outputFolder);
        // section() keeps the text before the first dot, so "site.v2.org" suggests "site.xml".
        suggested = AddTrailingPathDelimiter(outputFolder) + QFileInfo(org).fileName().section(QLatin1Char('.'), 0, 0)
                    + QStringLiteral(".xml");
    }
    // The dialog knows the extension; an existing file under the final name is replaced only
    // when the user says so.
    const QString out =
        askSaveFilePath(QString(), suggested, QStringLiteral("Vorn Imaging System protocol file (*.xml)"), QStringLiteral("xml"));
    if (out.isEmpty())
        return;
    memOutputProtocol->clear();
    memInputProtocol->clear();
    TOrgConversionLog log;
    ConvertOrgFileToProtocol(org, out, options, log);
    // Each memo is filled only when its part of the log has lines. Both memos were cleared above,
    // so an empty part leaves its memo blank.
    if (!log.input.isEmpty())
        appendConverterLog(memInputProtocol, log.input.text());
    if (!log.output.isEmpty())
        appendConverterLog(memOutputProtocol, log.output.text());
}
