// The simulated instrument: a real OpenSSH server in the test program's private namespaces.
//
// Usage (a test program that talks to it):
//   CMake:  kx_test_program(my_tests NAMESPACE LINK kx_instrument kx_instrument_sim ...)
//           NAMESPACE runs the whole program under `unshare --mount --net --fork` (as root), so the
//           client and sshd share a private network (127.0.0.1 is not the machine's) and mounts.
//   Test:   InstrumentSim sim;                         // options: address, serial, password
//           KX_START_SIM_OR_SKIP(sim);                 // GTEST_SKIP (with the reason) only when
//                                                      // unshare was refused; fails on other errors
//           sim.addProject("P1", "Line 1");            // /media/hda1/projects/P1/{project.db,...}
//           sim.writeFile("/home/root/protocols/a.xml", bytes);
//           InstrumentLinkSettings::setRootPassword(sim.password());
//           InstrumentLinkSettings::setKnownHostsFile(tmp + "/known_hosts");
//           client.setHostname(sim.host());            // port 22
//           ... sim.readFile("/updates/x.tar"), sim.sshdLog() to check what arrived.
//   The first connection asks through the prompter to trust the host key: answer Yes (a
//   FakePrompter with PromptAnswer::Yes queued), or call sim.trustHostKey(knownHostsFile) first.
//
// The server runs chrooted in an overlay of the machine's root (writes land in a tmpfs), with a
// per-run ed25519 host key, a one-line test shadow bound over /etc/shadow, /etc/hostname holding
// the serial, and /media/hda1/projects, /home/root/protocols and /updates of its own. Nothing of
// the machine's /etc, /media, /home or network is touched. stop() (and the destructor) kills the
// server and every process in its root by PID and unmounts everything, in bounded time.
#pragma once

#include "tests/fixtures/SurveyFixture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class InstrumentSim {
public:
    struct Options {
        QString address = QStringLiteral("127.0.0.1"); // another 127.x.y.z runs a second instrument
        QString serial = QStringLiteral("KX1234");     // first line of /etc/hostname
        QString password = QStringLiteral("sim-only-root-pw");
        bool makeUpdatesFolder = true;                 // /updates exists at start
        qint64 updatesDiskBytes = 0; // above 0: /updates is a disk of its own this size, which fills
        QString authorizedKey;   // a public key root may also log in with (OpenSSH's own client)
        QString extraConfig;     // more sshd_config lines (e.g. "Ciphers ...")
        int maxSessions = 100;   // channels a connection may open (sshd's MaxSessions; 1: one only)
        // The SFTP subsystem: sshd's own, or a command on the instrument (one installed with
        // installExecutable, say).
        QString sftpServer = QStringLiteral("internal-sftp");
    };

    InstrumentSim();
    explicit InstrumentSim(Options options);
    ~InstrumentSim();
    InstrumentSim(const InstrumentSim&) = delete;
    InstrumentSim& operator=(const InstrumentSim&) = delete;

    // Why no simulator can run in this process (not in private namespaces, not root), or nullopt.
    static std::optional<QString> unavailableReason();

    // Starts sshd; false with `error` set when it could not. A started sim answers on host():22.
    bool start(QString& error);
    void stop();
    bool isRunning() const { return _pid > 0; }

    QString host() const { return _options.address; }
    int port() const { return 22; }
    QString password() const { return _options.password; }
    QString serial() const { return _options.serial; }
    // "SHA256:..." of the per-run host key.
    QString hostKeyFingerprint() const { return _fingerprint; }
    // Appends this run's host key to a known-hosts file (as the program would store it).
    bool trustHostKey(const QString& knownHostsFile) const;

    // The instrument's files, by their path on the instrument (e.g. "/home/root/protocols/a.xml").
    QString path(const QString& remotePath) const;
    bool writeFile(const QString& remotePath, const QByteArray& bytes) const; // folders made
    bool makeDir(const QString& remotePath) const;
    // Copies the machine's file `localFile` to remotePath as a program root may run; folders made.
    bool installExecutable(const QString& localFile, const QString& remotePath) const;
    // The same for paths given as bytes, whose names need not be UTF-8 (folders made).
    bool writeFileBytes(const QByteArray& remotePath, const QByteArray& bytes) const;
    QByteArray readFileBytes(const QByteArray& remotePath) const;
    bool renameBytes(const QByteArray& from, const QByteArray& to) const;
    QByteArray readFile(const QString& remotePath) const;
    bool exists(const QString& remotePath) const;
    // A symbolic link at remotePath to `target` (an instrument path, or relative); folders made.
    bool makeLink(const QString& remotePath, const QString& target) const;
    // A FIFO at remotePath (opening it for reading would block until someone writes); folders made.
    bool makeFifo(const QString& remotePath) const;
    // A project folder /media/hda1/projects/<folder>/ with project.db (the survey fixture),
    // project_name.txt (displayName + CR LF) and an empty RawData/.
    kxfix::ProjectFolder addProject(const QString& folder, const QString& displayName,
                                    const kxfix::SurveyOptions& options = {}) const;
    // Projects whose names would lead a download astray, each a real project otherwise: a folder
    // "Escape" named "../../evil", "Absolute" named `absoluteName` (an absolute path) and "HugeName"
    // whose project_name.txt holds 10 MB. Returns the display names, in that order.
    QStringList addHostileNameProjects(const QString& absoluteName) const;
    // Projects whose project.db is no regular file, each with project_name.txt and an empty
    // RawData/: "LinkToUrandom" and "LinkToZero" (links to the endless devices), "LinkToFifo" (a
    // link to a FIFO beside it) and "Fifo" (project.db is a FIFO). Their folder names.
    QStringList addHostileDeviceProjects() const;
    // Raw-data files of one measurement below RawData/<sub> ("" = RawData/ itself):
    // "<task %04d>-<measure %06d>.txt" and "..._1.raw" of `rows` synthetic rows.
    void addRawMeasurement(const QString& folder, const QString& sub, int task, int measure, int rows = 16) const;

    // What sshd wrote (LogLevel VERBOSE: logins, sessions, sftp).
    QString sshdLog() const;
    // Kills every connection's server processes (not the listener): the peer dies mid-transfer.
    void killSessions() const;
    // Stops (SIGSTOP) every connection's server processes, not the listener: the instrument hangs
    // mid-transfer and sends nothing more, its link staying open. continueSessions lets them go on.
    void stopSessions() const;
    void continueSessions() const;

private:
    bool setUpRoot(QString& error);
    // PIDs of the processes running in the server's root, but `except`.
    std::vector<qint64> processesInRoot(qint64 except) const;
    void tearDown();

    Options _options;
    QString _base;   // tmpfs holding the overlay layers, key, shadow and log
    QString _merged; // the server's root
    QString _fingerprint;
    qint64 _pid = 0;
    bool _overlayMounted = false;
};

// Starts the simulator or skips the test when this process cannot host one; fails otherwise.
#define KX_START_SIM_OR_SKIP(sim)                                                       \
    do {                                                                               \
        if (const auto why = InstrumentSim::unavailableReason()) {                     \
            GTEST_SKIP() << "simulated instrument unavailable: " << why->toStdString(); \
        }                                                                              \
        QString simError_;                                                             \
        ASSERT_TRUE((sim).start(simError_)) << simError_.toStdString();                \
    } while (0)
