// Test main shared by every test program: a Qt application object, the "C" number locale,
// the Liberation Sans font the pictures are pinned to, and a temporary folder of the program's own.
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

// Everything the program's tests put into the temporary folder lands in one folder of this run
// (TMPDIR points there; child processes inherit it), removed when the program ends, so that even
// a test that leaves something behind leaves nothing in the system's temporary folder. What is
// still there at the end is named on the error output, so that test can be fixed.
class ProgramTempFolder {
public:
    ProgramTempFolder()
    {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kxtest-run-XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr)
            return; // the tests then use the system's folder as it is
        _path = QFile::decodeName(pattern);
        _oldTmpDir = qgetenv("TMPDIR");
        _hadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", pattern);
    }
    ~ProgramTempFolder()
    {
        if (_path.isEmpty())
            return;
        if (_hadTmpDir)
            qputenv("TMPDIR", _oldTmpDir);
        else
            qunsetenv("TMPDIR");
        // Qt's fallback runtime folder ("runtime-<user>") is Qt's, not a test's.
        const QStringList left = QDir(_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : left) {
            if (!name.startsWith(QLatin1String("runtime-")))
                std::fprintf(stderr, "left in the temporary folder by a test: %s\n", qPrintable(name));
        }
        if (!removeTemporaryTree(_path))
            std::fprintf(stderr, "could not remove the tests' temporary folder %s\n", qPrintable(_path));
    }
    ProgramTempFolder(const ProgramTempFolder&) = delete;
    ProgramTempFolder& operator=(const ProgramTempFolder&) = delete;

private:
    QString _path;
    QByteArray _oldTmpDir;
    bool _hadTmpDir = false;
};

} // namespace

int main(int argc, char** argv)
{
    // Before anything asks for the temporary folder.
    const ProgramTempFolder temporary;
    int result = 0;
    {
        QApplication app(argc, argv);
        // After the application object: it sets the C library's locale from the environment.
        std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(QLocale::c());
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
