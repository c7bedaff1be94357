// Fills a fresh folder with what a newcomer needs to see the program at work: the settings, and a
// project group holding generated surveys (an IP line, a resistivity line, a borehole log, a 3-D
// grid and a Schlumberger IP sounding in each project database, with full-waveform recordings of
// the surface tasks). Start the program with KX_HOME set to that folder.
#include "common/AppPaths.h"
#include "core/model/ApplicationSettings.h"
#include "core/model/InternalProjectGroup.h"
#include "common/KXException.h"
#include "core/model/MM_ProjectHandler.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tools/DemoWaveforms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "kx-make-demo: %s\n", qPrintable(text));
    return 1;
}

const char* const Usage = "usage: kx-make-demo <empty folder>\n"
                          "Then start the program with KX_HOME=<folder>.\n";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 2 && (args.at(1) == QStringLiteral("--help") || args.at(1) == QStringLiteral("-h"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // A word starting with "-" is an option this program does not have, never a folder to fill
    // (a folder of that name can still be given as "./-name").
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const QString home = QDir(args.at(1)).absolutePath();
    if (!QDir().mkpath(home))
        return fail(QStringLiteral("cannot create %1").arg(home));
    if (!QDir(home).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        return fail(QStringLiteral("%1 is not empty; give a new or empty folder").arg(home));
    // Every folder the program uses lies below the demo folder.
    qputenv("KX_HOME", home.toUtf8());
    qunsetenv("KX_SHARED_DOCUMENTS");

    try {
        TApplicationSettins settings;
        settings.assignFolders(AppPaths::documentsFolder(), AppPaths::sharedDocumentsFolder());
        settings.setDefaults();
        settings.saveSettings();
        const QString storage = settings.StorageCurrentPath();
        if (!QDir().mkpath(storage))
            return fail(QStringLiteral("cannot create %1").arg(storage));

        // Project folders as the instrument leaves them, somewhere outside the storage folder.
        const QString field = home + QStringLiteral("/field-data");
        // Surveys of a realistic size over a simple earth: a layered ground with a conductive,
        // polarisable body, so that the tables, exports and pseudosections show real structure.
        // As the instrument records them: each channel on the range that suits its signal, and IP
        // windows that all lie within the transmitter's off-time of the recordings.
        kxfix::SurveyOptions recorded;
        recorded.earthModel = true;
        recorded.rangesForSignal = true;
        recorded.evenIpWindows = true;
        recorded.ipOffTimeSec = demo::StepRows / 1000.0;
        kxfix::SurveyOptions riverside = recorded;
        riverside.ipPoints = 672;   // dipole-dipole, 48 electrodes, 8 receivers, three dipole lengths
        riverside.ipChannels = 8;
        riverside.ipWindows = 10;
        riverside.resPoints = 360;  // pole-dipole (every fifth point pole-pole), 6 receivers
        riverside.resChannels = 6;
        riverside.boreholeMeasures = 60; // 20 depths, 0.5 m apart: temperature, short and long normal
        riverside.gridPoints = 576; // 12 x 12 grid, dipole-dipole lines in both directions
        riverside.soundingPoints = 25; // AB/2 from 1 m to 100 m, 12 a decade, for the sounding export
        const kxfix::ProjectFolder stored =
            kxfix::makeProjectFolder(field, QStringLiteral("KX_20260611_Riverside"), QStringLiteral("Riverside"), riverside);
        kxfix::SurveyOptions quarry = recorded;
        quarry.ipPoints = 256;
        quarry.ipWindows = 6;
        quarry.resPoints = 120;
        quarry.boreholeMeasures = 30;
        quarry.gridPoints = 200;
        quarry.soundingPoints = 19; // 9 a decade
        const kxfix::ProjectFolder linked =
            kxfix::makeProjectFolder(field, QStringLiteral("KX_20260612_Quarry"), QStringLiteral("Quarry"), quarry);

        // The instrument writes focus depths as positive numbers (the pseudosections plot them
        // below the surface); the generator writes them negative.
        for (const kxfix::ProjectFolder* f : {&stored, &linked})
            kxfix::execSql(f->databasePath, QStringLiteral("UPDATE DP_ABMN SET FocusZ = -FocusZ WHERE FocusZ < 0;"));
        // The raw-data folders hold a recording of every surface measurement, so the full-waveform
        // view has something to show (written before the stored project is copied with them).
        for (const kxfix::ProjectFolder* f : {&stored, &linked})
            demo::writeSurveyWaveforms(*f);

        TProjectHandler handler(storage, storage + QStringLiteral("/projects.qevaproj"));
        handler.rawDataCopyProgress = [](qint64, qint64) { return true; };
        const auto group = handler.createNewProjectGroup();
        if (!group)
            return fail(QStringLiteral("cannot create a project group in %1").arg(storage));
        if (!handler.renameProjectGroup(TProjectTreeNodeData{nodeProjectGroup, 0, -1, group}, QStringLiteral("Demo surveys")))
            return fail(QStringLiteral("cannot name the project group in %1").arg(storage));
        // One project copied into the group with its raw-data folder, one linked where it lies.
        if (!handler.addDatabaseToProjectGroup(stored.databasePath, true, group))
            return fail(QStringLiteral("cannot add %1").arg(stored.databasePath));
        if (!handler.linkDatabaseToProjectGroup(linked.databasePath, group))
            return fail(QStringLiteral("cannot link %1").arg(linked.databasePath));
        if (!handler.save())
            return fail(QStringLiteral("cannot write the project list in %1").arg(storage));
        std::printf("%s\n", qPrintable(home));
    } catch (const KXException& e) {
        return fail(e.message());
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
