/*
 * Support for the instrument benchmarks: re-running the program in private namespaces,
 * incompressible test data, timing, folder sizes, and a simulated instrument with its SSH key and
 * trusted host key. trustHostKeyAt and opensshGet work on what startBenchInstrument returns.
 */
#include "bench/InstrumentBenchSupport.h"

#include "instrument/InstrumentLinkSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace kxbench {

void reexecInPrivateNamespaces(int argc, char** argv)
{
    // Nothing is done when the simulator can already run, when this is the restarted copy (the
    // variable set below), or without root, which unshare needs.
    if (!InstrumentSim::unavailableReason() || !qgetenv("KX_BENCH_IN_NAMESPACE").isEmpty() || ::geteuid() != 0)
        return;
    ::setenv("KX_BENCH_IN_NAMESPACE", "1", 1);
    // The variable is set before exec, so the restarted program inherits it and does not restart
    // again.
    std::vector<char*> args = {const_cast<char*>("unshare"), const_cast<char*>("--mount"), const_cast<char*>("--net"),
                               const_cast<char*>("--fork"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv("/usr/bin/unshare", args.data());
    // execv returns only on failure; the program then carries on in its current namespaces.
    std::perror("unshare");
}

QByteArray noise(qint64 bytes, quint32 seed)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

std::unique_ptr<BenchInstrument> startBenchInstrument()
{
    if (const auto why = InstrumentSim::unavailableReason()) {
        std::fprintf(stderr, "simulated instrument unavailable: %s\n", qPrintable(*why));
        return nullptr;
    }
    auto b = std::make_unique<BenchInstrument>();
    b->key = b->work.filePath(QStringLiteral("client_key"));
    // The key pair has no passphrase (-N empty) and lives in the temporary folder, which goes away
    // with the returned struct.
    QProcess::execute(QStringLiteral("/usr/bin/ssh-keygen"),
                      {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                       QStringLiteral("-f"), b->key});
    QFile pub(b->key + QStringLiteral(".pub"));
    pub.open(QIODevice::ReadOnly);
    InstrumentSim::Options options;
    options.authorizedKey = QString::fromLatin1(pub.readAll().trimmed());
    options.extraConfig = QStringLiteral("Ciphers aes128-gcm@openssh.com");
    b->sim = std::make_unique<InstrumentSim>(options);
    QString error;
    if (!b->sim->start(error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return nullptr;
    }
    b->knownHosts = b->work.filePath(QStringLiteral("known_hosts"));
    // known_hosts trusts the simulator's host key, and the program's link settings point at that
    // file and at the simulator's password, so both clients reach the same host the same way.
    b->sim->trustHostKey(b->knownHosts);
    InstrumentLinkSettings::setKnownHostsFile(b->knownHosts);
    InstrumentLinkSettings::setRootPassword(b->sim->password());
    return b;
}

bool trustHostKeyAt(const BenchInstrument& instrument, const QString& address)
{
    QFile known(instrument.knownHosts);
    if (!known.open(QIODevice::ReadWrite))
        return false;
    // Each line for the simulator's host is copied with `address` in its place; mid(prefix.size()
    // - 1) keeps the space, so with host hostA and address relayB, "hostA ssh-ed25519 K" adds
    // "relayB ssh-ed25519 K".
    const QByteArray prefix = instrument.sim->host().toLatin1() + ' ';
    QByteArray added;
    for (const QByteArray& line : known.readAll().split('\n'))
        if (line.startsWith(prefix))
            added += address.toLatin1() + line.mid(prefix.size() - 1) + '\n';
    // readAll left the position at the end, so the copies are appended; false when no line matched
    // or the write fell short.
    return !added.isEmpty() && known.write(added) == added.size();
}

double opensshGet(const BenchInstrument& instrument, const QString& remote, const QString& local, const QString& host)
{
    QProcess sftp;
    sftp.setProgram(QStringLiteral("/usr/bin/sftp"));
    sftp.setArguments({QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-"), QStringLiteral("-i"), instrument.key,
                       QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=") + instrument.knownHosts,
                       QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"), QStringLiteral("-o"),
                       QStringLiteral("GlobalKnownHostsFile=/dev/null"), QStringLiteral("root@") + (host.isEmpty() ? instrument.sim->host() : host)});
    // The timer starts before the process does, so login and key exchange count in the result.
    QElapsedTimer t;
    t.start();
    sftp.start();
    sftp.write(QStringLiteral("get -r %1 %2\n").arg(remote, local).toUtf8());
    sftp.closeWriteChannel();
    // Gives -1 after ten minutes or on any non-zero exit code.
    if (!sftp.waitForFinished(600000) || sftp.exitCode() != 0) {
        std::fprintf(stderr, "sftp failed: %s\n", sftp.readAllStandardError().constData());
        return -1;
    }
    return seconds(t);
}

} // namespace kxbench
