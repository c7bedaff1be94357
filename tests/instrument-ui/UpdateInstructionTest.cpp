// The update window's instruction text: one line per line, none starting with a blank.
#include "instrument/ui/KX_UpdateBrontavane.h"

#include <QLabel>
#include <gtest/gtest.h>

TEST(UpdateInstruction, EveryLineStartsWithItsTextAndBlankLinesStayBetweenParagraphs)
{
    TfrmUpdateBrontavane window;
    const QStringList lines = window.lblUpdateInstruction->text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 13);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        EXPECT_FALSE(lines[i].contains(QLatin1Char('\r')));
        // Paragraphs are separated by one empty line; no line starts with a blank.
        EXPECT_EQ(lines[i].isEmpty(), i % 2 == 1);
        EXPECT_FALSE(!lines[i].isEmpty() && lines[i].front().isSpace());
    }
}
