// The pseudosection view's records and the rules it works by, without widgets: statistics of a
// plotted quantity, automatic limits, the 13 colour levels, the subtitle and the settings files.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class IniFile;
class TCadAxesRecord;
class TInternalProject;
class TInternalTask;

// Statistics of one plotted quantity; the extent is that of the plotted points (y = minus depth).
struct TDiagramData {
    double Mean = 0;
    double Variance = 0;
    double StdDev = 0;
    double GeometricMean = 0;
    double GeometricStdDev = 0;
    double Min = 0;
    double Max = 0;
    double xMin = 1e300;
    double xMax = -1e300;
    double yMin = 1e300;
    double yMax = -1e300;
};

// The view's own options of one quantity.
struct TLocalDiagramSettings {
    bool DoSumIP = false;
    int IPWindowIndex = 0;
    int ValueScalingOption = 0; // 0 linear, 1 logarithmic
    int BoundsOption = 0;       // 0 data min/max, 1 mean +- n standard deviations, 2 user defined
    int NoOfStdDev = 0;
    double UserDefMin = 0;
    double UserDefMax = 0;
    int SignificantDigits = 0;
};

namespace PseudoSection {

inline const QString Resistivity = QStringLiteral("Resistivity");
inline const QString Chargeability = QStringLiteral("Chargeability");
inline const QString SettingsVersion = QStringLiteral("1.0");

constexpr int LevelCount = 13;
// Band colours (red, green, blue) of palette entries 1..14: below the lowest level 1, above the
// highest 14.
constexpr std::array<std::array<int, 3>, 14> BandColours{{{0, 0, 128},
                                                          {0, 32, 192},
                                                          {0, 100, 112},
                                                          {0, 128, 76},
                                                          {0, 152, 52},
                                                          {172, 152, 0},
                                                          {255, 176, 0},
                                                          {255, 128, 0},
                                                          {255, 76, 0},
                                                          {240, 0, 0},
                                                          {192, 0, 0},
                                                          {168, 0, 0},
                                                          {144, 0, 0},
                                                          {128, 0, 0}}};

// The items of the direction boxes: an empty one and the eight compass points.
QStringList directionItems();
// A label interval must be above 0 (a tick loop needs a step); raises KXException otherwise.
double checkedInterval(double value);

// Raises KXException, naming the axis ('X' or 'Y'), when its "Min" limit is not below its "Max":
// such limits draw an empty frame with a reversed colour bar.
void checkLimitOrder(char axis, double min, double max);
// The same for limits typed into edits; a text that is no number is left to the caller's
// conversion, which reports it at its own field.
void checkLimitOrder(char axis, const QString& minText, const QString& maxText);

// "<ARRAY NAME> Pseudosection" for the array codes 1..18, else "ARRAYCODE: <c> Pseudosection".
QString subtitle(int arrayCode);

// Mean, min (seeded 1e35), max (seeded 1e-35), sample variance (plain sum for fewer than two),
// standard deviation and the geometric pair of `values`, in one pass for the first three. The
// extent is left as it is.
void computeStatistics(const std::vector<double>& values, TDiagramData& stats);

// The automatic limits of a diagram from the extent of its points and the task's electrode
// spacing (S = 20 x spacing; x snapped to whole multiples of trunc(S), x ticks every S; y from 0
// down to the deepest point rounded down, y ticks a quarter of the depth). Below a snapping unit of
// 1 the x limits snap to whole metres; with no points, or points on one line, the box still gets a
// span, and every tick distance is above 0.
void setAutoLimits(TCadAxesRecord& axes, const TDiagramData& stats, double electrodeSpacingX);

// The settings dialog's snapping of the present limits (the same rules for x; y from 0 to the
// present MinY rounded down, ticks a quarter of that depth).
void snapXLimits(TCadAxesRecord& axes, double electrodeSpacingX);
void snapYLimits(TCadAxesRecord& axes);

// What the view says instead of a silent empty section when the mesh of its points has no triangle
// (points that span no area have nothing to contour): a sounding's focus points stand in one column
// (`extent` xMin = xMax), other points on one line. Empty when the mesh has triangles.
QString nothingToContourNote(int meshTriangles, const TDiagramData& extent);

// The 13 iso levels for the bounds, rounded to `digits` significant digits; logarithmic spacing
// raises min to 0.1 and max to 0.2 first.
std::array<double, LevelCount> isoLevels(double min, double max, int digits, bool logarithmic);

// The file stem of a task's settings files: its name when that is one safe path component shared
// with no other task of the project (case ignored) and not of the form "..._Task<digits>"; else the
// name made safe followed by "_Task<id>", so that no two tasks of a project share a file.
QString settingsFileStem(const TInternalTask& task, const std::vector<QString>& otherTaskNames);
// <project folder>/<stem>_<quantity>.ini; raises KXException when the result would not lie in the
// project folder.
QString settingsFileName(const TInternalProject& project, const TInternalTask& task, const QString& quantity);

// The view's own section "LocalProperties_<quantity>".
QString localSection(const QString& quantity);
void writeLocalSettings(IniFile& ini, const QString& quantity, const TLocalDiagramSettings& options);
// False (nothing read) unless the section's "SettingsVersion" is exactly "1.0"; values that are
// missing or not numbers keep the current ones.
bool readLocalSettings(const IniFile& ini, const QString& quantity, TLocalDiagramSettings& options);

} // namespace PseudoSection
