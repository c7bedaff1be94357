// The converters' log kept as one text: lines come back as they went in, whatever they hold.
#include "protocols/LogLines.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(LogLines, GivesBackEveryLineAsItWentIn)
{
    LogLines log;
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(log.text(), QString());

    const QStringList lines = {QStringLiteral("/home/ø/run.org"), QString(), QStringLiteral("a name\nwith a line feed"),
                               QStringLiteral("1 2 3 4")};
    log << lines[0] << lines[1] << lines[2];
    char* at = log.asciiLineRoom(7);
    std::memcpy(at, "1 2 3 4", 7);
    log.endAsciiLine(at + 7);

    EXPECT_EQ(log.size(), 4);
    EXPECT_EQ(log.lines(), lines);
    EXPECT_EQ(log.at(2), lines[2]);
    EXPECT_EQ(log.at(4), QString());
    // The memo shows the lines joined by line feeds.
    EXPECT_EQ(log.text(), lines.join(QLatin1Char('\n')));

    // A copy is a log of its own.
    LogLines copy = log;
    copy << QStringLiteral("more");
    EXPECT_EQ(log.size(), 4);
    EXPECT_EQ(copy.lines().last(), QStringLiteral("more"));
}
