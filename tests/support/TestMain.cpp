// Test main shared by every test program: a Qt application object, the "C" number locale,
// and the Liberation Sans font the pictures are pinned to.
#include <QApplication>
#include <QFont>
#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // After the application object: it sets the C library's locale from the environment.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
