// Runs the demo generator of `./run.sh --demo` (kx-make-demo) as a child program.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The generator's exit code (-1 when it did not finish or crashed); its output into `output`.
inline int runDemoGenerator(const QStringList& arguments, QString* output = nullptr, const QString& workingFolder = {})
{
    QProcess generator;
    if (!workingFolder.isEmpty())
        generator.setWorkingDirectory(workingFolder);
    generator.start(QStringLiteral(KX_MAKE_DEMO_EXE), arguments);
    if (!generator.waitForFinished(120000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(generator.readAllStandardOutput() + generator.readAllStandardError());
    return generator.exitStatus() == QProcess::NormalExit ? generator.exitCode() : -1;
}
