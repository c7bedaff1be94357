// Shared set-up of the chart view tests: a generated survey opened as a linked project with a
// raw-data folder of full-waveform measurements, and a place for screenshots.
#pragma once

#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "core/waveform/CalibrationADConverters.h"
#include "tests/fixtures/RawWaveformWriter.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QImage>
#include <QWidget>
#include <memory>
#include <stdexcept>
#include <vector>

namespace charttest {

// `rows` sample rows holding the receivers `channels` (1 to 12), the transmitter voltage and
// current and a mark; the receivers swing around 0 with a period of 50 rows.
inline QByteArray recording(int rows, const std::vector<int>& channels, int offset = 0)
{
    RawWaveformWriter w;
    for (int r = 0; r < rows; ++r) {
        for (const int ch : channels)
            w.data(ch - 1, (ch * 1000 + ((r + offset) % 50) * 100 - 2500) * 10);
        w.data(12, (r / 100) % 2 ? 100000 : -100000);
        w.data(13, (r / 100) % 2 ? 20000 : -20000);
        w.mark((r / 100) % 4 + 1);
    }
    return w.toBytes();
}

inline const QByteArray CycleFile = QByteArrayLiteral("1\t10\tOn+\t1\t0.1\t100\r\n2\t11\tOff\t0\t0.1\t100\r\n"
                                                      "3\t12\tOn-\t-1\t0.1\t100\r\n4\t11\tOff\t0\t0.1\t100\r\n");

// A survey database in a folder with "Rawdata/", opened as the linked project "Survey" with raw data.
struct WaveformProject {
    explicit WaveformProject(const kxfix::SurveyOptions& options = {})
    {
        database = kxfix::makeSurveyDatabase(folder.file(QStringLiteral("project.db")), options);
        QDir().mkpath(folder.file(QStringLiteral("Rawdata")));
        project = std::make_shared<TInternalProject>(QString(), QString(), database.path, QStringLiteral("Survey"), true, true);
        ChannelADRange = {};
        setDefaultCalibration();
    }
    ~WaveformProject()
    {
        ADCalibrationTable = {};
        ChannelADRange = {};
    }
    std::shared_ptr<TInternalTask> task(int taskId) const
    {
        for (const auto& t : project->tasks())
            if (t->taskid() == taskId)
                return t;
        throw std::out_of_range("no such task");
    }
    int indexOf(int taskId) const
    {
        for (size_t i = 0; i < project->tasks().size(); ++i)
            if (project->tasks()[i]->taskid() == taskId)
                return static_cast<int>(i);
        throw std::out_of_range("no such task");
    }
    QString raw() const { return folder.file(QStringLiteral("Rawdata")); }
    // A measurement's cycle file and one raw file per recording below Rawdata/<sub>.
    QString addMeasurement(int taskId, int measureId, const std::vector<QByteArray>& rawFiles, const QString& sub = {},
                           const QByteArray& cycle = CycleFile) const
    {
        const QString base = QStringLiteral("%1-%2").arg(taskId, 4, 10, QLatin1Char('0')).arg(measureId, 6, 10, QLatin1Char('0'));
        const QString dir = sub.isEmpty() ? QStringLiteral("Rawdata/") : QStringLiteral("Rawdata/") + sub + QLatin1Char('/');
        folder.write(dir + base + QStringLiteral(".txt"), cycle);
        for (size_t i = 0; i < rawFiles.size(); ++i)
            folder.write(dir + base + QStringLiteral("_%1.raw").arg(i + 1), rawFiles[i]);
        return folder.file(dir + base);
    }

    TempFolder folder;
    kxfix::SurveyDatabase database;
    std::shared_ptr<TInternalProject> project;
};

// Saves a widget's picture when KX_TEST_ARTIFACTS names a folder: for people to look at.
inline void saveArtifact(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KX_TEST_ARTIFACTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget.grab().toImage().save(folder + QLatin1Char('/') + name);
}

} // namespace charttest
