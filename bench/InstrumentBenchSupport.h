// What the instrument benchmarks share: running in private namespaces, a simulated instrument that
// OpenSSH's own client can log in to, test data, and OpenSSH's sftp as the reference download.
#pragma once

#include "tests/instrument-sim/InstrumentSim.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace kxbench {

// Starts this program again under `unshare --mount --net --fork` when it runs as root outside
// private namespaces; returns only when no restart was needed (or it failed, with a message).
void reexecInPrivateNamespaces(int argc, char** argv);

// Pseudo-random bytes that no link compresses.
QByteArray noise(qint64 bytes, quint32 seed);
double seconds(const QElapsedTimer& t);
// Bytes of every file below the folder.
qint64 folderBytes(const QString& folder);

// A started simulated instrument with a key OpenSSH's client logs in with, one cipher for both
// clients (so the figures compare the transfer code), a trusted host key and the program's
// password settings pointing at it.
struct BenchInstrument {
    QTemporaryDir work;
    QString key;
    QString knownHosts;
    std::unique_ptr<InstrumentSim> sim;
};
// nullptr (with a message on stderr) when the simulator cannot start.
std::unique_ptr<BenchInstrument> startBenchInstrument();

// Trusts the instrument's host key also at `address` (a relay in front of it), for both clients.
bool trustHostKeyAt(const BenchInstrument& instrument, const QString& address);

// OpenSSH's sftp in batch mode: `get -r remote local`, from the instrument's own address or `host`
// (a relay in front of it). Seconds, or -1.
double opensshGet(const BenchInstrument& instrument, const QString& remote, const QString& local, const QString& host = {});

} // namespace kxbench
