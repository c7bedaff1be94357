// The web map page address of a GPS position, and the check that a position can be shown at all.
#pragma once

#include <QString>
#include <QUrl>

// The map service's host. The page is always asked for over HTTPS: the survey's position is not
// sent in clear, and no one on the way can replace the page the embedded browser runs.
inline constexpr char MapPageHost[] = "maps.google.com";

// Why a position cannot be shown on the map (not a number, latitude outside -90..90, longitude
// outside -180..180); empty when it can.
QString mapPositionProblem(double latitude, double longitude);

// The page centred on the position: "/maps?f=q&geocode=&q=@<latitude>,<longitude>&output=embed",
// both numbers in the general float form with "." whatever the user's locale. Only for a position
// without problem (an invalid QUrl otherwise).
QUrl mapPageAddress(double latitude, double longitude);
