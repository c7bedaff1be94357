/*
 * Export dialog for one task: the user picks array kinds, sign and IP options and a file format,
 * the choices are written into the task dataset's filter, a file path is asked for, and a callback
 * writes the file. One constructor takes any callback; the other binds the project handler's
 * exportToFile to the task. Controls are built in the constructor, set up against the task's
 * window count and borehole flag on the first show, and can be loaded from or saved into a
 * TExportDialogState. Every way out of an export attempt, and every close, puts the filter's sign
 * and array settings back to include everything.
 */
#include "core/ui/ExportDialog.h"

#include "core/export/MM_DataExporter.h"
#include "core/model/GlobalVariables.h"
#include "core/model/InternalTask.h"
#include "core/model/MM_ProjectHandler.h"
#include "core/database/Settings.h"
#include "common/KXException.h"
#include "common/PathSafety.h"
#include "common/UserPrompter.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>

namespace {

// Title, filter and extension of the save dialog for each format value.
struct FormatFile {
    const char* title;
    const char* filter;
    const char* extension;
};
// Indexed by the format number: 0 text, 1 USF, 2 Res2Dinv, 3 Res3Dinv, 4 VLTLOG, the order of
// TExportFormats and of the radio-button arrays in getState and btnExportClick.
constexpr FormatFile kFormatFiles[] = {
    {"Save as text file", "Text file|*.txt", "txt"},
    {"Save as USF file", "Universal Sounding Format file|*.usf", "usf"},
    {"Save as Res2Dinv file", "Res2Dinv DAT file|*.dat", "dat"},
    {"Save as Res3Dinv file", "Res3Dinv DAT file|*.dat", "dat"},
    {"Save as VLTLOG file", "VLTLOG LAS file|*.las", "las"},
};

// Shifts an array-kind box 20 pixels right so it reads as a child of "All arrays".
QCheckBox* indented(QCheckBox* box)
{
    box->setStyleSheet(QStringLiteral("QCheckBox { margin-left: 20px; }"));
    return box;
}

} // namespace

TExportForm::TExportForm(QWidget* owner, TExportToFile exportToFile, const QString& projectName, TExportDialogTask task)
    : QDialog(owner)
    , _exportToFile(std::move(exportToFile))
    , _projectName(projectName)
    , _task(std::move(task))
{
    // Every later step dereferences _task.dataset, so a task without data gets no dialog.
    if (!_task.dataset)
        throw KXException(QStringLiteral("The task \"%1\" has no data to export.").arg(_task.name));
    setWindowTitle(QStringLiteral("Export"));
    buildControls();
    resize(755, 311);
}

namespace {

// A null task throws before any part of the dialog is made, since the delegating constructor
// evaluates this argument first.
TExportDialogTask dialogTaskOf(const std::shared_ptr<TInternalTask>& task, const QString& projectFolder)
{
    if (!task)
        throw KXException(QStringLiteral("No task to export"));
    // The window count without the list reader's message for a task that has no window list.
    const int windows = CountIPWindows(GetAcqSettingValue(task->getAcqSettings(), QStringLiteral("IP_WindowSecList")));
    return TExportDialogTask{task->name(), task->isBHData(), task->getDataset(), windows, task->taskArrayCode(),
                             projectFolder};
}

} // namespace

// The callback keeps a reference to the handler and a copy of the task pointer, so the handler
// must outlive the dialog; the format number is cast straight to TExportFormats, which relies on
// the shared ordering.
TExportForm::TExportForm(QWidget* owner, TProjectHandler& projectHandler, const QString& projectName,
                         const std::shared_ptr<TInternalTask>& task, const QString& projectFolder)
    : TExportForm(
          owner,
          [&projectHandler, task](const QString& path, const QString& project, int format) {
              projectHandler.exportToFile(task, path, project, static_cast<TExportFormats>(format));
          },
          projectName, dialogTaskOf(task, projectFolder))
{
}

// Creates every control with this dialog or one of its group boxes as parent, so Qt deletes them
// with the dialog, then wires the rules. The spin boxes get only a minimum of 1 here; their
// maximum comes from the task in FormActivate.
void TExportForm::buildControls()
{
    auto* filterBox = new QGroupBox(QStringLiteral("Data filter options"), this);
    auto* filterLayout = new QVBoxLayout(filterBox);
    cbAllArrays = new QCheckBox(QStringLiteral("All arrays"), filterBox);
    cbNestedArrays = indented(new QCheckBox(QStringLiteral("Nested array"), filterBox));
    cbReciprocalNested = indented(new QCheckBox(QStringLiteral("Reciprocal nested array"), filterBox));
    cbDipoleDipole = indented(new QCheckBox(QStringLiteral("Dipole-Dipole"), filterBox));
    cbPoleDipole = indented(new QCheckBox(QStringLiteral("Pole-Dipole"), filterBox));
    cbPolePole = indented(new QCheckBox(QStringLiteral("Pole-Pole"), filterBox));
    cbGamma = indented(new QCheckBox(QStringLiteral("Gamma"), filterBox));
    cbAcceptNegative = new QCheckBox(QStringLiteral("Accept negative resistivity data"), filterBox);
    cbIncludeIPData = new QCheckBox(QStringLiteral("Include IP data"), filterBox);
    cbPadBHData = new QCheckBox(QStringLiteral("Pad BH-data with NULL"), filterBox);
    for (QCheckBox* b : {cbAllArrays, cbNestedArrays, cbReciprocalNested, cbDipoleDipole, cbPoleDipole, cbPolePole,
                         cbGamma, cbAcceptNegative, cbIncludeIPData, cbPadBHData})
        filterLayout->addWidget(b);
    auto* countPanel = new QFrame(filterBox);
    countPanel->setFrameShape(QFrame::StyledPanel);
    auto* countLayout = new QHBoxLayout(countPanel);
    lblFiltered = new QLabel(QStringLiteral("Filtered datapoints:"), countPanel);
    countLayout->addWidget(lblFiltered);
    filterLayout->addWidget(countPanel);

    auto* ipBox = new QGroupBox(QStringLiteral("IP windows export options"), this);
    auto* ipLayout = new QGridLayout(ipBox);
    rbExportAllWindows = new QRadioButton(QStringLiteral("Export all"), ipBox);
    rbSumIPWindows = new QRadioButton(QStringLiteral("Sum IP windows"), ipBox);
    spnStartWindow = new QSpinBox(ipBox);
    Label1 = new QLabel(QStringLiteral("through"), ipBox);
    spnEndWindow = new QSpinBox(ipBox);
    rbExportIndividualIPWindow = new QRadioButton(QStringLiteral("Export individual time window"), ipBox);
    spnSingleWindow = new QSpinBox(ipBox);
    for (QSpinBox* s : {spnStartWindow, spnEndWindow, spnSingleWindow})
        s->setMinimum(1);
    ipLayout->addWidget(rbExportAllWindows, 0, 0);
    ipLayout->addWidget(rbSumIPWindows, 1, 0);
    ipLayout->addWidget(spnStartWindow, 1, 1);
    ipLayout->addWidget(Label1, 1, 2);
    ipLayout->addWidget(spnEndWindow, 1, 3);
    ipLayout->addWidget(rbExportIndividualIPWindow, 2, 0);
    ipLayout->addWidget(spnSingleWindow, 2, 1);
    ipLayout->setRowStretch(3, 1);

    auto* typeBox = new QGroupBox(QStringLiteral("Filetype"), this);
    auto* typeLayout = new QVBoxLayout(typeBox);
    rbTXT = new QRadioButton(QStringLiteral("Text file (.txt)"), typeBox);
    rbUSF = new QRadioButton(QStringLiteral("Universal Sounding Format (.usf)"), typeBox);
    rb2Dinv = new QRadioButton(QStringLiteral("Res2Dinv (.dat)"), typeBox);
    rb3Dinv = new QRadioButton(QStringLiteral("Res3Dinv (.dat)"), typeBox);
    rbVLTLOG = new QRadioButton(QStringLiteral("VLTLOG (.las)"), typeBox);
    // The format buttons have their own parent, so Qt's auto-exclusivity keeps the format choice
    // apart from the IP-mode choice.
    for (QRadioButton* r : {rbTXT, rbUSF, rb2Dinv, rb3Dinv, rbVLTLOG})
        typeLayout->addWidget(r);
    typeLayout->addStretch(1);

    auto* notePanel = new QFrame(this);
    auto* noteLayout = new QHBoxLayout(notePanel);
    Label3 = new QLabel(QStringLiteral("Note: You can filter datapoints individually in table view  before export"),
                        notePanel);
    noteLayout->addWidget(Label3);
    btnExport = new QPushButton(QStringLiteral("&Export"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnExport->setDefault(true);

    auto* groups = new QHBoxLayout;
    groups->addWidget(filterBox, 3);
    groups->addWidget(ipBox, 3);
    groups->addWidget(typeBox, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(notePanel, 1);
    bottom->addWidget(btnExport);
    bottom->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(groups, 1);
    main->addLayout(bottom);

    // Ticking a box in code fires its rules as a click would, so that setState cascades.
    connect(cbAllArrays, &QCheckBox::toggled, this, &TExportForm::cbAllArraysClick);
    for (QCheckBox* b : arrayBoxes())
        connect(b, &QCheckBox::toggled, this, &TExportForm::cbArrayBoxClick);
    connect(cbAcceptNegative, &QCheckBox::toggled, this, &TExportForm::applyFilterChoices);
    connect(cbIncludeIPData, &QCheckBox::toggled, this, &TExportForm::enableIPControls);
    for (QRadioButton* r : {rbExportAllWindows, rbSumIPWindows, rbExportIndividualIPWindow})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                enableWindowSpins();
        });
    // Keeps start at or below end: with end 3, typing start 5 snaps start back to 3, and the
    // re-emitted valueChanged(3) passes the check and stops.
    connect(spnStartWindow, &QSpinBox::valueChanged, this, [this](int start) {
        if (spnEndWindow->value() < start)
            spnStartWindow->setValue(spnEndWindow->value());
    });
    // The mirror rule: with start 4, lowering end to 2 raises it back to 4.
    connect(spnEndWindow, &QSpinBox::valueChanged, this, [this](int end) {
        if (end < spnStartWindow->value())
            spnEndWindow->setValue(spnStartWindow->value());
    });
    connect(btnExport, &QPushButton::clicked, this, &TExportForm::btnExportClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<QCheckBox*> TExportForm::arrayBoxes() const
{
    return {cbNestedArrays, cbReciprocalNested, cbDipoleDipole, cbPoleDipole, cbPolePole, cbGamma};
}

// Stores the whole state so getState can return fields no control shows. Because the boxes react
// on toggled, each setChecked that changes a box runs the click rules and writes the dataset's
// filter; e.g. AllArrays true with NestedArrays false first ticks every kind, then unticking
// Nested array clears All arrays again, so the single kinds win.
void TExportForm::setState(const TExportDialogState& state)
{
    _state = state;
    cbAllArrays->setChecked(state.AllArrays);
    cbNestedArrays->setChecked(state.NestedArrays);
    cbDipoleDipole->setChecked(state.DipoleDipole);
    cbReciprocalNested->setChecked(state.ReciprocalNested);
    cbPoleDipole->setChecked(state.PoleDipole);
    cbPolePole->setChecked(state.PolePole);
    cbGamma->setChecked(state.Gamma);
    cbAcceptNegative->setChecked(state.AcceptNegative);
    cbIncludeIPData->setChecked(state.IncludeIPdata);
    // Values outside 0 to 2 leave the IP mode buttons as they are.
    switch (state.sumIP) {
    case 0: rbExportAllWindows->setChecked(true); break;
    case 1: rbSumIPWindows->setChecked(true); break;
    case 2: rbExportIndividualIPWindow->setChecked(true); break;
    default: break;
    }
    // VLTLOG is never taken from a state: a borehole task selects it itself when the dialog opens.
    switch (state.exportType) {
    case 0: rbTXT->setChecked(true); break;
    case 1: rbUSF->setChecked(true); break;
    case 2: rb2Dinv->setChecked(true); break;
    case 3: rb3Dinv->setChecked(true); break;
    default: break;
    }
    // Called directly because toggled fires only on a change, so a state equal to the current
    // boxes would otherwise leave the enabling stale.
    enableIPControls(cbIncludeIPData->isChecked());
    enableWindowSpins();
}

TExportDialogState TExportForm::getState() const
{
    TExportDialogState s = _state; // the IP choice and the format stay as they were when none is selected
    s.AllArrays = cbAllArrays->isChecked();
    s.NestedArrays = cbNestedArrays->isChecked();
    s.ReciprocalNested = cbReciprocalNested->isChecked();
    s.DipoleDipole = cbDipoleDipole->isChecked();
    s.PoleDipole = cbPoleDipole->isChecked();
    s.PolePole = cbPolePole->isChecked();
    s.Gamma = cbGamma->isChecked();
    s.AcceptNegative = cbAcceptNegative->isChecked();
    s.IncludeIPdata = cbIncludeIPData->isChecked();
    s.sumIP = rbExportAllWindows->isChecked()           ? 0
              : rbSumIPWindows->isChecked()             ? 1
              : rbExportIndividualIPWindow->isChecked() ? 2
                                                        : s.sumIP;
    const QRadioButton* formats[] = {rbTXT, rbUSF, rb2Dinv, rb3Dinv, rbVLTLOG};
    // The first checked format wins, 0 to 4; VLTLOG can come out here although setState never
    // applies it.
    for (int i = 0; i < 5; ++i)
        if (formats[i]->isChecked()) {
            s.exportType = i;
            break;
        }
    return s;
}

// The kinds are set with their signals blocked: otherwise the first box ticked would find the
// others still clear, untick All arrays and, through this slot, untick every kind again. The
// filter is written once after the loop.
void TExportForm::cbAllArraysClick(bool checked)
{
    for (QCheckBox* b : arrayBoxes()) {
        const QSignalBlocker block(b);
        b->setChecked(checked);
    }
    applyFilterChoices();
}

void TExportForm::cbArrayBoxClick()
{
    applyFilterChoices();
}

void TExportForm::applyFilterChoices()
{
    // Clearing one array kind clears "All arrays" but leaves the other kinds as they are;
    // ticking the last one does not tick "All arrays".
    for (const QCheckBox* b : arrayBoxes())
        if (!b->isChecked()) {
            // Blocked so clearing All arrays does not run cbAllArraysClick(false), which would
            // untick every kind.
            const QSignalBlocker block(cbAllArrays);
            cbAllArrays->setChecked(false);
            break;
        }
    // Only the choices written at every change; padding and the IP window range are written in
    // btnExportClick.
    writeFilterChoices(false);
    updateExportCount();
}

// E.g. 120 data points with getNumberOfUnfilteredDataPoints returning 20 show "Filtered
// datapoints: 100 of 120".
void TExportForm::updateExportCount()
{
    const TTaskDataset& ds = *_task.dataset;
    const int n = ds.number_of_datapoints();
    lblFiltered->setText(QStringLiteral("Filtered datapoints: %1 of %2").arg(n - ds.getNumberOfUnfilteredDataPoints()).arg(n));
}

void TExportForm::enableIPControls(bool enabled)
{
    // A task without IP windows has no window to choose.
    enabled = enabled && _task.ipWindowCount > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{rbExportAllWindows, rbSumIPWindows, rbExportIndividualIPWindow,
                                                      spnStartWindow, spnEndWindow, spnSingleWindow, Label1})
        w->setEnabled(enabled);
    // Enabling makes every spin usable, so the mode rule runs again to disable the spins the
    // chosen mode does not use.
    if (enabled)
        enableWindowSpins();
}

// Enables only the spins the checked IP mode reads: none for all windows, start and end for a sum,
// the single spin for one window; with no mode checked nothing changes.
void TExportForm::enableWindowSpins()
{
    if (rbExportAllWindows->isChecked()) {
        spnStartWindow->setEnabled(false);
        spnEndWindow->setEnabled(false);
        spnSingleWindow->setEnabled(false);
    } else if (rbSumIPWindows->isChecked()) {
        spnStartWindow->setEnabled(true);
        spnEndWindow->setEnabled(true);
        spnSingleWindow->setEnabled(false);
    } else if (rbExportIndividualIPWindow->isChecked()) {
        spnStartWindow->setEnabled(false);
        spnEndWindow->setEnabled(false);
        spnSingleWindow->setEnabled(true);
    }
}

void TExportForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once, when the dialog first shows: coming back from a message box or the save dialog must
    // not reset the user's window choices.
    if (!_activated) {
        _activated = true;
        FormActivate();
    }
}

// Runs on the first show only. The maxima are set with signals blocked so a clamped value does not
// fire the start and end rules, and a task with 0 IP windows still gets a 1-to-1 range. The values
// are then set together, blocked, because setting start or end alone could be snapped by the rule
// against the other's old value.
void TExportForm::FormActivate()
{
    // The windows run from 1 to the task's last window.
    const int windows = std::max(_task.ipWindowCount, 1);
    for (QSpinBox* s : {spnStartWindow, spnEndWindow, spnSingleWindow}) {
        const QSignalBlocker block(s);
        s->setMaximum(windows);
    }
    {
        const QSignalBlocker b1(spnStartWindow), b2(spnEndWindow), b3(spnSingleWindow);
        spnStartWindow->setValue(1);
        spnSingleWindow->setValue(1);
        spnEndWindow->setValue(windows);
    }
    // Writes the boxes into the dataset's filter and shows the first count.
    applyFilterChoices();
    // A borehole task allows only text and VLTLOG, with no array choice, and starts on VLTLOG; any
    // other task loses VLTLOG and padding. A format left checked but disabled counts as no choice
    // in btnExportClick.
    if (!_task.isBHData) {
        rbVLTLOG->setEnabled(false);
        cbPadBHData->setEnabled(false);
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{rbUSF, rb2Dinv, rb3Dinv, cbAllArrays})
            w->setEnabled(false);
        for (QCheckBox* b : arrayBoxes())
            b->setEnabled(false);
        rbVLTLOG->setChecked(true);
    }
    // Run last, with the current box, so a task without IP windows keeps its IP controls disabled.
    enableIPControls(cbIncludeIPData->isChecked());
}

// With false it writes the sign, array-kind, IP-inclusion and sum flags; with true, used just
// before exporting, it also writes padding and the IP window range.
void TExportForm::writeFilterChoices(bool withExportOnly)
{
    TDatasetFilter& filter = _task.dataset->filter;
    filter.setIsOnlyPositiveDataEnabled(!cbAcceptNegative->isChecked());
    filter.setDoIncludeIPData(cbIncludeIPData->isChecked());
    filter.setDoIncludeNestedArrays(cbNestedArrays->isChecked());
    filter.setDoIncludeReciprocalNestedArrays(cbReciprocalNested->isChecked());
    filter.setDoIncludeDipoleDipole(cbDipoleDipole->isChecked());
    filter.setDoIncludePoleDipoleArrays(cbPoleDipole->isChecked());
    filter.setDoIncludePolePoleArrays(cbPolePole->isChecked());
    filter.setDoIncludeGammaArrays(cbGamma->isChecked());
    // Summing and a single window share this flag; the single window is written as a range of one.
    filter.setDoSumIpData(rbSumIPWindows->isChecked() || rbExportIndividualIPWindow->isChecked());
    if (!withExportOnly)
        return;
    filter.setDoPadBHData(cbPadBHData->isChecked());
    // For a single window the range starts and ends on it, e.g. window 3 gives 3 to 3; with Export
    // all the stored range is left as it was.
    if (rbSumIPWindows->isChecked()) {
        filter.setStartIPSumWindow(spnStartWindow->value());
        filter.setEndIPSumWindow(spnEndWindow->value());
    } else if (rbExportIndividualIPWindow->isChecked()) {
        filter.setStartIPSumWindow(spnSingleWindow->value());
        filter.setEndIPSumWindow(spnSingleWindow->value());
    }
}

// Sets the sign and array-kind settings back to include everything; IP inclusion, summing, padding
// and the window range keep what the dialog wrote.
void TExportForm::resetFilterSignAndArrays()
{
    TDatasetFilter& filter = _task.dataset->filter;
    filter.setIsOnlyPositiveDataEnabled(false);
    filter.setDoIncludeNestedArrays(true);
    filter.setDoIncludeReciprocalNestedArrays(true);
    filter.setDoIncludeDipoleDipole(true);
    filter.setDoIncludePoleDipoleArrays(true);
    filter.setDoIncludePolePoleArrays(true);
    filter.setDoIncludeGammaArrays(true);
}

void TExportForm::btnExportClick()
{
    // Sets the process-wide default locale to C, so QLocale objects made afterwards use the C
    // conventions such as the '.' decimal point; it is not restored when the dialog closes.
    QLocale::setDefault(QLocale::c());
    const QRadioButton* formats[] = {rbTXT, rbUSF, rb2Dinv, rb3Dinv, rbVLTLOG};
    int format = -1;
    for (int i = 0; i < 5 && format < 0; ++i)
        if (formats[i]->isChecked() && formats[i]->isEnabled())
            format = i;
    if (format < 0) {
        prompter().showMessage(QStringLiteral("A filetype must be chosen"));
        return;
    }
    // A format the task cannot be written in is refused before the user is asked for a file name,
    // with the writer's own words; the dialog stays open for another choice.
    if (format == USF) {
        // An empty refusal text means usfRefusal accepts the task's array code.
        if (const QString refusal = usfRefusal(_task.arrayCode); !refusal.isEmpty()) {
            prompter().showMessage(refusal);
            return;
        }
    }
    const FormatFile& file = kFormatFiles[format];
    // Written before the path is asked; a cancel afterwards resets only the sign and array kinds.
    writeFilterChoices(true);
    // The suggested name is one file name in the export folder, whatever the project and task
    // names hold ("/", "..", control characters). Until an export chose a folder in this run, the
    // project's own folder is the likeliest place.
    const QString folder = !ExportDirectory.isEmpty()        ? ExportDirectory
                           : !_task.projectFolder.isEmpty() ? _task.projectFolder
                                                            : QDir::homePath();
    const QString suggested = QDir(folder).filePath(
        PathSafety::toSafeComponent(_projectName + QLatin1Char('_') + _task.name) + QLatin1Char('.') +
        QLatin1String(file.extension));
    const QString path = askSaveFilePath(QLatin1String(file.title), suggested, QLatin1String(file.filter),
                                         QLatin1String(file.extension));
    // An empty path means the save dialog was cancelled: this dialog closes after the message
    // rather than staying open for another try.
    if (path.isEmpty()) {
        resetFilterSignAndArrays();
        prompter().showMessage(QStringLiteral("Save file was cancelled"));
        reject();
        return;
    }
    try {
        _exportToFile(path, _projectName, format);
    } catch (const KXException& e) {
        // The file was not written: say why and let the user choose again.
        resetFilterSignAndArrays();
        prompter().showMessage(e.message(), MessageKind::Error);
        return;
    } catch (const std::exception& e) {
        resetFilterSignAndArrays();
        prompter().showMessage(QString::fromLocal8Bit(e.what()), MessageKind::Error);
        return;
    }
    // Remembered as the suggested folder of the next export in this run.
    ExportDirectory = QFileInfo(path).absolutePath();
    resetFilterSignAndArrays();
    accept();
}

// Each close through accept or reject passes here, including Cancel and Escape, so the dataset's
// filter keeps none of the dialog's sign and array choices afterwards; the reset done before
// accept or reject in btnExportClick is then repeated.
void TExportForm::done(int result)
{
    resetFilterSignAndArrays();
    QDialog::done(result);
}
