// The manager's own reading of spread and protocol files on the PC, and the text of an analysis.
#pragma once

#include "instrument/KXXML.h"

#include <QString>
#include <QStringList>


// Reads the name, description and used spreads of a spread or protocol file on the PC. Only the
// top of the file is read (those elements come first), so a fault further down is not seen here.
// A missing file is logged with code 4, anything else unusable with code 5 ("Malformed xmlfile: ").
bool readSpreadProtocolXml(const QString& path, TKXData& summary);

// The lines of a file's analysis: a spread's cables and addresses, a protocol's electrode ranges.
QStringList FileAnalysisLines(const TKXData& summary);
