/*
 * A dialog that converts one address file, picked by the user, into an XML spread file in the
 * converter output folder. Start runs btnStartClick through runConverterCommand. btnStartClick
 * asks for the input file and then for the output path. It builds layout options from the hidden
 * first-electrode spin boxes and the borehole check box, calls ConvertAddressFileToSpread, and
 * copies the collected log lines into Memo1. _lastFolder remembers where the last input came from.
 */
#include "protocols/ui/RIP_ConvertADRtoXMLForm.h"

#include "common/AppPaths.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "core/model/GlobalVariables.h"
#include "core/ui/QtPrompter.h"
#include "protocols/RIP_ConvertADRtoXML.h"
#include "protocols/ui/ConverterLogView.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

TfrmConvertADRtoXML::TfrmConvertADRtoXML(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConvertADRtoXML"));
    setWindowTitle(QStringLiteral("Convert Vorn Imaging System Address File to Spread Description in XML-format"));
    auto* layout = new QVBoxLayout(this);
    Memo1 = makeConverterLogView(this);
    layout->addWidget(Memo1, 1);

    gbxFirstElectrodeCoord = new QGroupBox(QStringLiteral("First electrode coordinate"), this);
    auto* grid = new QGridLayout(gbxFirstElectrodeCoord);
    // Pointers to the three member pointers let one loop create X, Y and Z. Each label takes
    // column 2i and its spin box column 2i+1, so Z's label sits in column 4 and its box in column
    // 5.
    QSpinBox** edits[] = {&sedX0, &sedY0, &sedZ0};
    const char* labels[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        *edits[i] = new QSpinBox(gbxFirstElectrodeCoord);
        (*edits[i])->setRange(-100000, 100000);
        grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), gbxFirstElectrodeCoord), 0, i * 2);
        grid->addWidget(*edits[i], 0, i * 2 + 1);
    }
    gbxFirstElectrodeCoord->setVisible(false);
    layout->addWidget(gbxFirstElectrodeCoord);
    chbBoreholeArray = new QCheckBox(QStringLiteral("Borehole Array"), this);
    chbBoreholeArray->setVisible(false);
    layout->addWidget(chbBoreholeArray);

    auto* buttons = new QHBoxLayout;
    btnStart = new QPushButton(QStringLiteral("Start"), this);
    btnQuit = new QPushButton(QStringLiteral("Close"), this);
    buttons->addStretch();
    buttons->addWidget(btnStart);
    buttons->addWidget(btnQuit);
    layout->addLayout(buttons);
    connect(btnStart, &QPushButton::clicked, this, [this] { runConverterCommand([this] { btnStartClick(); }); });
    connect(btnQuit, &QPushButton::clicked, this, &QDialog::close);
    // The window manager shows the long title with the program's name behind it: the window opens
    // wide enough for all of it, as far as its screen allows.
    resize(QtPrompter::openingWidthForTitle(*this, 640), 480);
}

void TfrmConvertADRtoXML::btnStartClick()
{
    // A second Start while a conversion still runs returns at once. The scope guard clears
    // _running on every return below, including a cancelled file dialog.
    if (_running)
        return;
    _running = true;
    const auto done = qScopeGuard([this] { _running = false; });
    if (_lastFolder.isEmpty())
        _lastFolder = AppPaths::documentsFolder();
    const QString adr = prompter().openFile(QString(), _lastFolder,
                                            QStringLiteral("Vorn Imaging System address file (*.adr *.ADR *.Adr)"));
    if (adr.isEmpty())
        return;
    // The next open dialog starts in the folder the user just picked from.
    _lastFolder = QFileInfo(adr).absolutePath();
    const QString outputFolder = ConverterOutputDirectory.isEmpty() ? AppPaths::homeFolder() : ConverterOutputDirectory;
    // The suggested output folder is created before the save dialog opens so the dialog can start
    // there.
    QDir().mkpath(outputFolder);
    const QString name = QFileInfo(adr).fileName();
    // The last four characters (the extension) are cut off, so "site.adr" suggests "site.xml". The
    // clamp to 0 keeps left() from getting a negative count for a name shorter than four
    // characters.
    const QString suggested = AddTrailingPathDelimiter(outputFolder) + name.left(std::max<qsizetype>(name.size() - 4, 0))
                              + QStringLiteral(".xml");
    // The dialog knows the extension; an existing file under the final name is replaced only
    // when the user says so.
    const QString out =
        askSaveFilePath(QString(), suggested, QStringLiteral("Brontavane KX address file (*.xml)"), QStringLiteral("xml"));
    if (out.isEmpty())
        return;
    // The controls are hidden, so this uses their initial values: unchecked and 0, 0, 0.
    const TSpreadLayoutOptions options{chbBoreholeArray->isChecked(), sedX0->value(), sedY0->value(), sedZ0->value()};
    // Each run shows only its own log: the memo is cleared first, and the collected lines are
    // appended after the conversion returns.
    Memo1->clear();
    QStringList log;
    ConvertAddressFileToSpread(adr, out, options, log);
    appendConverterLog(Memo1, log);
}
