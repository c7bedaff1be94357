// The small XML file written beside a project downloaded from the instrument, naming its folder.
#pragma once

#include <QString>

// Writes the file: root "Project" with "Version" 1.0, "ProjectFileDir" (the project folder's name,
// one path component) and "Instrument" with its type and serial number. Written atomically; the
// folder of fileName is made when missing. Raises KXException for a folder name that is not one
// path component and FileIOException when the file cannot be written.
void writeProjectInfoFile(const QString& folderName, const QString& fileName, const QString& serialNumber);

struct TProjectFileDirResult {
    enum Status { Ok, Missing, Malformed };
    Status status = Missing;
    // The first "ProjectFileDir" child's text, trimmed of blanks and control characters; empty
    // when the root has no such child.
    QString value;
    // For Malformed: what was wrong, for the log.
    QString reason;
};

// Reads the first "ProjectFileDir" of a downloaded project file. Missing file: Missing; a file that
// is not well-formed XML or whose root is not "Project": Malformed. Nothing is reported here.
TProjectFileDirResult readProjectFileDirValue(const QString& path);
