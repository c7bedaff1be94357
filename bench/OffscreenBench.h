// What the widget benchmarks set before measuring: the offscreen platform unless another is chosen,
// and the fixed number format and font the program and its tests use.
#pragma once

#include <QApplication>
#include <QFont>
#include <QLocale>

#include <clocale>

namespace kxbench {

// Before the QApplication is made.
inline void useOffscreenPlatformUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// After the QApplication is made.
inline void useFixedFormatsAndFont()
{
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
}

} // namespace kxbench
