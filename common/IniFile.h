// An ini file in the Windows profile format: case-insensitive sections and keys, order kept,
// unknown keys and comments kept, 8-bit (Windows-1252) text with CR LF line ends.
#pragma once

#include "common/AtomicFile.h"

#include <QString>
#include <QStringList>
#include <vector>

class IniFile {
public:
    // Reads `path` when it exists; a missing file gives an empty ini. Raises FileIOException when
    // the file exists but cannot be read.
    explicit IniFile(QString path);

    const QString& fileName() const { return _path; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    double readFloat(const QString& section, const QString& key, double defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Values lose CR and LF (a value is one line of the file).
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeFloat(const QString& section, const QString& key, double value);
    void writeBool(const QString& section, const QString& key, bool value);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList readSections() const;
    QStringList readSection(const QString& section) const; // the keys, in file order
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

    bool isModified() const { return _modified; }
    // Writes the file atomically (missing folders are created). Raises FileIOException on failure.
    void updateFile(FileAccess access = FileAccess::AsBefore);
    // The file's text as updateFile writes it.
    QByteArray toBytes() const;

private:
    struct Entry {
        QString key; // the whole line of a comment
        QString value;
        bool comment = false;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    const Section* findSection(const QString& name) const;
    Section& sectionFor(const QString& name);
    void parse(const QByteArray& bytes);

    QString _path;
    QStringList _preamble; // lines before the first section, written back unchanged
    std::vector<Section> _sections;
    bool _modified = false;
};
