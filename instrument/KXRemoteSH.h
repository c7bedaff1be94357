// Runs one shell command on the instrument over a fresh SSH connection and returns its output.
#pragma once

#include "instrument/link/SshComponents.h"

#include <QString>
#include <QStringList>

class KXRemoteSHClass {
public:
    // The component is not owned.
    KXRemoteSHClass(SshComponent* sshinstance, const QString& hostname, const QString& UID, const QString& PW);

    // Sets the time-out (ms; 0 waits without limit) and returns the old one.
    int setTimeout(int timeout);
    // The command's standard output with LF turned into CR LF; "" on any failure (shown in a box).
    QString cmd(const QString& cline);
    // The exit status of the last command that ran to its end, -1 when none did.
    int lastExitStatus() const { return _lastExitStatus; }

    QString prVersion = QStringLiteral("0.3BETA");

    // One argument for a shell command line: single-quoted, "'" written as '\''.
    static QString quoteArgument(const QString& argument);
    // A command line of a program and its arguments, each quoted (the program only when needed).
    static QString commandLine(const QString& program, const QStringList& arguments);

private:
    static QString convertLineEnds(const QString& text);
    QString failed();

    SshComponent* ssh;
    QString prHostname;
    QString prUID;
    QString prPW;
    int prTimeout = 5000;
    int _lastExitStatus = -1;
};
