// The median depth as it is printed: every digit of the general float text the protocol files and
// their text output carry, for remote-pole arrays whose search passes through the constants' last bit.
#include "common/FloatText.h"
#include "protocols/RIP_PseudoPoint.h"

#include <QString>
#include <gtest/gtest.h>

TEST(FocusDepthDigits, PolePoleDepthsKeepEveryPrintedDigit)
{
    struct Case {
        int P1;            // C1 at electrode 1, C2 and P2 remote
        const char* depth; // 17 significant digits
        const char* text;  // the general float text
    };
    const Case cases[] = {
        {2, "0.86488033858409752", "0.864880338584098"},
        {4, "2.594370505919628", "2.59437050591963"},
        {6, "4.323860673255159", "4.32386067325516"},
        {10, "7.7828410079262182", "7.78284100792622"},
        {11, "8.6475860915939862", "8.64758609159399"},
        // Spacings whose search never meets the last bit: the same either way.
        {3, "1.7296254222518623", "1.72962542225186"},
    };
    for (const Case& c : cases) {
        double x = 0, depth = 0, misfit = 0;
        ComputePseudoPoint(1, 0, c.P1, 0, x, depth, misfit);
        EXPECT_EQ(QString::number(depth, 'g', 17).toStdString(), c.depth) << "P1 = " << c.P1;
        EXPECT_EQ(floatToStr(depth).toStdString(), c.text) << "P1 = " << c.P1;
    }
}
