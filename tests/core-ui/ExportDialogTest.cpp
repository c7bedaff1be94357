// The export options dialog offscreen: enabling per task kind, the array cascade, the filter it
// writes during the export and resets afterwards, its messages, and a real export to a file.
#include "core/export/ExportTask.h"
#include "core/model/GlobalVariables.h"
#include "core/model/InternalTask.h"
#include "core/model/MM_ProjectHandler.h"
#include "common/KXException.h"
#include "core/export/MM_DataExporter.h"
#include "core/database/MM_DatabaseHandler.h"
#include "common/PathSafety.h"
#include "core/database/Settings.h"
#include "core/ui/ExportDialog.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <tuple>

namespace {

// Remembers what the save dialog was given.
class SavePrompter : public FakePrompter {
public:
    QString suggested, filter, caption, suffix;
    QString saveFile(const QString& c, const QString& s, const QString& f) override
    {
        caption = c, suggested = s, filter = f;
        return FakePrompter::saveFile(c, s, f);
    }
    QString saveFileWithSuffix(const QString& c, const QString& s, const QString& f, const QString& x) override
    {
        suffix = x;
        return FakePrompter::saveFileWithSuffix(c, s, f, x);
    }
};

// A line of 8 points: two of each kind (dipole-dipole, nested, gamma, pole-dipole), one of them
// with a negative resistance, `windows` IP windows.
TExportDialogTask lineTask(int windows, bool borehole = false)
{
    auto ds = std::make_shared<TTaskDataset>(8);
    ds->setNumberOfIPValues(windows);
    ds->hasIP = windows > 0;
    for (int i = 0; i < 8; ++i) {
        const auto r = static_cast<size_t>(i);
        const double x = i;
        const double pos[4][4] = {{0, 2, 4, 6}, {0, 6, 2, 4}, {0, 4, 2, 6}, {0, 2, 4, 6}}; // A B M N by kind
        const double* p = pos[i % 4];
        ds->ElectrodeArrayA[r].X = x + p[0];
        ds->ElectrodeArrayB[r].X = x + p[1];
        ds->ElectrodeArrayM[r].X = x + p[2];
        ds->ElectrodeArrayN[r].X = x + p[3];
        ds->DpKey[r] = i % 4 == 3 ? "R" : "";
        ds->R[r] = i == 5 ? -1.0 : 10.0;
    }
    return TExportDialogTask{borehole ? "Well" : "Line 1", borehole, ds, windows, borehole ? 1001 : 3, QString()};
}

TExportDialogState allOn(int exportType)
{
    TExportDialogState s;
    s.AllArrays = s.NestedArrays = s.ReciprocalNested = s.DipoleDipole = s.PoleDipole = s.PolePole = s.Gamma = true;
    s.AcceptNegative = false;
    s.IncludeIPdata = true;
    s.sumIP = 0;
    s.exportType = exportType;
    return s;
}

// Records every export call with the filter as it was during the call.
struct ExportCalls {
    struct Call {
        QString path, projectName;
        int format = -1;
        bool positiveOnly = false, gamma = false, includeIP = false, sum = false, pad = false;
        int start = 0, end = 0;
    };
    std::vector<Call> calls;
    std::shared_ptr<TTaskDataset> dataset;
    std::function<void()> action; // what the export does besides recording (may throw)
    TExportToFile callback()
    {
        return [this](const QString& path, const QString& project, int format) {
            const TDatasetFilter& f = dataset->filter;
            calls.push_back({path, project, format, f.IsOnlyPositiveDataEnabled(), f.DoIncludeGammaArrays(),
                             f.DoIncludeIPData(), f.DoSumIpData(), f.DoPadBHData(), f.StartIPSumWindow(),
                             f.EndIPSumWindow()});
            if (action)
                action();
        };
    }
};

struct DialogTest : ::testing::Test {
    SavePrompter prompter;
    TempFolder tmp;
    ExportCalls exports;
    void SetUp() override { ExportDirectory = tmp.path(); }
    void TearDown() override { ExportDirectory.clear(); }
    std::unique_ptr<TExportForm> open(const TExportDialogTask& task, const TExportDialogState& state,
                                      const QString& project = "Survey")
    {
        exports.dataset = task.dataset;
        auto form = std::make_unique<TExportForm>(nullptr, exports.callback(), project, task);
        form->setState(state);
        form->show();
        return form;
    }
};

TEST_F(DialogTest, SurfaceAndBoreholeTasksOfferTheirFormats)
{
    auto surface = open(lineTask(10), allOn(0));
    EXPECT_FALSE(surface->rbVLTLOG->isEnabled());
    EXPECT_FALSE(surface->cbPadBHData->isEnabled());
    EXPECT_TRUE(surface->rb2Dinv->isEnabled());
    EXPECT_TRUE(surface->rbTXT->isChecked());

    auto borehole = open(lineTask(10, true), allOn(2));
    for (QWidget* w : std::initializer_list<QWidget*>{borehole->rbUSF, borehole->rb2Dinv, borehole->rb3Dinv,
                                                      borehole->cbAllArrays, borehole->cbNestedArrays,
                                                      borehole->cbReciprocalNested, borehole->cbDipoleDipole,
                                                      borehole->cbPoleDipole, borehole->cbPolePole, borehole->cbGamma})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(borehole->rbVLTLOG->isChecked());
    EXPECT_TRUE(borehole->rbTXT->isEnabled());
    EXPECT_TRUE(borehole->cbPadBHData->isEnabled());
    EXPECT_EQ(borehole->getState().exportType, 4);
}

TEST_F(DialogTest, WellLogFormatOfAStateIsNotSelectedOnASurfaceTask)
{
    auto form = open(lineTask(3), allOn(4));
    form->btnExportClick();
    EXPECT_EQ(prompter.messages, QStringList{"A filetype must be chosen"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(exports.calls.empty());
    EXPECT_FALSE(prompter.log.join('\n').contains("save:"));
}

TEST_F(DialogTest, ClearingOneArrayKindClearsAllArraysOnly)
{
    const TExportDialogTask task = lineTask(3);
    auto form = open(task, allOn(0));
    EXPECT_EQ(form->lblFiltered->text(), "Filtered datapoints: 1 of 8"); // the negative resistance
    form->cbGamma->setChecked(false);
    EXPECT_FALSE(form->cbAllArrays->isChecked());
    for (QCheckBox* b : {form->cbNestedArrays, form->cbReciprocalNested, form->cbDipoleDipole, form->cbPoleDipole,
                         form->cbPolePole})
        EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(task.dataset->filter.DoIncludeGammaArrays());
    EXPECT_EQ(form->lblFiltered->text(), "Filtered datapoints: 3 of 8");
    // Ticking it again does not tick "All arrays"; ticking "All arrays" ticks all six.
    form->cbGamma->setChecked(true);
    EXPECT_FALSE(form->cbAllArrays->isChecked());
    form->cbAllArrays->setChecked(true);
    for (QCheckBox* b : {form->cbNestedArrays, form->cbGamma, form->cbPolePole})
        EXPECT_TRUE(b->isChecked());
    form->cbAllArrays->setChecked(false);
    for (QCheckBox* b : {form->cbNestedArrays, form->cbGamma, form->cbPolePole})
        EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(form->lblFiltered->text(), "Filtered datapoints: 8 of 8");
    form->cbAllArrays->setChecked(true);
    form->cbAcceptNegative->setChecked(true);
    EXPECT_EQ(form->lblFiltered->text(), "Filtered datapoints: 0 of 8");
}

TEST_F(DialogTest, StateRoundTripsThroughTheControls)
{
    TExportDialogState s = allOn(3);
    s.Gamma = false;
    s.AllArrays = false;
    s.AcceptNegative = true;
    s.sumIP = 1;
    auto form = open(lineTask(3), s);
    const TExportDialogState back = form->getState();
    EXPECT_FALSE(back.AllArrays);
    EXPECT_FALSE(back.Gamma);
    EXPECT_TRUE(back.PolePole);
    EXPECT_TRUE(back.AcceptNegative);
    EXPECT_EQ(back.sumIP, 1);
    EXPECT_EQ(back.exportType, 3);

    // A state without IP choice or format keeps its values: none is selected on screen.
    s.sumIP = 7;
    s.exportType = 4;
    auto other = open(lineTask(3), s);
    EXPECT_FALSE(other->rbExportAllWindows->isChecked() || other->rbSumIPWindows->isChecked() ||
                 other->rbExportIndividualIPWindow->isChecked());
    EXPECT_EQ(other->getState().sumIP, 7);
    EXPECT_EQ(other->getState().exportType, 4);
}

TEST_F(DialogTest, WindowSpinsRunToTheLastWindow)
{
    TExportDialogState s = allOn(0);
    s.sumIP = 1;
    auto form = open(lineTask(10), s);
    EXPECT_EQ(form->spnEndWindow->maximum(), 10);
    EXPECT_EQ(form->spnEndWindow->value(), 10);
    EXPECT_EQ(form->spnStartWindow->value(), 1);
    EXPECT_EQ(form->spnSingleWindow->value(), 1);
    EXPECT_TRUE(form->spnStartWindow->isEnabled());
    EXPECT_FALSE(form->spnSingleWindow->isEnabled());
    // The end never falls below the start, nor the start above the end.
    form->spnStartWindow->setValue(6);
    form->spnEndWindow->setValue(4);
    EXPECT_EQ(form->spnEndWindow->value(), 6);
    form->spnEndWindow->setValue(7);
    form->spnStartWindow->setValue(9);
    EXPECT_EQ(form->spnStartWindow->value(), 7);
    // A later activation (back from a message box) keeps the choices.
    form->hide();
    form->show();
    EXPECT_EQ(form->spnStartWindow->value(), 7);

    form->rbExportIndividualIPWindow->setChecked(true);
    EXPECT_FALSE(form->spnStartWindow->isEnabled());
    EXPECT_TRUE(form->spnSingleWindow->isEnabled());
    form->rbExportAllWindows->setChecked(true);
    EXPECT_FALSE(form->spnSingleWindow->isEnabled());
    EXPECT_FALSE(form->spnEndWindow->isEnabled());

    form->cbIncludeIPData->setChecked(false);
    for (QWidget* w : std::initializer_list<QWidget*>{form->rbExportAllWindows, form->rbSumIPWindows,
                                                      form->rbExportIndividualIPWindow, form->spnStartWindow,
                                                      form->spnEndWindow, form->spnSingleWindow, form->Label1})
        EXPECT_FALSE(w->isEnabled());
}

TEST_F(DialogTest, TaskWithoutIPWindowsHasNoWindowChoiceAndNoMessage)
{
    auto form = open(lineTask(0), allOn(0));
    EXPECT_FALSE(form->rbSumIPWindows->isEnabled());
    EXPECT_FALSE(form->spnEndWindow->isEnabled());
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(DialogTest, ExportSeesTheChoicesAndTheFilterIsResetAfterwards)
{
    const TExportDialogTask task = lineTask(10);
    TExportDialogState s = allOn(2);
    s.Gamma = false;
    s.AllArrays = false;
    s.sumIP = 2;
    auto form = open(task, s);
    form->spnSingleWindow->setValue(4);
    prompter.fileAnswers.push_back(tmp.file("out/line"));
    form->btnExportClick();

    ASSERT_EQ(exports.calls.size(), 1u);
    const ExportCalls::Call& c = exports.calls[0];
    EXPECT_EQ(c.path, tmp.file("out/line.dat")); // the default extension is added
    EXPECT_EQ(c.projectName, "Survey");
    EXPECT_EQ(c.format, 2);
    EXPECT_TRUE(c.positiveOnly);
    EXPECT_FALSE(c.gamma);
    EXPECT_TRUE(c.includeIP);
    EXPECT_TRUE(c.sum);
    EXPECT_EQ(c.start, 4); // an individual window is summed from itself to itself
    EXPECT_EQ(c.end, 4);
    EXPECT_EQ(prompter.caption, "Save as Res2Dinv file");
    EXPECT_EQ(prompter.filter, "Res2Dinv DAT file|*.dat");
    EXPECT_EQ(prompter.suggested, QDir(tmp.path()).filePath("Survey_Line 1.dat"));
    EXPECT_EQ(ExportDirectory, tmp.file("out"));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());

    // Sign and array choices are reset; the IP choices stay for the next export.
    const TDatasetFilter& f = task.dataset->filter;
    EXPECT_FALSE(f.IsOnlyPositiveDataEnabled());
    EXPECT_TRUE(f.DoIncludeGammaArrays());
    EXPECT_TRUE(f.DoSumIpData());
    EXPECT_EQ(f.StartIPSumWindow(), 4);
    EXPECT_TRUE(prompter.messages.isEmpty());
}

// The format's extension is added to a name typed without one: the file that is really written is
// the one the user is asked about, before anything is written.
TEST_F(DialogTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    const QString existing = tmp.write("out/line.dat", "keep me");
    for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        exports.calls.clear();
        prompter.questions.clear();
        prompter.messages.clear();
        auto form = open(lineTask(3), allOn(2));
        prompter.fileAnswers.push_back(tmp.file("out/line"));
        prompter.answers.push_back(answer);
        form->btnExportClick();
        EXPECT_EQ(prompter.questions, QStringList{"line.dat already exists.\nDo you want to replace it?"});
        if (answer == PromptAnswer::No) {
            EXPECT_TRUE(exports.calls.empty());
            EXPECT_EQ(prompter.messages, QStringList{"Save file was cancelled"});
        } else {
            ASSERT_EQ(exports.calls.size(), 1u);
            EXPECT_EQ(exports.calls[0].path, existing);
        }
    }
    EXPECT_EQ(readFileBytes(existing), QByteArray("keep me")); // the recording export writes nothing
    EXPECT_EQ(prompter.suffix, "dat");
}

TEST_F(DialogTest, CancellingTheSaveDialogClosesWithCancelAndResetsTheFilter)
{
    const TExportDialogTask task = lineTask(3);
    TExportDialogState s = allOn(0);
    s.Gamma = s.AllArrays = false;
    auto form = open(task, s);
    form->btnExportClick(); // no file answer: cancelled
    EXPECT_EQ(prompter.messages, QStringList{"Save file was cancelled"});
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(exports.calls.empty());
    EXPECT_FALSE(task.dataset->filter.IsOnlyPositiveDataEnabled());
    EXPECT_TRUE(task.dataset->filter.DoIncludeGammaArrays());
    EXPECT_FALSE(form->getState().Gamma); // the caller still reads the choices
}

TEST_F(DialogTest, EveryWayOfClosingResetsTheFilter)
{
    for (const bool viaCancelButton : {false, true}) {
        const TExportDialogTask task = lineTask(3);
        TExportDialogState s = allOn(0);
        s.PolePole = s.AllArrays = false;
        auto form = open(task, s);
        EXPECT_TRUE(task.dataset->filter.IsOnlyPositiveDataEnabled());
        EXPECT_FALSE(task.dataset->filter.DoIncludePolePoleArrays());
        if (viaCancelButton)
            form->btnCancel->click();
        else
            form->close();
        EXPECT_FALSE(task.dataset->filter.IsOnlyPositiveDataEnabled());
        EXPECT_TRUE(task.dataset->filter.DoIncludePolePoleArrays());
        EXPECT_EQ(form->result(), QDialog::Rejected);
    }
}

TEST_F(DialogTest, AFailedExportIsReportedAndTheDialogStaysOpen)
{
    exports.action = [] { throw KXException("Cannot write file /x/y.txt: Permission denied"); };
    auto form = open(lineTask(3), allOn(0));
    prompter.fileAnswers.push_back(tmp.file("y.txt"));
    form->btnExportClick();
    EXPECT_EQ(prompter.messages, QStringList{"Cannot write file /x/y.txt: Permission denied"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(ExportDirectory, tmp.path()); // not moved to the failed file's folder
}

TEST_F(DialogTest, SuggestedFileNameIsOneNameInTheExportFolder)
{
    TExportDialogTask task = lineTask(3);
    task.name = "../../etc/passwd\n";
    auto form = open(task, allOn(0), "a/b");
    form->btnExportClick();
    const QFileInfo suggested(prompter.suggested);
    EXPECT_EQ(QDir::cleanPath(suggested.absolutePath()), QDir::cleanPath(tmp.path()));
    EXPECT_TRUE(PathSafety::isSafeComponent(suggested.fileName())) << prompter.suggested.toStdString();
    EXPECT_TRUE(prompter.suggested.endsWith(".txt"));
}

// USF is written for Wenner and Schlumberger soundings only: any other array is refused when Export
// is pressed, before a file name is asked for, with the writer's own text; the dialog stays open.
TEST_F(DialogTest, AFormatTheTaskCannotBeWrittenInIsRefusedBeforeTheFileDialog)
{
    const struct {
        int arrayCode;
        const char* refusal; // "" when the save dialog is asked
    } cases[] = {
        {3, "Sorry, export to Universal Sounding Format is not implemented for Dipole-dipole"},
        {6, "Sorry, export to Universal Sounding Format is not implemented for Pole-dipole"},
        {1, ""},
        {7, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrayCode);
        prompter.messages.clear();
        prompter.log.clear();
        TExportDialogTask task = lineTask(3);
        task.arrayCode = c.arrayCode;
        auto form = open(task, allOn(1));
        prompter.fileAnswers.push_back(tmp.file("sounding.usf"));
        form->btnExportClick();
        const bool asked = prompter.log.join('\n').contains("save:");
        if (*c.refusal) {
            EXPECT_EQ(prompter.messages, QStringList{QString::fromLatin1(c.refusal)});
            EXPECT_EQ(QString::fromLatin1(c.refusal), usfRefusal(c.arrayCode)); // the writer's words
            EXPECT_FALSE(asked);
            EXPECT_TRUE(exports.calls.empty());
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(form->result(), 0);
            // Another format of the same dialog goes on to the file.
            prompter.fileAnswers.clear();
            prompter.fileAnswers.push_back(tmp.file("line.dat"));
            form->rb2Dinv->setChecked(true);
            form->btnExportClick();
            ASSERT_EQ(exports.calls.size(), 1u);
            EXPECT_EQ(exports.calls.back().format, 2);
        } else {
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
            EXPECT_TRUE(asked);
            ASSERT_EQ(exports.calls.size(), 1u);
            EXPECT_EQ(exports.calls.back().format, 1);
        }
        exports.calls.clear();
        prompter.fileAnswers.clear();
    }
}

// The save dialog opens in the folder of the last export of this run, and before any in the
// project's own folder (never the home folder of whoever runs the program).
TEST_F(DialogTest, TheSaveDialogOpensInTheLastExportFolderElseInTheProjectFolder)
{
    TExportDialogTask task = lineTask(3);
    task.projectFolder = tmp.file("project");
    QDir().mkpath(task.projectFolder);
    ExportDirectory.clear();
    auto first = open(task, allOn(0));
    prompter.fileAnswers.push_back(tmp.file("exports/line.txt"));
    QDir().mkpath(tmp.file("exports"));
    first->btnExportClick();
    EXPECT_EQ(QFileInfo(prompter.suggested).absolutePath(), task.projectFolder);
    ASSERT_EQ(exports.calls.size(), 1u);
    auto second = open(task, allOn(0));
    second->btnExportClick();
    EXPECT_EQ(QFileInfo(prompter.suggested).absolutePath(), tmp.file("exports"));
}

// The dialog in front of the real writers and a task read from a project database.
TEST_F(DialogTest, ExportsATaskOfAProjectDatabaseToTheChosenFile)
{
    const kxfix::SurveyDatabase db = kxfix::makeSurveyDatabase(tmp.file("project.db"));
    TDatabaseHandler handler(db.path);
    TExportTask task = exportTaskFromDatabase(handler, kxfix::IpLineTaskId);
    const int windows = CountIPWindows(GetAcqSettingValue(task.acqSettings, "IP_WindowSecList"));
    auto form = open(TExportDialogTask{task.name, task.isBH, task.dataset, windows, task.arrayCode, QString()}, allOn(2));
    exports.action = [&] {
        TDataExporter exporter;
        exporter.ExportToDatFileRes2dinv(exports.calls.back().path, task);
    };
    prompter.fileAnswers.push_back(tmp.file("exports/line.dat"));
    form->btnExportClick();
    ASSERT_EQ(exports.calls.size(), 1u);
    EXPECT_TRUE(QFileInfo(tmp.file("exports/line.dat")).size() > 0);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
}

// The dialog as the main window opens it: for a task of the project handler, which writes the file.
TEST_F(DialogTest, ExportsThroughTheProjectHandler)
{
    const kxfix::SurveyDatabase db = kxfix::makeSurveyDatabase(tmp.file("project.db"));
    TProjectHandler handler(tmp.file("storage"), tmp.file("storage/projects.qevaproj"));
    const auto reader = std::make_shared<TDatabaseHandler>(db.path);
    for (const auto& [taskId, state, file, firstLine] :
         {std::tuple{kxfix::IpLineTaskId, allOn(2), QString("line.dat"), db.task(kxfix::IpLineTaskId).name},
          std::tuple{kxfix::BoreholeTaskId, allOn(0), QString("well.las"), QString("~Version Information")}}) {
        const auto task = std::make_shared<TInternalTask>(reader, taskId, reader->isBHTask(taskId));
        TExportForm form(nullptr, handler, "Survey", task, tmp.path());
        form.setState(state);
        form.show();
        prompter.fileAnswers.push_back(tmp.file(file));
        form.btnExportClick();
        EXPECT_EQ(form.result(), QDialog::Accepted) << prompter.messages.join('\n').toStdString();
        QFile f(tmp.file(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_EQ(QString::fromLatin1(f.readLine()).trimmed(), firstLine);
    }
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
}

} // namespace
