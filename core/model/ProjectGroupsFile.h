// The project-group list file "projects.qevaproj": its XML form as plain records, read and written.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// One "Project" element; attributes in file order.
struct TProjectListEntry {
    QString name;
    QString filePath;   // stored project: the file name; linked: the database's full path
    QString workDir;    // the project's parent folder
    QString folderName; // the project's folder (taken from "name" when the element has none)
    QString isLinked;   // the attribute texts as written ("true" / "false")
    QString hasRawData;
};

// One "Projectgroup" element.
struct TProjectGroupListEntry {
    QString groupname;
    QString path;
    std::vector<TProjectListEntry> projects;
};

inline const QString ProjectListFileName = QStringLiteral("projects.qevaproj");
inline const QString ProjectListExtension = QStringLiteral(".qevaproj");

// The whole file: "<?xml version="1.0"?>", root "Projectgroups", one "Projectgroup" per group with
// "groupname" and "path", one empty "Project" per project with name, filePath, workDir,
// folderName, isLinked and hasRawData, two-space indentation, CR LF line ends.
QByteArray writeProjectGroupsXml(const std::vector<TProjectGroupListEntry>& groups);

struct TProjectGroupsXml {
    enum Status { Ok, WrongRoot, NotWellFormed };
    Status status = Ok;
    QString reason; // for NotWellFormed: the parser's line and message
    std::vector<TProjectGroupListEntry> groups;
};

// Reads the document: elements other than "Projectgroup" under the root and other than "Project"
// under a group are skipped with everything inside them.
TProjectGroupsXml parseProjectGroupsXml(const QByteArray& content);

// "true"/"false" in any letter case, or a whole number (0 is false); nullopt for anything else.
std::optional<bool> listFileBoolean(const QString& text);
