/*
 * Turns a task's GPS position into the web map page address, and explains in readable text why a
 * position cannot be shown; mapPageAddress runs the same check and gives an invalid address for a
 * rejected position.
 */
#include "app/map/MapPageAddress.h"

#include "common/FloatText.h"

#include <cmath>

namespace {

QString rangeProblem(const char* what, double value, double limit)
{
    const QString name = QString::fromLatin1(what);
    // This is checked before the range because comparisons with NaN are false, so a NaN would pass
    // the bounds test.
    if (!std::isfinite(value))
        return QStringLiteral("The %1 of the task's position is not a number.").arg(name);
    if (value < -limit || value > limit)
        return QStringLiteral("The %1 of the task's position, %2, is not between %3 and %4 degrees.")
            .arg(name, floatToStr(value), floatToStr(-limit), floatToStr(limit));
    return {};
}

} // namespace

QString mapPositionProblem(double latitude, double longitude)
{
    // Latitude is checked first and only one problem is reported: latitude 95 with longitude 200
    // reports only the latitude.
    QString problem = rangeProblem("latitude", latitude, 90);
    if (problem.isEmpty())
        problem = rangeProblem("longitude", longitude, 180);
    return problem;
}

QUrl mapPageAddress(double latitude, double longitude)
{
    if (!mapPositionProblem(latitude, longitude).isEmpty())
        return {};
    // floatToStr writes "." and never a locale's separator; the comma between the two numbers is
    // the one the service expects.
    const QString address = QStringLiteral("https://") + QLatin1String(MapPageHost) +
                            QStringLiteral("/maps?f=q&geocode=&q=@") + floatToStr(latitude) + QLatin1Char(',') +
                            floatToStr(longitude) + QStringLiteral("&output=embed");
    return QUrl(address, QUrl::StrictMode);
}
