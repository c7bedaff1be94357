// The older system's ADR address files: the reader into CurrentSpread and the spread XML writer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

constexpr int MaxAddressFileElectrodes = 1024;

struct TSpread {
    QString DescritionStr;
    int nElec = 0;
    int nOneLine = 0;
    int a_mult = 0;
    std::array<int, MaxAddressFileElectrodes + 1> Addr{};
    int nSections = 0;
    int nEach = 0;
    int RollalongX = 0;
    int RollalongY = 0;
    std::array<QString, MaxAddressFileElectrodes + 1> Location;
};

// The last address file read, shared by both converters.
extern TSpread CurrentSpread;
extern bool CurrentSpreadIs2D;
// Folder (with a trailing "/") and name (without extension) of the address file to read.
extern QString AddressFileFolder;
extern QString AddressFileName;

// Reads AddressFileFolder + AddressFileName + ".ADR" into CurrentSpread, logging into `log`. The
// extension is matched without regard to case, since the older system's files come with either.
// `preferredPath`, when given, is the file the user picked and is opened as it is. Failures show
// their message box; a text that is no integer where one is read raises ConvertException.
bool ReadAddressFile(QStringList& log, const QString& preferredPath = {});
void ClearAddressTable();
// The integer before the first "-" of an electrode name; 0 when there is none.
int CableNumberOfName(const QString& name);

// The address file's path in `folder` for `name`: name + ".ADR" when it exists, else the first
// entry whose name matches name + ".adr" in any letter case; empty when there is none.
QString FindAddressFile(const QString& folder, const QString& name);

// Where the first electrode lies and whether the electrodes hang in boreholes.
struct TSpreadLayoutOptions {
    bool borehole = false;
    int X0 = 0;
    int Y0 = 0;
    int Z0 = 0;
};

// The spread XML file of CurrentSpread named `outputFileName` (file name only), logging one line
// per electrode. Refuses a 2-D or borehole layout with no electrodes per line (KXException).
QByteArray SpreadXmlOfCurrentSpread(const QString& outputFileName, const TSpreadLayoutOptions& options,
                                    QStringList& log);

// The whole conversion behind the window's "Start": reads `adrPath`, writes `outputPath`
// atomically. Messages go through the prompter; False when nothing was written.
bool ConvertAddressFileToSpread(const QString& adrPath, const QString& outputPath,
                                const TSpreadLayoutOptions& options, QStringList& log);
