/*
 * Serves the instrument-link interface from a local folder of XML files. `list` rescans the folder
 * on every call and builds summary records by plain text search. The two update methods store that
 * result in `_spreads` or `_protocols`, and the record getters index into what the last update
 * stored. Transfers copy files between the folder and local paths. Each transfer first runs
 * `reportPercents` and then throws for names in `failing`. Listing, transfer, delete and summary
 * calls each append a line to `calls`, in call order.
 */
#include "tests/protocols/FakeProtocolInstrument.h"

#include "common/KXException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

std::vector<TKXData> FakeProtocolInstrument::list(bool spreads)
{
    std::vector<TKXData> out;
    // Hidden files are included and names are sorted, so the order of the records is stable from
    // run to run.
    const QStringList names = QDir(_folder).entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        // A file that cannot be opened reads as empty text, so it has neither flag and falls out
        // of both lists.
        const QByteArray text = [&] {
            QFile f(QDir(_folder).filePath(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        TKXData s;
        s.Filename = name;
        s.isSpread = text.contains("<Spread>");
        s.isProtocol = text.contains("<Protocol>");
        // Only the first opening tag counts, and it must be written exactly as `<Name>`: for
        // example `<Name> demo </Name>` gives "demo", but `<Name x="1">` gives an empty string.
        const auto element = [&](const char* tag) {
            const QByteArray open = QByteArray("<") + tag + ">";
            const qsizetype a = text.indexOf(open);
            const qsizetype b = text.indexOf(QByteArray("</") + tag + ">", a);
            return a < 0 || b < 0 ? QString() : QString::fromUtf8(text.mid(a + open.size(), b - a - open.size())).trimmed();
        };
        s.Name = element("Name");
        s.Description = element("Description");
        s.usedSpreads = element("SpreadFile");
        // However many `SpreadFile` elements a file holds, the count is 0 or 1, because only the
        // first is read.
        s.numberOfUsedSpreads = s.usedSpreads.isEmpty() ? 0 : 1;
        // A file holding both `<Spread>` and `<Protocol>` shows up in both lists.
        if ((spreads && s.isSpread) || (!spreads && s.isProtocol))
            out.push_back(s);
    }
    return out;
}

int FakeProtocolInstrument::updateSpreadList()
{
    calls << QStringLiteral("list spreads");
    _spreads = list(true);
    return static_cast<int>(_spreads.size());
}

TKXData FakeProtocolInstrument::spreadListRecord(int index)
{
    // `at` throws `std::out_of_range` for an index outside the last listing, including any index
    // before the first update.
    return _spreads.at(static_cast<size_t>(index));
}

int FakeProtocolInstrument::updateProtocolList()
{
    calls << QStringLiteral("list protocols");
    _protocols = list(false);
    return static_cast<int>(_protocols.size());
}

TKXData FakeProtocolInstrument::protocolListRecord(int index)
{
    return _protocols.at(static_cast<size_t>(index));
}

void FakeProtocolInstrument::reportPercents()
{
    // Each percent goes to `percentDone` and is then followed by `afterPercent`; an empty
    // `percents` reports nothing.
    for (const int percent : percents) {
        if (percentDone)
            percentDone(percent);
        if (afterPercent)
            afterPercent();
    }
}

bool FakeProtocolInstrument::getProtocolFileByName(const QString& remoteName, const QString& localPath)
{
    calls << QStringLiteral("get ") + remoteName + QStringLiteral(" -> ") + localPath;
    // Progress is reported before the failure check, so a failing transfer still reports every
    // percent.
    reportPercents();
    if (failing.contains(remoteName))
        throw KXException(QStringLiteral("Error"));
    // `QFile::copy` returns false when the local target already exists or the remote file is
    // missing.
    return QFile::copy(QDir(_folder).filePath(remoteName), localPath);
}

bool FakeProtocolInstrument::putProtocolFileByName(const QString& localPath, bool allowOverwrite)
{
    const QString name = QFileInfo(localPath).fileName();
    calls << QStringLiteral("put %1 overwrite %2").arg(name).arg(allowOverwrite ? 1 : 0);
    reportPercents();
    // On a put, the failure is matched on the local file's bare name, not on its path.
    if (failing.contains(name))
        throw KXException(QStringLiteral("File exists or could not open file ") + name);
    const QString target = QDir(_folder).filePath(name);
    // `QFile::copy` will not replace an existing file. Without overwrite the put returns false and
    // leaves the target alone; with overwrite the target is removed first.
    if (QFileInfo::exists(target)) {
        if (!allowOverwrite)
            return false;
        QFile::remove(target);
    }
    return QFile::copy(localPath, target);
}

bool FakeProtocolInstrument::deleteProtocolFileByName(const QString& remoteName)
{
    calls << QStringLiteral("delete protocol ") + remoteName;
    return QFile::remove(QDir(_folder).filePath(remoteName));
}

bool FakeProtocolInstrument::deleteSpreadFileByName(const QString& remoteName)
{
    calls << QStringLiteral("delete spread ") + remoteName;
    return QFile::remove(QDir(_folder).filePath(remoteName));
}

TKXData FakeProtocolInstrument::updateXMLForFile(const QString& remoteName)
{
    calls << QStringLiteral("summary ") + remoteName;
    // This rescans the folder instead of reading the cached lists, and spreads are searched first.
    // An unknown name gives a default-constructed record.
    for (const TKXData& s : list(true))
        if (s.Filename == remoteName)
            return s;
    for (const TKXData& s : list(false))
        if (s.Filename == remoteName)
            return s;
    return {};
}
