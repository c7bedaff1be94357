// KX_HOME pointed at a folder while the object lives (every folder of the program lies below it),
// then set back to what it was.
#pragma once

#include <QByteArray>
#include <QString>

class KxHomeScope {
public:
    explicit KxHomeScope(const QString& home);
    ~KxHomeScope();
    KxHomeScope(const KxHomeScope&) = delete;
    KxHomeScope& operator=(const KxHomeScope&) = delete;

private:
    QByteArray _old;
    bool _had;
};
