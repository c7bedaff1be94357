#include "tests/support/KxHomeScope.h"

#include <QtGlobal>

KxHomeScope::KxHomeScope(const QString& home) : _old(qgetenv("KX_HOME")), _had(qEnvironmentVariableIsSet("KX_HOME"))
{
    qputenv("KX_HOME", home.toUtf8());
}

KxHomeScope::~KxHomeScope()
{
    if (_had)
        qputenv("KX_HOME", _old);
    else
        qunsetenv("KX_HOME");
}
