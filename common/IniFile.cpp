/*
 * Loads, edits and writes back a profile-style ini file held in memory. Sections are kept in
 * order, and each holds an ordered list of entries in which comment lines sit among the key/value
 * pairs. The constructor reads the file once, and parse fills _preamble and _sections from it.
 * Readers find sections and keys case-insensitively and take the first match; writers update or
 * append entries and set _modified only on a real change. toBytes joins everything with CR LF line
 * ends in Windows-1252, and updateFile writes those bytes and clears _modified.
 */
#include "common/IniFile.h"

#include "common/AtomicFile.h"
#include "common/Cp1252.h"
#include "common/FloatText.h"
#include "common/KXException.h"

#include <QFile>

namespace {
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Strips CR and LF so that a section, key or value cannot break into extra lines when toBytes
// writes it; "a\r\nb" becomes "ab".
QString oneLine(QString value)
{
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    return value;
}
} // namespace

IniFile::IniFile(QString path)
    : _path(std::move(path))
{
    QFile file(_path);
    // A missing file is not an error: the object starts with no sections and _modified false.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw FileIOException(QStringLiteral("Cannot read file %1: %2").arg(_path, file.errorString()));
    parse(file.readAll());
}

void IniFile::parse(const QByteArray& bytes)
{
    const QString text = Cp1252::decode(bytes);
    Section* current = nullptr;
    qsizetype start = 0;
    // The test is <= so the text after the last line break is still handled; when the text ends
    // with a break, the final pass sees an empty line and skips it.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        const QString line = text.mid(start, end - start).trimmed();
        // A CR LF pair counts as one break, so "a\r\nb" gives the lines "a" and "b" with no empty
        // line between them; a lone CR or a lone LF also ends a line.
        if (end < text.size() && text[end] == QLatin1Char('\r') && end + 1 < text.size() &&
            text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;

        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char(';'))) {
            // Comments stay where they are when the file is written back.
            if (current)
                current->entries.push_back({line, QString(), true});
            else
                _preamble << line;
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // Without a ']' the rest of the line is the name, so "[Main" names "Main"; any text
            // after ']' is dropped.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A repeated header, even in other case, reopens the section already seen, so its keys
            // join the earlier ones.
            current = &sectionFor(name);
            continue;
        }
        if (!current) {
            _preamble << line; // not reachable through the profile API, but kept in the file
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without '=' becomes a key with an empty value.
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        // A later line whose key is already in this section is dropped here, so it is also gone
        // from the file after updateFile.
        bool found = false;
        for (Entry& e : current->entries)
            if (!e.comment && sameName(e.key, key)) {
                found = true; // the first occurrence wins, as the profile API reads it
                break;
            }
        if (!found)
            current->entries.push_back({key, value, false});
    }
    // The freshly read contents match the file, so nothing is pending yet.
    _modified = false;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    for (const Section& s : _sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

IniFile::Section& IniFile::sectionFor(const QString& name)
{
    for (Section& s : _sections)
        if (sameName(s.name, name))
            return s;
    // New sections go after all existing ones. A reference into _sections lasts only until the
    // next new section, because push_back can move the vector; parse takes current again after
    // every header.
    _sections.push_back({name, {}});
    return _sections.back();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.comment && sameName(e.key, key))
                return e.value;
    return defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString text = readString(section, key);
    if (text.isEmpty())
        return defaultValue;
    // Decimal text comes first; "$1F" and "0x1f" are then read as hex, both giving 31; anything
    // else gives the default.
    if (const auto v = tryStrToInt(text))
        return *v;
    if (text.startsWith(QLatin1Char('$')) || text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int v = text.mid(text.startsWith(QLatin1Char('$')) ? 1 : 2).toInt(&ok, 16);
        if (ok)
            return v;
    }
    return defaultValue;
}

double IniFile::readFloat(const QString& section, const QString& key, double defaultValue) const
{
    const QString text = readString(section, key);
    if (text.isEmpty())
        return defaultValue;
    // Only "." syntax parses, so "1,5" gives the default.
    return tryStrToFloat(text).value_or(defaultValue);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Any non-zero integer is true, so "2" and "$10" count as true; "true" is not a number and
    // gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    Section& s = sectionFor(oneLine(section));
    const QString v = oneLine(value);
    for (Entry& e : s.entries)
        if (!e.comment && sameName(e.key, key)) {
            // Writing the value that is already there leaves isModified false.
            if (e.value != v) {
                e.value = v;
                _modified = true;
            }
            return;
        }
    // A new key goes at the end of its section, after any comments that end it.
    s.entries.push_back({oneLine(key), v, false});
    _modified = true;
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeFloat(const QString& section, const QString& key, double value)
{
    writeString(section, key, floatToStr(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.comment && sameName(e.key, key))
                return true;
    return false;
}

QStringList IniFile::readSections() const
{
    QStringList names;
    for (const Section& s : _sections)
        names << s.name;
    return names;
}

QStringList IniFile::readSection(const QString& section) const
{
    QStringList keys;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.comment)
                keys << e.key;
    return keys;
}

void IniFile::eraseSection(const QString& section)
{
    for (auto it = _sections.begin(); it != _sections.end(); ++it)
        if (sameName(it->name, section)) {
            // The section's comment lines go with it.
            _sections.erase(it);
            _modified = true;
            return;
        }
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    for (Section& s : _sections)
        if (sameName(s.name, section))
            for (auto it = s.entries.begin(); it != s.entries.end(); ++it)
                if (!it->comment && sameName(it->key, key)) {
                    // The section stays in place even when this leaves it empty.
                    s.entries.erase(it);
                    _modified = true;
                    return;
                }
}

// Blank lines of the original are not kept, because parse skips them; sections are separated by
// one blank line and none comes before the first, e.g. "[a]\r\nx=1\r\n\r\n[b]\r\n". A comment
// entry writes its whole line, which it stores in key.
QByteArray IniFile::toBytes() const
{
    QString text;
    for (const QString& line : _preamble)
        text += line + QStringLiteral("\r\n");
    bool first = true;
    for (const Section& s : _sections) {
        if (!first)
            text += QStringLiteral("\r\n");
        first = false;
        text += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries)
            text += e.comment ? e.key + QStringLiteral("\r\n")
                              : e.key + QLatin1Char('=') + e.value + QStringLiteral("\r\n");
    }
    // Characters outside Windows-1252 are written as '?'.
    return Cp1252::encode(text);
}

void IniFile::updateFile(FileAccess access)
{
    writeFileAtomically(_path, toBytes(), access);
    // This runs only after writeFileAtomically returns, so a throw leaves isModified true.
    _modified = false;
}
