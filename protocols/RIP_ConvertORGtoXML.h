// The older system's ORG protocol files converted into protocol XML files (or a pseudo-point table).
#pragma once

#include "protocols/LogLines.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Output array code (Res2dinv numbering) by the old system's array code 0..15.
int OutputArrayCode(int oldCode);

// The note the window shows every time it opens, one line per entry.
QStringList OrgConversionNote();

struct TOrgConversionOptions {
    bool xmlFormat = true;          // off: the text table of pseudo points
    bool readLineComments = false;  // comments at the end of one- to four-channel lines
};

// What one run produced, besides the file and the message boxes.
struct TOrgConversionLog {
    LogLines output; // the visible conversion log
    LogLines input;  // the echo of the input (path, header, data lines, address-file log, range errors)
    int measurements = 0;
    int errors = 0;
};

// Converts `orgPath` into `outputPath` (written atomically; nothing is written when the run fails).
// Messages go through the prompter. False when the run stopped before writing.
bool ConvertOrgFileToProtocol(const QString& orgPath, const QString& outputPath, const TOrgConversionOptions& options,
                              TOrgConversionLog& log);

// True when the two paths name the same file (also through links or "./").
bool SameFile(const QString& a, const QString& b);
