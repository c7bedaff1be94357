/*
 * Free functions behind the pseudosection view: input checks that raise KXException, the subtitle,
 * statistics of a value list, limit snapping of a TCadAxesRecord, the contour levels and the
 * per-task settings files. setAutoLimits and the two snap functions share snapX and snappedMinY,
 * so the dialog's snapping and the automatic limits follow one set of rules. The LocalProperties
 * section is written and read under one version key, so readLocalSettings loads only what this
 * version stored.
 */
#include "app/pseudosection/PseudoSectionModel.h"

#include "common/FloatText.h"
#include "common/IniFile.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/PathSafety.h"
#include "common/UtilitySoftwareConstants.h"
#include "core/model/IPStatistics.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "plotting/CadDiagramSettings.h"

#include <QRegularExpression>

#include <cmath>

namespace PseudoSection {

QStringList directionItems()
{
    // The first item is empty so a direction box can show no label.
    return {QString(), QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("W"), QStringLiteral("E"),
            QStringLiteral("NW"), QStringLiteral("NE"), QStringLiteral("SW"), QStringLiteral("SE")};
}

double checkedInterval(double value)
{
    // Written as a negated test so NaN, which fails every comparison, is refused along with
    // infinities, 0 and negatives.
    if (!(std::isfinite(value) && value > 0))
        throw KXException(QStringLiteral("Label intervals must be numbers above 0"));
    return value;
}

void checkLimitOrder(char axis, double min, double max)
{
    // The negation also refuses equal limits and any NaN.
    if (!(min < max))
        throw KXException(QStringLiteral("The %1 limits are reversed: \"Min\" must be below \"Max\".").arg(QLatin1Char(axis)));
}

void checkLimitOrder(char axis, const QString& minText, const QString& maxText)
{
    const std::optional<double> min = tryStrToFloat(minText);
    const std::optional<double> max = tryStrToFloat(maxText);
    // The order is checked only when both texts parse; a Min of "abc" passes here.
    if (min && max)
        checkLimitOrder(axis, *min, *max);
}

QString subtitle(int arrayCode)
{
    const QStringList& names = ElectrodeArrayNames();
    // Both bounds are tested so a name list shorter than 18 is never indexed past its end; code 3
    // gives the third name in capitals.
    if (arrayCode >= 1 && arrayCode <= 18 && arrayCode <= names.size())
        return names.at(arrayCode - 1).toUpper() + QStringLiteral(" Pseudosection");
    return QStringLiteral("ARRAYCODE: %1 Pseudosection").arg(arrayCode);
}

void computeStatistics(const std::vector<double>& values, TDiagramData& stats)
{
    // The mean must come first, because Variance is computed around it.
    stats.Mean = MeanAssignMinMax(values, stats.Min, stats.Max);
    stats.Variance = Variance(values, stats.Mean);
    stats.StdDev = std::sqrt(stats.Variance);
    GeometricMeanAndStdDev(values, stats.GeometricMean, stats.GeometricStdDev);
}

namespace {

// The snapping unit D = trunc(S); below 1 (a spacing under 5 cm, or none) there is none.
double snappingUnit(double s)
{
    // For example, S = 100 gives D = 100 and S = 12.5 gives 12, while NaN or 0.4 gives 0.
    return std::isfinite(s) && s >= 1 ? std::trunc(s) : 0.0;
}

// x limits from lo and hi. With a unit: t - r, the minimum a further S lower for a negative rest,
// the maximum S higher for a positive one (t = v truncated, r = t mod D with the sign of t).
// Without one: whole metres around the points.
void snapX(TCadAxesRecord& axes, double lo, double hi, double electrodeSpacingX)
{
    // S is 20 electrode spacings; a non-finite spacing counts as none.
    const double s = std::isfinite(electrodeSpacingX) ? 20.0 * electrodeSpacingX : 0.0;
    const double d = snappingUnit(s);
    // The negated test also catches the NaN that setAutoLimits passes for an empty extent, and
    // reversed limits from snapXLimits.
    if (!(std::isfinite(lo) && std::isfinite(hi) && lo <= hi)) {
        // No points: a box one step wide at 0.
        lo = 0;
        hi = 0;
    }
    double minX = 0, maxX = 0, step = 0;
    if (d >= 1) {
        // With spacing 5 (S = D = 100), lo = -37.5 and hi = 237.2: tl = -37 and rl = -37, so minX
        // = 0 and then -100; th = 237 and rh = 37, so maxX = 200 and then 300; ticks fall every
        // 100.
        const double tl = std::trunc(lo), rl = std::fmod(tl, d);
        minX = tl - rl;
        if (!(lo > 0) && rl < 0)
            minX -= s;
        const double th = std::trunc(hi), rh = std::fmod(th, d);
        maxX = th - rh;
        if (rh > 0)
            maxX += s;
        step = s;
    } else {
        // Whole metres outward. The tick is S when S is above 0 (0.4 for a spacing of 0.02),
        // otherwise 1.
        minX = std::floor(lo);
        maxX = std::ceil(hi);
        step = s > 0 ? s : 1.0;
    }
    // One column of points, or none, would leave a zero span, so one step is added to give the box
    // a width.
    if (!(maxX > minX))
        maxX = minX + step;
    axes.SetMinX(minX);
    axes.SetMaxX(maxX);
    axes.SetTickDistanceX(step);
}

// MinY: v truncated, 1 less when v has a fractional part; never at or above MaxY 0.
double snappedMinY(double v)
{
    if (!std::isfinite(v))
        return -1;
    double m = std::trunc(v);
    if (m != v)
        m -= 1;
    // -12.3 gives -13 and -12 stays -12, while -0.4 and 0 give -1, so MinY always stays below MaxY
    // 0.
    return m < 0 ? m : -1.0;
}

} // namespace

void setAutoLimits(TCadAxesRecord& axes, const TDiagramData& stats, double electrodeSpacingX)
{
    // The default extent (1e300 above -1e300) fails this test, which marks a diagram with no
    // points.
    const bool hasPoints = stats.xMin <= stats.xMax && stats.yMin <= stats.yMax;
    snapX(axes, hasPoints ? stats.xMin : NAN, hasPoints ? stats.xMax : NAN, electrodeSpacingX);
    axes.SetMaxY(0);
    const double minY = snappedMinY(hasPoints ? stats.yMin : 0.0);
    axes.SetMinY(minY);
    const double depth = hasPoints ? -stats.yMin : 0.0;
    // Y ticks are a quarter of the depth, truncated: yMin = -13.7 gives 3, and a depth of 4 or
    // less, or none, gives 1.
    axes.SetTickDistanceY(depth > 4 && std::isfinite(depth) ? std::trunc(depth / 4) : 1.0);
}

void snapXLimits(TCadAxesRecord& axes, double electrodeSpacingX)
{
    // The present limits are re-snapped in place; with spacing 5, a range of -37.5..237.2 becomes
    // -100..300.
    snapX(axes, axes.MinX(), axes.MaxX(), electrodeSpacingX);
}

void snapYLimits(TCadAxesRecord& axes)
{
    axes.SetMaxY(0);
    const double minY = snappedMinY(axes.MinY());
    axes.SetMinY(minY);
    // MinY is at most -1, so the tick distance is at least 0.25; MinY -13 gives 3.25.
    axes.SetTickDistanceY(minY * -0.25);
}

QString nothingToContourNote(int meshTriangles, const TDiagramData& extent)
{
    if (meshTriangles > 0)
        return {};
    // The points are plotted rounded to 5 decimals: x extents closer than that are one column.
    const bool oneColumn = extent.xMin <= extent.xMax && extent.xMax - extent.xMin < 1e-5;
    return oneColumn ? QStringLiteral("Nothing to contour: all focus points of this task stand in one column "
                                      "(as a sounding's do), so they span no area.")
                     : QStringLiteral("Nothing to contour: the focus points of this task lie on one line, so they "
                                      "span no area.");
}

std::array<double, LevelCount> isoLevels(double min, double max, int digits, bool logarithmic)
{
    std::array<double, LevelCount> levels{};
    const auto rs = [digits](double v) { return RoundToSignificant(digits, v); };
    const int last = LevelCount - 1;
    if (!logarithmic) {
        levels[0] = rs(min);
        levels[size_t(last)] = rs(max);
        // Levels between the ends are accumulated from min, while the two ends are set from min
        // and max directly. For example, 0..120 steps by 10: 0, 10, ..., 120 before rounding.
        const double step = (max - min) / last;
        double t = min;
        for (int i = 1; i < last; ++i) {
            t += step;
            levels[size_t(i)] = rs(t);
        }
        return levels;
    }
    // The clamps keep log10 defined for bounds of 0 and below.
    if (min < 0.1)
        min = 0.1;
    if (max < 0.2)
        max = 0.2;
    // The spacing is even in log10: 1..1000 gives the exponents 0, 0.25, ..., 3, which become 1,
    // about 1.78, ..., 1000 after rounding.
    const double a = std::log10(min), b = std::log10(max);
    const double step = (b - a) / last;
    levels[0] = a;
    levels[size_t(last)] = b;
    double t = a;
    for (int i = 1; i < last; ++i) {
        t += step;
        levels[size_t(i)] = t;
    }
    for (double& l : levels)
        l = rs(std::pow(10.0, l));
    return levels;
}

QString settingsFileStem(const TInternalTask& task, const std::vector<QString>& otherTaskNames)
{
    // Generated stems end in _Task<digits>, so names of that form are refused; a kept name can
    // then never equal another task's generated stem.
    static const QRegularExpression keyed(QStringLiteral("_Task[0-9]+$"), QRegularExpression::CaseInsensitiveOption);
    const QString& name = task.name();
    bool shared = false;
    for (const QString& other : otherTaskNames)
        shared = shared || other.compare(name, Qt::CaseInsensitive) == 0;
    if (PathSafety::isSafeComponent(name) && !shared && !keyed.match(name).hasMatch())
        return name;
    // Tasks sharing a name each get their own suffix after the safe form of the name, e.g.
    // ..._Task4 and ..._Task7.
    return PathSafety::toSafeComponent(name) + QStringLiteral("_Task") + QString::number(task.taskid());
}

QString settingsFileName(const TInternalProject& project, const TInternalTask& task, const QString& quantity)
{
    std::vector<QString> others;
    for (const auto& t : project.tasks())
        if (t && t.get() != &task)
            others.push_back(t->name());
    const QString folder = AddTrailingPathDelimiter(project.getPath());
    const QString path = folder + settingsFileStem(task, others) + QStringLiteral("_") + quantity + QStringLiteral(".ini");
    // The check runs after the join, so a stem that leads out of the folder is caught whatever the
    // name held.
    if (!PathSafety::isInsideFolder(path, folder))
        throw KXException(QStringLiteral("The settings file of task %1 would lie outside the project folder.").arg(task.taskid()));
    return path;
}

QString localSection(const QString& quantity)
{
    return QStringLiteral("LocalProperties_") + quantity;
}

void writeLocalSettings(IniFile& ini, const QString& quantity, const TLocalDiagramSettings& options)
{
    const QString section = localSection(quantity);
    ini.writeString(section, QStringLiteral("SettingsVersion"), SettingsVersion);
    ini.writeInteger(section, QStringLiteral("ScalingOption"), options.ValueScalingOption);
    ini.writeInteger(section, QStringLiteral("IPWindowIndex"), options.IPWindowIndex);
    ini.writeInteger(section, QStringLiteral("BoundsOption"), options.BoundsOption);
    ini.writeInteger(section, QStringLiteral("NoOfStdDev"), options.NoOfStdDev);
    ini.writeInteger(section, QStringLiteral("SignificantDigits"), options.SignificantDigits);
    ini.writeBool(section, QStringLiteral("DoSumIP"), options.DoSumIP);
    ini.writeFloat(section, QStringLiteral("UserDefMin"), options.UserDefMin);
    ini.writeFloat(section, QStringLiteral("UserDefMax"), options.UserDefMax);
}

bool readLocalSettings(const IniFile& ini, const QString& quantity, TLocalDiagramSettings& options)
{
    const QString section = localSection(quantity);
    // A missing key reads as 0.0, so a section that was never written is refused like an older
    // one.
    if (ini.readString(section, QStringLiteral("SettingsVersion"), QStringLiteral("0.0")) != SettingsVersion)
        return false;
    TLocalDiagramSettings& o = options;
    o.ValueScalingOption = ini.readInteger(section, QStringLiteral("ScalingOption"), o.ValueScalingOption);
    o.IPWindowIndex = ini.readInteger(section, QStringLiteral("IPWindowIndex"), o.IPWindowIndex);
    o.BoundsOption = ini.readInteger(section, QStringLiteral("BoundsOption"), o.BoundsOption);
    o.NoOfStdDev = ini.readInteger(section, QStringLiteral("NoOfStdDev"), o.NoOfStdDev);
    o.SignificantDigits = ini.readInteger(section, QStringLiteral("SignificantDigits"), o.SignificantDigits);
    o.DoSumIP = ini.readBool(section, QStringLiteral("DoSumIP"), o.DoSumIP);
    o.UserDefMin = ini.readFloat(section, QStringLiteral("UserDefMin"), o.UserDefMin);
    o.UserDefMax = ini.readFloat(section, QStringLiteral("UserDefMax"), o.UserDefMax);
    return true;
}

} // namespace PseudoSection
