// Raising an own window and cropping a picture to its content.
#include "core/ui/MM_CommonUi.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

class ConverterWindow : public QDialog {
    Q_OBJECT
};

TEST(CommonUi, BringProcessWindowToFrontFindsOnlyAShowingWindowOfThatClass)
{
    EXPECT_FALSE(BringProcessWindowToFront(QStringLiteral("ConverterWindow")));
    ConverterWindow window;
    EXPECT_FALSE(BringProcessWindowToFront(QStringLiteral("ConverterWindow"))); // not showing
    window.show();
    window.showMinimized();
    EXPECT_TRUE(BringProcessWindowToFront(QStringLiteral("ConverterWindow")));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(BringProcessWindowToFront(QStringLiteral("QDialog")));
    EXPECT_FALSE(BringProcessWindowToFront(QStringLiteral("OtherWindow")));
}

QImage whiteImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFFFFFFFFu);
    return image;
}

TEST(CommonUi, CropToContentKeepsTheSmallestRectangleOfNonWhitePixels)
{
    struct Case {
        std::vector<QPoint> marks;
        QRect expected;
    };
    const Case cases[] = {
        {{{5, 3}}, QRect(5, 3, 1, 1)},
        {{{0, 0}, {19, 9}}, QRect(0, 0, 20, 10)},
        {{{10, 2}, {3, 4}, {12, 4}, {7, 8}}, QRect(3, 2, 10, 7)},
        {{{15, 1}, {16, 1}, {2, 1}}, QRect(2, 1, 15, 1)}, // a later pixel left of the first widens the left bound
    };
    for (const Case& c : cases) {
        QImage image = whiteImage(20, 10);
        for (const QPoint& p : c.marks)
            image.setPixel(p, 0xFF000000u | static_cast<unsigned>(p.x() * 10 + p.y()));
        const QImage cropped = CropToContent(image);
        ASSERT_EQ(cropped.size(), c.expected.size());
        EXPECT_EQ(cropped, image.copy(c.expected));
        EXPECT_EQ(cropped.depth(), 32);
    }
    // Transparent white is not opaque white: it counts as content.
    QImage image = whiteImage(8, 8);
    image.setPixel(4, 4, 0x00FFFFFFu);
    EXPECT_EQ(CropToContent(image).size(), QSize(1, 1));
    EXPECT_TRUE(CropToContent(whiteImage(8, 8)).isNull());
    EXPECT_TRUE(CropToContent(QImage()).isNull());
}

} // namespace

#include "CommonUiTest.moc"
