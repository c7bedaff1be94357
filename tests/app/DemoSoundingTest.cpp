// The demo's Schlumberger task is a vertical electrical sounding: its Universal Sounding Format
// file, read back, holds one sounding (one centre, AB/2 growing logarithmically, MN fixed per
// segment) that a sounding program can take as it is.
#include "tests/app/DemoHome.h"
#include "tests/app/MainWindowSupport.h"

#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "core/model/InternalTask.h"
#include "core/model/MM_Dataset.h"
#include "core/model/MM_ProjectHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// One data line of a sounding file: INDEX, SPACING (AB/2), MN, RESISTIVITY, CHARGEABILITY.
struct SoundingLine {
    int index = 0;
    double halfAB = 0, mn = 0, resistivity = 0, chargeability = 0;
};

// The header records ("/POINTS:" ...) and the data lines of a sounding file's one sounding.
struct SoundingFile {
    QStringList lines;
    int soundings = -1;
    int points = -1;
    std::vector<SoundingLine> data;
    bool wellFormed = true; // every data line has five numbers
};

SoundingFile readSoundingFile(const QByteArray& bytes)
{
    SoundingFile file;
    file.lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    bool inData = false;
    for (const QString& line : file.lines) {
        if (line.startsWith(QStringLiteral("//SOUNDINGS: ")))
            file.soundings = line.mid(13).toInt();
        else if (line.startsWith(QStringLiteral("/POINTS:\t")))
            file.points = line.mid(9).toInt();
        else if (line.startsWith(QStringLiteral("INDEX,")))
            inData = true;
        else if (inData && line == QStringLiteral("/END"))
            inData = false;
        else if (inData) {
            const QStringList fields = line.split(QStringLiteral(",\t"));
            bool ok = fields.size() == 5;
            SoundingLine d;
            double* values[] = {&d.halfAB, &d.mn, &d.resistivity, &d.chargeability};
            d.index = ok ? fields[0].toInt(&ok) : 0;
            for (int k = 0; ok && k < 4; ++k)
                *values[k] = fields[k + 1].toDouble(&ok);
            file.wellFormed = file.wellFormed && ok;
            file.data.push_back(d);
        }
    }
    return file;
}

} // namespace

TEST(DemoSounding, TheSoundingFileHoldsOneSoundingOfGrowingHalfSpacing)
{
    KxHome home;
    ASSERT_NO_FATAL_FAILURE(makeDemoHome(home));

    FakePrompter prompter;
    TfBrontavaneUtilitySoftwareMain window;
    TProjectHandler& handler = *window.getProjectHandler();
    ASSERT_EQ(handler.ProjectGroups().size(), 1u);
    int soundings = 0;
    for (const auto& project : handler.ProjectGroups().front()->ProjectsList()) {
        for (const auto& task : project->tasks()) {
            if (task->taskArrayCode() != 7)
                continue;
            ++soundings;
            SCOPED_TRACE(project->name().toStdString() + " " + task->name().toStdString());
            const QString path = home.folder().file(project->name() + QStringLiteral(".usf"));
            handler.exportToFile(task, path, project->name(), USF);
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
            prompter.messages.clear();
            const SoundingFile file = readSoundingFile(readFileBytes(path));
            ASSERT_TRUE(file.wellFormed);
            EXPECT_EQ(file.soundings, 1);
            ASSERT_GE(file.data.size(), 10u);
            EXPECT_EQ(file.points, static_cast<int>(file.data.size()));

            // Every array of the task shares one centre: the sounding's, where A, B, M and N
            // stand symmetrically about it on the line.
            const TTaskDataset& data = *task->getDataset();
            ASSERT_EQ(data.number_of_datapoints(), static_cast<int>(file.data.size()));
            const double centre = (data.ElectrodeArrayA[0].X + data.ElectrodeArrayB[0].X) / 2;
            for (int i = 0; i < data.number_of_datapoints(); ++i) {
                const size_t r = size_t(i);
                EXPECT_NEAR((data.ElectrodeArrayA[r].X + data.ElectrodeArrayB[r].X) / 2, centre, 1e-9) << i;
                EXPECT_NEAR((data.ElectrodeArrayM[r].X + data.ElectrodeArrayN[r].X) / 2, centre, 1e-9) << i;
                EXPECT_LT(data.ElectrodeArrayA[r].X, data.ElectrodeArrayM[r].X) << i;
                EXPECT_LT(data.ElectrodeArrayN[r].X, data.ElectrodeArrayB[r].X) << i;
            }

            // AB/2 grows from about a metre over two decades in even logarithmic steps.
            const std::vector<SoundingLine>& d = file.data;
            EXPECT_NEAR(d.front().halfAB, 1.0, 0.05);
            EXPECT_NEAR(d.back().halfAB, 100.0, 1.0);
            const double step = std::pow(d.back().halfAB / d.front().halfAB, 1.0 / double(d.size() - 1));
            int segments = 1;
            for (size_t k = 0; k < d.size(); ++k) {
                SCOPED_TRACE("line " + std::to_string(k + 1));
                EXPECT_EQ(d[k].index, int(k) + 1);
                EXPECT_GT(d[k].resistivity, 0);
                EXPECT_GT(d[k].chargeability, 0);
                // The potential dipole stays short against the current electrodes' distance.
                EXPECT_LE(d[k].mn, 0.4 * d[k].halfAB + 1e-4);
                EXPECT_GT(d[k].mn, 0);
                if (k == 0)
                    continue;
                EXPECT_NEAR(d[k].halfAB / d[k - 1].halfAB, step, 0.05 * step);
                // MN is fixed over a segment and grows from one segment to the next.
                EXPECT_GE(d[k].mn, d[k - 1].mn);
                segments += d[k].mn != d[k - 1].mn ? 1 : 0;
            }
            EXPECT_GE(segments, 2);
            EXPECT_LE(segments, 4);
        }
    }
    EXPECT_EQ(soundings, 2); // one in each project
    window.close();
}
