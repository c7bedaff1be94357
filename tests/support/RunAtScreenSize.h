// Runs tests of this test program again in a child process whose offscreen screen has a given size.
#pragma once

#include <QSize>
#include <QString>

struct ChildTestRun {
    int exitCode = -1;
    QString output;
};

// The child's screen is `screen` wide and high; the child sets KX_TEST_SCREEN_SIZE ("1366x768")
// so that its tests can check they got that screen (screenSizeAsAsked).
ChildTestRun runTestsAtScreenSize(const QSize& screen, const QString& gtestFilter);

// In a child of runTestsAtScreenSize: true when the primary screen has the size it asked for.
// Outside of one: true.
bool screenSizeAsAsked(QString& seen);
