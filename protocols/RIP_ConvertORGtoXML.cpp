/*
 * Runs the ORG-to-protocol conversion and holds the small helpers it and its window use.
 * ConvertOrgFileToProtocol refuses an output that is the input file, resets the log and points the
 * shared AddressFileFolder at the ORG file's folder. It then lets OrgConverter run over the whole
 * text and commit only after a complete run. The counters the converter leaves behind fill the
 * summary lines and decide which message boxes follow; one run can show several.
 */
#include "protocols/RIP_ConvertORGtoXML.h"

#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "protocols/LegacyText.h"
#include "protocols/OrgConverter.h"
#include "protocols/RIP_ConvertADRtoXML.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <sys/stat.h>

int OutputArrayCode(int oldCode)
{
    // Indexed by old code: 5 maps to 3 and 10 to 7; the zero entries are old codes without an
    // output code.
    static constexpr std::array<int, 16> codes = {0, 1, 0, 0, 2, 3, 6, 0, 0, 0, 7, 11, 0, 0, 0, 15};
    // Codes beyond the table (the older system also used 255) have no output code.
    if (oldCode < 0 || oldCode >= static_cast<int>(codes.size()))
        return 0;
    return codes[static_cast<size_t>(oldCode)];
}

QStringList OrgConversionNote()
{
    return {QStringLiteral("NOTE:"),
            QStringLiteral("This conversion routine can be used for single channel or four channel ORG"),
            QStringLiteral("protocol files. It assumes the same number of channels on each input line. "),
            QStringLiteral("If all channels are not used the remaining electrode numbers must be "),
            QStringLiteral("entered as zero."),
            QStringLiteral("In order to make use of the multi-channel capability measurements using the"),
            QStringLiteral("same transmitter electrode pair should follow immediately after each other."),
            QStringLiteral("Given that the measurements are written in the right order a single channel"),
            QStringLiteral("ORG file will thus convert into a multi-channel XML protocol file.")};
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    // stat follows links, so equal device and inode catch symbolic and hard links alike.
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // When either stat fails, as for an output that does not exist yet, only the absolute paths
    // are compared, without resolving links.
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

bool ConvertOrgFileToProtocol(const QString& orgPath, const QString& outputPath, const TOrgConversionOptions& options,
                              TOrgConversionLog& log)
{
    // Checked before any state changes, so a refused run leaves the log and AddressFileFolder as
    // they were.
    if (SameFile(orgPath, outputPath)) {
        prompter().showMessage(QStringLiteral("ERROR: Output protocol name cannot be same as input protocol name!"));
        return false;
    }
    log = TOrgConversionLog{};
    log.input << orgPath;
    log.output << outputPath;
    // The address-file reader looks in this shared folder, so it is set before the converter runs.
    AddressFileFolder = AddTrailingPathDelimiter(QFileInfo(orgPath).absolutePath());
    OrgConverter converter(orgPath, outputPath, options, log);
    try {
        // A false run returns before commit, so no file is written; commit is what writes the
        // output.
        if (!converter.run(readLegacyTextFile(orgPath)))
            return false;
        converter.commit();
    } catch (const KXException& e) {
        // Nothing was written: the file is made only from a complete run.
        prompter().showMessage(e.message(), MessageKind::Error);
        return false;
    }
    log.output << QStringLiteral("No of measurements in created protocol file = ") + IntToText(log.measurements)
               << QStringLiteral("No of errors detected in protocol file = ") + IntToText(log.errors);
    if (converter.invalidElectrodes)
        prompter().showMessage(QStringLiteral("ERROR: One or more invalid electrode number(s) were detected!\n"
                                              "Invalid electrode numbers were excluded from the XML-format protocol."));
    // Duplicate use is told even when invalid numbers were found too: each box names what was left out.
    if (converter.duplicateUses > 0)
        prompter().showMessage(QStringLiteral("ERROR: One or more cases of duplicate use electrodes were detected!\n"
                                              "Invalid electrode combinations were excluded from the XML-format protocol."));
    // Each check stands alone, so one run can show several boxes; none of them changes the true
    // result.
    if (converter.measuresLeftOut > 0)
        prompter().showMessage(QStringLiteral("WARNING: %1 transmitter pair(s) had no valid receiver!\n"
                                              "Transmitter pairs without receivers were excluded from the XML-format protocol.")
                                   .arg(converter.measuresLeftOut));
    if (converter.addressFileMissing)
        prompter().showMessage(QStringLiteral("WARNING: Associated address file not found, cannot check that electrode "
                                              "numbers are within range. Check for errors!"));
    return true;
}
