// The demo of `./run.sh --demo`, made by the real generator, as the home the main window reads.
#pragma once

#include "tests/app/DemoGenerator.h"
#include "tests/app/MainWindowSupport.h"

#include <gtest/gtest.h>

#include <QString>

// Makes the demo in `home`'s folder "demo" and points KX_HOME at it, as `./run.sh --demo` does: a
// main window opened afterwards shows the demo, and `home` puts KX_HOME back when it goes. Called
// through ASSERT_NO_FATAL_FAILURE, as a generator that fails ends the test.
inline void makeDemoHome(const KxHome& home)
{
    const QString demo = home.path() + QStringLiteral("/demo");
    QString output;
    ASSERT_EQ(runDemoGenerator({demo}, &output), 0) << output.toStdString();
    qputenv("KX_HOME", demo.toUtf8());
}
