#include "instrument/RawFileLocalNames.h"

#include "common/PathSafety.h"
#include "instrument/SftpWire.h"

#include <QSet>
#include <algorithm>

namespace {

// Drops the last character of text, both halves of a surrogate pair.
void chopCharacter(QString& text)
{
    const qsizetype n = text.size();
    text.chop(n >= 2 && text[n - 1].isLowSurrogate() && text[n - 2].isHighSurrogate() ? 2 : 1);
}

// stem + tag + extension within MaxNameBytes: the stem is cut first, then the extension, never
// the tag that makes the name one of its own.
QString numberedName(const QString& plain, int number)
{
    const qsizetype dot = plain.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? plain.left(dot) : plain;
    QString extension = dot > 0 ? plain.mid(dot) : QString();
    const QString tag = QStringLiteral("~%1").arg(number);
    const auto bytes = [&] { return (stem + tag + extension).toUtf8().size(); };
    while (bytes() > RawFileLocalNames::MaxNameBytes)
        chopCharacter(stem.isEmpty() ? extension : stem);
    return stem + tag + extension;
}

} // namespace

QString RawFileLocalNames::plainLocalName(const QString& remoteName)
{
    return PathSafety::toSafeComponent(sftpwire::replaceStandIns(remoteName, QLatin1Char('_')));
}

RawFileLocalNames::RawFileLocalNames(const QStringList& remoteNames)
{
    QStringList distinct;
    QHash<QString, QString> plainOf;
    QSet<QString> asked; // every plain name of the download: none of them is given to another file
    for (const QString& name : remoteNames) {
        if (plainOf.contains(name))
            continue;
        const QString plain = plainLocalName(name);
        plainOf.insert(name, plain);
        asked.insert(plain);
        distinct.append(name);
    }
    // A name that needs no change is its own file's before any other's.
    QHash<QString, QString> holderOf; // plain name -> the instrument's name that has it
    for (const QString& name : std::as_const(distinct))
        if (plainOf.value(name) == name)
            holderOf.insert(name, name);
    std::sort(distinct.begin(), distinct.end());
    QSet<QString> given = asked;
    QHash<QString, int> nextNumber; // per plain name: the number to try next
    for (const QString& name : std::as_const(distinct)) {
        const QString plain = plainOf.value(name);
        const auto holder = holderOf.constFind(plain);
        if (holder == holderOf.constEnd()) {
            holderOf.insert(plain, name);
            _names.insert(name, {plain, {}});
            continue;
        }
        if (*holder == name) {
            _names.insert(name, {plain, {}});
            continue;
        }
        int& number = nextNumber[plain];
        number = std::max(number, 2);
        QString local = numberedName(plain, number);
        while (given.contains(local))
            local = numberedName(plain, ++number);
        given.insert(local);
        _names.insert(name, {local, *holder});
    }
}

QString RawFileLocalNames::localName(const QString& remoteName) const
{
    const auto it = _names.constFind(remoteName);
    return it != _names.constEnd() ? it->name : plainLocalName(remoteName);
}

QString RawFileLocalNames::plainNameHolder(const QString& remoteName) const
{
    const auto it = _names.constFind(remoteName);
    return it != _names.constEnd() ? it->plainNameHolder : QString();
}
