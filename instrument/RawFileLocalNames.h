// The name a raw-data file of the instrument gets in the flat raw-data folder on the PC.
#pragma once

#include "common/PathSafety.h"

#include <QString>

// The name on the PC is a function of the instrument's name alone: the same name gives the same
// name on the PC in every download, whatever else the instrument lists, so that a file already on
// the PC is always the one of that name. Two different names never give the same one: a byte that
// is no UTF-8, a control character, "\" or "/" becomes "%" and two upper-case hex digits per byte,
// and a "%" that would read as such an escape is itself written "%25". A name that needs none of
// this keeps it as it is, which is what nearly every name of an instrument does.
namespace RawFileLocalNames {

constexpr qsizetype MaxNameBytes = PathSafety::MaxNameBytes;

// The name on the PC of remoteName (as read from a listing: bytes that are no UTF-8 held as
// stand-ins); empty when it cannot be kept one to one within MaxNameBytes.
QString localName(const QString& remoteName);

} // namespace RawFileLocalNames
