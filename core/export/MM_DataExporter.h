// Writes one task's data as a text table, Universal Sounding Format, Res2Dinv, Res3Dinv or VLTLOG LAS file.
#pragma once

#include "core/database/MM_DatabaseHandler.h"
#include "core/model/MM_Dataset.h"
#include "common/RIP_Types.h"
#include "core/database/Settings.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <memory>
#include <vector>

// The maker's web address written into the comment lines of the USF and LAS files.
extern const char* const MakerWebAddress;
// The web map page that the USF comment line links to; the query "lat,lon" follows.
extern const char* const MapQueryAddress;

// The smallest electrode spacing of a task: the smallest component that is not 0 (a line has one
// spacing along x and 0 across it); 0 only when all three are 0.
double smallestElectrodeSpacing(const TPosition& spacing);

// Why a Universal Sounding Format file cannot be written for a task of this array code (it is
// written for Wenner and Schlumberger soundings only): the message the user sees; empty when it can.
QString usfRefusal(int arrayCode);

// What the writers read of a task besides its dataset. The task model fills it; tests build it.
struct TExportTask {
    QString name;
    QDateTime time;
    int arrayCode = 0;
    TPosition spacing;     // electrode spacing
    QString mode;          // "IP", "Resistivity" or "?"
    bool isBH = false;     // borehole task
    bool hasCoordinates = false;
    TAcqSettings acqSettings;
    std::vector<TGenericSetting> taskSettings;
    std::vector<TInstrumentData> instruments; // of all the task's sessions, in order
    std::vector<TTaskLog> log;
    std::map<int, double> depthMap;           // borehole tasks: measurement id -> depth
    std::shared_ptr<TTaskDataset> dataset;    // with the filter the export options were written into
};

// The header values of a USF file.
struct USFExportHeader {
    QString ProjectName;
    QString InstrumentID;
    QString SoftwareVersion;
};

// Orders Doubles largest first: 1 when R > L, -1 when R < L, else 0.
struct TDoubleComparer {
    static int Compare(double L, double R) { return R > L ? 1 : (R < L ? -1 : 0); }
};

class TDataExporter {
public:
    TDataExporter() { initVariables(); }

    // The state every export starts from.
    void initVariables();

    // Each writer builds the whole file in memory and then writes it atomically: a failure raises
    // (KXException with a message for the user, FileIOException for the file) and leaves no file
    // behind, or the previous file as it was.
    void ExportToTxt(const QString& filename, const QString& projectName, const TExportTask& task,
                     bool doExportSettings);
    // False (after the message) for arrays other than Wenner and Schlumberger; no file then.
    bool ExportToUSF(const QString& Filename, const TExportTask& task, const USFExportHeader& Header);
    bool ExportToDatFileRes2dinv(const QString& Filename, const TExportTask& task);
    bool ExportToDatFileRes3dinv(const QString& Filename, const TExportTask& task);
    bool ExportToVLTLOG(const QString& Filename, const TExportTask& task, const QString& projectName);

    // The geometric factor of A, B, M, N given as (x, y); 0 when an electrode pair coincides.
    static double electrodeGeometry(double ax, double ay, double bx, double by, double mx, double my, double nx,
                                    double ny);
    // The mean position of the points with a recorded position: "lat,lon", six decimals each.
    static QString meanPositionString(const TTaskDataset& dataset);
    // The mode code of the Res2Dinv and Res3Dinv IP headers: "Resistivity" 0, "IP" 1 when IP
    // windows are summed, else 11; any other mode shows "Mode <mode> not recognized" and gives -1.
    static int modeCode(const QString& mode, bool sumIP);
    // The chargeability averaged over windows start..end of one point, weighted by the window
    // lengths (entry k of `windowLengths` is the length of window k).
    static double summarisedIP(const TTaskDataset& dataset, int row, int start, int end,
                               const std::vector<double>& windowLengths);

    int rho_flag = 1;
    int CoordFlag = 2;
    int RemoteElectrodeC = 2;
    int RemoteElectrodeP = 2;
    QString IPparameter;
    QString IPunit;
    QString IPtimeList;

private:
    // The IP time line of the Res2Dinv and Res3Dinv headers, also kept in IPtimeList.
    QString buildIPTimeList(const TExportTask& task, const TDatasetFilter& filter);
};
