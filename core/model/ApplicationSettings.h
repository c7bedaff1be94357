// Where the user keeps project data (the storage choice) and the data folders, kept in "appsettings.ini".
#pragma once

#include <QString>

class TApplicationSettins {
public:
    TApplicationSettins();

    // Storage 0 (personal documents), other path empty. The four folders are left to the owner.
    void setDefaults();
    // Reads "appsettings.ini" from ApplicationPersonalFileDir; False when the file is missing or its
    // root is not "ApplicationSettings" (then with a message). A document that is not well-formed
    // XML raises KXException, a "StorageOption" that is not an integer ConvertException.
    bool readSettingsFile();
    // Writes "appsettings.ini" atomically (missing folders are made). Raises FileIOException when
    // the file cannot be written; the old file is then kept as it was.
    bool saveSettings();

    // The four folders from the personal and the shared documents folder (see the fields).
    void assignFolders(const QString& personalDocuments, const QString& sharedDocuments);

    int Storage() const { return _storage; }
    void setStorage(int value) { _storage = value; }
    const QString& StorageOtherPath() const { return _storageOtherPath; }
    void setStorageOtherPath(const QString& value) { _storageOtherPath = value; }
    // The folder that holds the project-group list and the instrument list, below which new
    // project groups are made; empty for an unknown choice and for choice 2 without an absolute
    // folder (a list at the file-system root or in the working folder is never wanted).
    QString StorageCurrentPath() const;
    // The full path of "appsettings.ini".
    QString settingsFilePath() const;

    QString ProjectsPersonalFileDir;    // personal documents + "BrontavaneKX/KXprojects/"
    QString ProjectsAllUsersDir;        // shared documents + "BrontavaneKX/KXprojects/"
    QString ApplicationPersonalFileDir; // personal documents + "BrontavaneKX/": "appsettings.ini" lives here
    QString ApplicationAllUsersFileDir; // shared documents + "BrontavaneKX/"

private:
    int _storage = 0;
    QString _storageOtherPath;
};

inline const QString AppSettingsFileName = QStringLiteral("appsettings.ini");
