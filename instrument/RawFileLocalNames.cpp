#include "instrument/RawFileLocalNames.h"

#include "common/PathSafety.h"
#include "instrument/link/SftpWire.h"

#include <QSet>
#include <algorithm>

namespace {

// The name needs no change on the PC (what nearly every name of an instrument is).
bool isPlainAsItIs(const QString& name)
{
    return PathSafety::isSafeComponent(name) && !sftpwire::hasStandInBytes(name);
}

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
    if (isPlainAsItIs(remoteName))
        return remoteName;
    return PathSafety::toSafeComponent(sftpwire::replaceStandIns(remoteName, QLatin1Char('_')));
}

RawFileLocalNames::RawFileLocalNames(const QStringList& remoteNames, const std::function<void()>& onName)
{
    const auto lookedAt = [&] {
        if (onName)
            onName();
    };
    // Only the names that need a change can meet another: without any, every name is its own.
    QStringList changed;
    QSet<QString> seen;
    for (const QString& name : remoteNames) {
        lookedAt();
        if (!isPlainAsItIs(name) && !seen.contains(name)) {
            seen.insert(name);
            changed.append(name);
        }
    }
    if (changed.isEmpty())
        return;
    std::sort(changed.begin(), changed.end());
    // A name that needs no change is its own file's before any other's; no numbered name is one
    // that a changed name asks for.
    QHash<QString, QString> holderOf; // name on the PC -> the instrument's name that has it
    for (const QString& name : remoteNames) {
        lookedAt();
        if (isPlainAsItIs(name))
            holderOf.insert(name, name);
    }
    QStringList plains;
    QSet<QString> asked;
    for (const QString& name : std::as_const(changed)) {
        plains.append(plainLocalName(name));
        asked.insert(plains.last());
    }
    QHash<QString, int> nextNumber; // per plain name: the number to try next
    for (qsizetype i = 0; i < changed.size(); ++i) {
        const QString& name = changed[i];
        const QString& plain = plains[i];
        const auto holder = holderOf.constFind(plain);
        if (holder == holderOf.constEnd()) {
            holderOf.insert(plain, name);
            _names.insert(name, {plain, {}});
            continue;
        }
        const QString plainHolder = *holder;
        int& number = nextNumber[plain];
        number = std::max(number, 2);
        QString local = numberedName(plain, number);
        while (holderOf.contains(local) || asked.contains(local))
            local = numberedName(plain, ++number);
        holderOf.insert(local, name);
        _names.insert(name, {local, plainHolder});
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
