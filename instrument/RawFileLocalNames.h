// The names the raw-data files of one download get in the flat raw-data folder on the PC.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

// Two different names on the instrument can ask for the same name on the PC: a byte that is no
// UTF-8 and a character no file name on the PC may hold both become "_". Each different name of
// the instrument gets a name of its own here; a name the instrument lists more than once (the same
// name in several folders) still has one name on the PC, which the caller deals with.
//
// Who keeps the plain name does not depend on the listing order, so that a later download of the
// same files gives them the same names and finds those already on the PC: a name that needs no
// change keeps it, then the others in the order of their names. The others get "~2", "~3", ...
// before their extension, never a name another file of the download asks for.
class RawFileLocalNames {
public:
    // Every name of the download, in any order, repeats allowed. onName is called for each name
    // looked at, so that the caller's window keeps answering through a long list.
    explicit RawFileLocalNames(const QStringList& remoteNames, const std::function<void()>& onName = {});

    // The name on the PC of a name given to the constructor.
    QString localName(const QString& remoteName) const;
    // The name of the instrument's file that has the plain name remoteName would have had on the
    // PC; empty when remoteName has it itself.
    QString plainNameHolder(const QString& remoteName) const;

    // The name on the PC of one name from the instrument taken alone: bytes that are no UTF-8 and
    // characters a file name may not hold become "_".
    static QString plainLocalName(const QString& remoteName);

    // The longest file name (in bytes) the PC's file systems take.
    static constexpr qsizetype MaxNameBytes = 255;

private:
    struct LocalName {
        QString name;
        QString plainNameHolder;
    };
    QHash<QString, LocalName> _names;
};
