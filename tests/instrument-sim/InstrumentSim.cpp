/*
 * Runs a real sshd for tests inside private mount and network namespaces, chrooted into an overlay
 * whose lower layer is the host's / and whose upper layer sits in a private tmpfs, so every change
 * the tests or clients make stays out of the host. `start()` checks the environment, prepares the
 * namespace once, builds the root with `setUpRoot()`, forks sshd into it and waits until its port
 * answers. The file helpers write through `path()` into the merged tree, which is what sshd sees
 * as /. `stop()` ends sshd; `tearDown()` kills every process whose root is the merged folder, then
 * detaches the mounts. The session helpers find client sessions by the /proc root link.
 */
#include "tests/instrument-sim/InstrumentSim.h"

#include "tests/fixtures/RawWaveformWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <crypt.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Must be called before any other call can change errno.
QString systemError() { return QString::fromLocal8Bit(strerror(errno)); }

QString readLink(const QString& path)
{
    // readlink does not add a terminator, so only the `n` bytes it returns are used; a failure,
    // such as an unreadable /proc/1 link, gives an empty string.
    char buffer[4096];
    const QByteArray name = QFile::encodeName(path);
    const ssize_t n = ::readlink(name.constData(), buffer, sizeof buffer - 1);
    if (n < 0)
        return {};
    return QString::fromLocal8Bit(buffer, n);
}

// Whether this network namespace holds the loopback device alone, as a fresh one does.
bool onlyLoopbackDevice()
{
    // The list ends at an entry with index 0. Any device not named "lo" makes the result false,
    // and so does a failed lookup.
    struct if_nameindex* devices = ::if_nameindex();
    if (devices == nullptr)
        return false;
    bool onlyLoopback = true;
    for (const struct if_nameindex* d = devices; d->if_index != 0 && d->if_name != nullptr; ++d)
        onlyLoopback = onlyLoopback && std::strcmp(d->if_name, "lo") == 0;
    ::if_freenameindex(devices);
    return onlyLoopback;
}

bool mountOrError(const char* source, const QString& target, const char* type, unsigned long flags,
                  const QString& data, QString& error)
{
    const QByteArray t = QFile::encodeName(target);
    const QByteArray d = data.toLocal8Bit();
    // An empty option string is passed as nullptr, and a bind mount (no type) is named "bind" in
    // the error.
    if (::mount(source, t.constData(), type, flags, data.isEmpty() ? nullptr : d.constData()) != 0) {
        error = QStringLiteral("mount %1 on %2: %3").arg(QString::fromLatin1(type ? type : "bind"), target, systemError());
        return false;
    }
    return true;
}

// Once per process: our mounts never propagate back, and the private loopback is up.
bool prepareNamespace(QString& error)
{
    // `done` is set only on success, so a failed attempt is tried again on the next start.
    static bool done = false;
    if (done)
        return true;
    // Recursively private: no mount made later in this namespace can propagate into the namespace
    // it was copied from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        error = QStringLiteral("mount --make-rprivate /: %1").arg(systemError());
        return false;
    }
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        error = QStringLiteral("socket: %1").arg(systemError());
        return false;
    }
    // Reads the loopback flags and sets IFF_UP while keeping the others, since a fresh network
    // namespace has its loopback down and nothing could connect to it.
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags |= IFF_UP;
        ok = ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
    }
    if (!ok)
        error = QStringLiteral("ip link set lo up: %1").arg(systemError());
    ::close(s);
    done = ok;
    return ok;
}

// Parent folders are made first. A short write counts as failure, and permissions are applied only
// when some are given.
bool writeBytes(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    if (permissions)
        f.setPermissions(permissions);
    return true;
}

// A TCP connect to port 22 that succeeds means sshd is listening on that address.
bool portAnswers(const QString& address)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(22);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &to.sin_addr);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    ::close(s);
    return ok;
}

// Waits at most 20 s. `ok` needs a normal exit with code 0, and the text returned is stdout
// followed by stderr, for error messages and the fingerprint.
QString runTool(const QString& program, const QStringList& arguments, bool& ok)
{
    QProcess p;
    p.start(program, arguments);
    ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAllStandardOutput()) + QString::fromLocal8Bit(p.readAllStandardError());
}

} // namespace

InstrumentSim::InstrumentSim() : InstrumentSim(Options{}) {}

InstrumentSim::InstrumentSim(Options options) : _options(std::move(options)) {}

InstrumentSim::~InstrumentSim() { stop(); }

std::optional<QString> InstrumentSim::unavailableReason()
{
    // A non-empty KX_SIM_UNAVAILABLE makes the tests skip, with its text as the reason.
    const QByteArray given = qgetenv("KX_SIM_UNAVAILABLE");
    if (!given.isEmpty())
        return QString::fromLocal8Bit(given);
    if (::geteuid() != 0)
        return QStringLiteral("the tests do not run as root");
    const QString ownNet = readLink(QStringLiteral("/proc/self/ns/net"));
    const QString ownMnt = readLink(QStringLiteral("/proc/self/ns/mnt"));
    const QString initNet = readLink(QStringLiteral("/proc/1/ns/net"));
    const QString initMnt = readLink(QStringLiteral("/proc/1/ns/mnt"));
    // Where PID 1's namespaces cannot be read (a container may hide them, even from root), equal
    // links prove nothing: a namespace of our own then shows by holding the loopback device alone.
    // The simulator mounts over / and listens on 127.0.0.1:22, which must never reach the machine.
    const bool shared = ownNet.isEmpty() || ownMnt.isEmpty() || ownNet == initNet || ownMnt == initMnt
                        || ((initNet.isEmpty() || initMnt.isEmpty()) && !onlyLoopbackDevice());
    if (shared)
        return QStringLiteral("the test program does not run in private mount and network namespaces "
                              "(register it with kx_test_program(... NAMESPACE ...))");
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/sshd")))
        return QStringLiteral("/usr/sbin/sshd is not installed (openssh-server)");
    return std::nullopt;
}

// A relative remote path gets a leading slash: "etc/x" and "/etc/x" both map to
// "<base>/merged/etc/x".
QString InstrumentSim::path(const QString& remotePath) const
{
    return _merged + (remotePath.startsWith(QLatin1Char('/')) ? remotePath : QLatin1Char('/') + remotePath);
}

bool InstrumentSim::writeFile(const QString& remotePath, const QByteArray& bytes) const
{
    // False before `start()` has built the root.
    return !_merged.isEmpty() && writeBytes(path(remotePath), bytes);
}

bool InstrumentSim::writeFileBytes(const QByteArray& remotePath, const QByteArray& bytes) const
{
    // Bytes throughout, so names that are not valid UTF-8 reach the file system unchanged; only
    // absolute remote paths are taken.
    if (_merged.isEmpty() || !remotePath.startsWith('/'))
        return false;
    // The loop below makes every folder before each slash after the root's own: "/a/b/f" makes
    // <root>/a and <root>/a/b, and existing folders count as success.
    const QByteArray full = QFile::encodeName(_merged) + remotePath;
    // The folders on the way, made one name at a time: their names need not be UTF-8 either.
    for (qsizetype slash = QFile::encodeName(_merged).size() + 1; (slash = full.indexOf('/', slash)) > 0; ++slash)
        if (::mkdir(full.left(slash).constData(), 0755) != 0 && errno != EEXIST)
            return false;
    // An existing file is truncated; the mode is subject to the umask.
    const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A single write: a short one counts as failure, and so does a failed close.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

QByteArray InstrumentSim::readFileBytes(const QByteArray& remotePath) const
{
    QByteArray bytes;
    // Empty when the file cannot be opened; reading stops at end of file or at the first error.
    const int fd = ::open((QFile::encodeName(_merged) + remotePath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, qsizetype(n));
    ::close(fd);
    return bytes;
}

bool InstrumentSim::renameBytes(const QByteArray& from, const QByteArray& to) const
{
    const QByteArray root = QFile::encodeName(_merged);
    // Both names are raw bytes, joined to the root unchanged.
    return !_merged.isEmpty() && ::rename((root + from).constData(), (root + to).constData()) == 0;
}

bool InstrumentSim::makeDir(const QString& remotePath) const
{
    return !_merged.isEmpty() && QDir().mkpath(path(remotePath));
}

bool InstrumentSim::installExecutable(const QString& localFile, const QString& remotePath) const
{
    QFile program(localFile);
    // The program is installed with mode 0750.
    return !_merged.isEmpty() && program.open(QIODevice::ReadOnly)
           && writeBytes(path(remotePath), program.readAll(),
                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
}

QByteArray InstrumentSim::readFile(const QString& remotePath) const
{
    QFile f(path(remotePath));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool InstrumentSim::exists(const QString& remotePath) const
{
    return QFileInfo::exists(path(remotePath));
}

bool InstrumentSim::makeLink(const QString& remotePath, const QString& target) const
{
    if (_merged.isEmpty() || !QDir().mkpath(QFileInfo(path(remotePath)).absolutePath()))
        return false;
    // The target is stored as given: a relative one like "pipe" resolves against the link's
    // folder, and an absolute one against sshd's root.
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(remotePath)).constData()) == 0;
}

bool InstrumentSim::makeFifo(const QString& remotePath) const
{
    if (_merged.isEmpty() || !QDir().mkpath(QFileInfo(path(remotePath)).absolutePath()))
        return false;
    return ::mkfifo(QFile::encodeName(path(remotePath)).constData(), 0644) == 0;
}

// Four projects, each with a name file and an empty RawData folder, whose project.db is a link to
// /dev/urandom, a link to /dev/zero, a link to a FIFO, or a FIFO itself. /dev in the root is the
// host's, so the links reach real devices. The folder names are returned.
QStringList InstrumentSim::addHostileDeviceProjects() const
{
    const QString projects = QStringLiteral("/media/hda1/projects/");
    const auto nameAndRawData = [&](const QString& folder) {
        // The name file holds the folder's name followed by CRLF.
        writeFile(projects + folder + QStringLiteral("/project_name.txt"), folder.toLatin1() + "\r\n");
        makeDir(projects + folder + QStringLiteral("/RawData"));
    };
    const QStringList folders = {QStringLiteral("LinkToUrandom"), QStringLiteral("LinkToZero"), QStringLiteral("LinkToFifo"),
                                 QStringLiteral("Fifo")};
    for (const QString& folder : folders)
        nameAndRawData(folder);
    makeLink(projects + QStringLiteral("LinkToUrandom/project.db"), QStringLiteral("/dev/urandom"));
    makeLink(projects + QStringLiteral("LinkToZero/project.db"), QStringLiteral("/dev/zero"));
    makeFifo(projects + QStringLiteral("LinkToFifo/pipe"));
    makeLink(projects + QStringLiteral("LinkToFifo/project.db"), QStringLiteral("pipe"));
    makeFifo(projects + QStringLiteral("Fifo/project.db"));
    return folders;
}

kxfix::ProjectFolder InstrumentSim::addProject(const QString& folder, const QString& displayName,
                                               const kxfix::SurveyOptions& options) const
{
    return kxfix::makeProjectFolder(path(QStringLiteral("/media/hda1/projects")), folder, displayName, options);
}

QStringList InstrumentSim::addHostileNameProjects(const QString& absoluteName) const
{
    // A name that climbs out of its folder, the caller's absolute name and a name of 10 MiB (10 *
    // 1024 * 1024 'N' characters).
    const QStringList names = {QStringLiteral("../../evil"), absoluteName,
                               QString(10 * 1024 * 1024, QLatin1Char('N'))};
    addProject(QStringLiteral("Escape"), names[0]);
    addProject(QStringLiteral("Absolute"), names[1]);
    addProject(QStringLiteral("HugeName"), names[2]);
    return names;
}

void InstrumentSim::addRawMeasurement(const QString& folder, const QString& sub, int task, int measure, int rows) const
{
    QString dir = QStringLiteral("/media/hda1/projects/%1/RawData").arg(folder);
    if (!sub.isEmpty())
        dir += QLatin1Char('/') + sub;
    // Task and measure are zero-padded to 4 and 6 digits: task 3, measure 42 give
    // "0003-000042.txt" and "0003-000042_1.raw".
    const QString base = QStringLiteral("%1-%2").arg(task, 4, 10, QLatin1Char('0')).arg(measure, 6, 10, QLatin1Char('0'));
    writeFile(dir + QLatin1Char('/') + base + QStringLiteral(".txt"),
              QStringLiteral("Task %1 measure %2\r\n").arg(task).arg(measure).toLatin1());
    writeFile(dir + QLatin1Char('/') + base + QStringLiteral("_1.raw"), syntheticRecording(rows));
}

QString InstrumentSim::sshdLog() const
{
    // Lies in `_base`, outside sshd's root; the forked child appends sshd's stdout and stderr to
    // it.
    QFile f(_base + QStringLiteral("/sshd.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

bool InstrumentSim::trustHostKey(const QString& knownHostsFile) const
{
    QFile pub(_base + QStringLiteral("/hostkey.pub"));
    if (!pub.open(QIODevice::ReadOnly))
        return false;
    // The public key line reads "type key comment". Only the first two fields are kept, and they
    // are appended after the address as one known_hosts line.
    const QList<QByteArray> fields = pub.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return false;
    QDir().mkpath(QFileInfo(knownHostsFile).absolutePath());
    QFile known(knownHostsFile);
    if (!known.open(QIODevice::Append))
        return false;
    known.write(_options.address.toLatin1() + ' ' + fields[0] + ' ' + fields[1] + '\n');
    return true;
}

bool InstrumentSim::setUpRoot(QString& error)
{
    // A fresh folder under the temp path, then covered by a tmpfs, so nothing of the run reaches
    // the disk.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kxsim-XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = QStringLiteral("mkdtemp: %1").arg(systemError());
        return false;
    }
    _base = QFile::decodeName(pattern);
    // Everything of the simulator lives in this tmpfs, visible only in this namespace.
    if (!mountOrError("kxsim", _base, "tmpfs", 0, QStringLiteral("mode=0755"), error))
        return false;
    // The overlay's upper and work folders must be in the same file system, and both sit in this
    // tmpfs; merged is the mount point.
    for (const char* sub : {"upper", "work", "merged"})
        QDir().mkpath(_base + QLatin1Char('/') + QLatin1String(sub));
    _merged = _base + QStringLiteral("/merged");
    if (!mountOrError("overlay", _merged, "overlay", 0,
                      QStringLiteral("lowerdir=/,upperdir=%1/upper,workdir=%1/work").arg(_base), error))
        return false;
    // Set right after the overlay mount, so `tearDown` detaches it even when a later mount fails.
    _overlayMounted = true;
    // A proc of its own, the host's devices bound recursively, and empty /run and /tmp (1777:
    // world-writable with the sticky bit).
    if (!mountOrError("proc", _merged + QStringLiteral("/proc"), "proc", 0, {}, error)
        || !mountOrError("/dev", _merged + QStringLiteral("/dev"), nullptr, MS_BIND | MS_REC, {}, error)
        || !mountOrError("kxsim-run", _merged + QStringLiteral("/run"), "tmpfs", 0, QStringLiteral("mode=0755"), error)
        || !mountOrError("kxsim-tmp", _merged + QStringLiteral("/tmp"), "tmpfs", 0, QStringLiteral("mode=1777"), error))
        return false;
    // The explicit chmod sets 0755 regardless of the umask `mkpath` used.
    QDir().mkpath(_merged + QStringLiteral("/run/sshd"));
    ::chmod(QFile::encodeName(_merged + QStringLiteral("/run/sshd")).constData(), 0755);

    // The instrument's own folders, fresh for every run.
    for (const char* dir : {"/media", "/home"}) {
        // Empty tmpfs folders, so /media and /home hold nothing of the host's.
        if (!mountOrError("kxsim-data", _merged + QLatin1String(dir), "tmpfs", 0, QStringLiteral("mode=0755"), error))
            return false;
    }
    QDir().mkpath(path(QStringLiteral("/media/hda1/projects")));
    QDir().mkpath(path(QStringLiteral("/home/root/protocols")));
    // /updates exists only when the options ask for it, and a size limit mounts a tmpfs of that
    // many bytes there so a test can fill it.
    QDir(path(QStringLiteral("/updates"))).removeRecursively();
    if (_options.makeUpdatesFolder)
        QDir().mkpath(path(QStringLiteral("/updates")));
    if (_options.makeUpdatesFolder && _options.updatesDiskBytes > 0
        && !mountOrError("kxsim-updates", path(QStringLiteral("/updates")), "tmpfs", 0,
                         QStringLiteral("size=%1,mode=0755").arg(_options.updatesDiskBytes), error))
        return false;
    if (!writeBytes(path(QStringLiteral("/etc/hostname")), _options.serial.toLatin1() + '\n')) {
        error = QStringLiteral("cannot write /etc/hostname of the simulator");
        return false;
    }

    // The test-only root password, in a one-line shadow bound over the server's /etc/shadow.
    auto data = std::make_unique<crypt_data>();
    const QByteArray password = _options.password.toUtf8();
    // crypt_data goes on the heap because of its size. The "$6$" prefix selects SHA-512 crypt with
    // a fixed salt, so the hash is the same in every run.
    const char* hash = crypt_r(password.constData(), "$6$kxsimsalt$", data.get());
    // A hash starting with '*' is also taken as failure.
    if (hash == nullptr || hash[0] == '*') {
        error = QStringLiteral("crypt failed");
        return false;
    }
    const QString shadow = _base + QStringLiteral("/shadow");
    // The shadow file lives outside the root, mode 0600, and is bound over the root's /etc/shadow,
    // so root's password there is the options' one.
    if (!writeBytes(shadow, QByteArray("root:") + hash + ":19000:0:99999:7:::\n", QFile::ReadOwner | QFile::WriteOwner)
        || !mountOrError(QFile::encodeName(shadow).constData(), _merged + QStringLiteral("/etc/shadow"), nullptr, MS_BIND,
                         {}, error))
        return false;

    // A host key of this run only.
    bool ok = false;
    // An ed25519 key with an empty passphrase (-N with an empty argument).
    const QString keyOutput = runTool(QStringLiteral("/usr/bin/ssh-keygen"),
                                      {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                       QStringLiteral("-N"), QString(), QStringLiteral("-C"), QStringLiteral("kxsim"),
                                       QStringLiteral("-f"), _base + QStringLiteral("/hostkey")},
                                      ok);
    if (!ok) {
        error = QStringLiteral("ssh-keygen: %1").arg(keyOutput);
        return false;
    }
    const QString fingerprint = runTool(QStringLiteral("/usr/bin/ssh-keygen"),
                                        {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"),
                                         QStringLiteral("-f"), _base + QStringLiteral("/hostkey.pub")},
                                        ok);
    // The second word of the fingerprint line, e.g. "SHA256:...". The result of this second run is
    // not checked.
    _fingerprint = fingerprint.section(QLatin1Char(' '), 1, 1);
    // sshd reads its host key after the chroot, so the private key is copied into the root with
    // mode 0600.
    QFile key(_base + QStringLiteral("/hostkey"));
    if (!key.open(QIODevice::ReadOnly)
        || !writeBytes(path(QStringLiteral("/etc/ssh/kxsim_host_key")), key.readAll(),
                       QFile::ReadOwner | QFile::WriteOwner)) {
        error = QStringLiteral("cannot install the host key");
        return false;
    }
    QString config = QStringLiteral(
                               "Port 22\nListenAddress %1\nHostKey /etc/ssh/kxsim_host_key\nPermitRootLogin yes\n"
                               "PasswordAuthentication yes\nKbdInteractiveAuthentication no\nPubkeyAuthentication no\n"
                               "AuthorizedKeysFile none\nUsePAM no\nUseDNS no\nPrintMotd no\nPrintLastLog no\n"
                               "StrictModes no\nPidFile none\nMaxStartups 100\nMaxSessions %2\nMaxAuthTries 20\n"
                               "Subsystem sftp %3\nLogLevel VERBOSE\n")
                               .arg(_options.address)
                               .arg(_options.maxSessions)
                               .arg(_options.sftpServer);
    if (!_options.authorizedKey.isEmpty()) {
        // The two lines are swapped as one block, so this depends on the exact text of the
        // configuration above.
        config.replace(QStringLiteral("PubkeyAuthentication no\nAuthorizedKeysFile none\n"),
                       QStringLiteral("PubkeyAuthentication yes\nAuthorizedKeysFile /etc/ssh/kxsim_authorized_keys\n"));
        writeBytes(path(QStringLiteral("/etc/ssh/kxsim_authorized_keys")), _options.authorizedKey.toLatin1() + '\n');
    }
    // The options' extra lines come after every built-in line.
    config += _options.extraConfig + QLatin1Char('\n');
    if (!writeBytes(path(QStringLiteral("/etc/ssh/kxsim_sshd_config")), config.toLatin1())) {
        error = QStringLiteral("cannot write the sshd configuration");
        return false;
    }
    return true;
}

bool InstrumentSim::start(QString& error)
{
    // Calling it again while sshd runs does nothing.
    if (isRunning())
        return true;
    if (const auto why = unavailableReason()) {
        error = *why;
        return false;
    }
    if (!prepareNamespace(error) || !setUpRoot(error)) {
        // Undoes whatever mounts succeeded before the failure.
        tearDown();
        return false;
    }
    const QByteArray root = QFile::encodeName(_merged);
    const QByteArray log = QFile::encodeName(_base + QStringLiteral("/sshd.log"));
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = QStringLiteral("fork: %1").arg(systemError());
        tearDown();
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
        // Exit code 126 marks a failed chroot and 127 a failed exec, and both show up in the
        // startup error.
        if (::chroot(root.constData()) != 0 || ::chdir("/") != 0)
            ::_exit(126);
        // -D keeps sshd in the foreground as this child, so `_pid` is the server itself; -e sends
        // its log to stderr, which goes to sshd.log.
        char* const argv[] = {const_cast<char*>("/usr/sbin/sshd"), const_cast<char*>("-D"), const_cast<char*>("-e"),
                              const_cast<char*>("-f"), const_cast<char*>("/etc/ssh/kxsim_sshd_config"), nullptr};
        char* const envp[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), nullptr};
        ::execve("/usr/sbin/sshd", argv, envp);
        ::_exit(127);
    }
    _pid = pid;
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms until a connect succeeds, for at most 10 s.
    while (!portAnswers(_options.address)) {
        int status = 0;
        if (::waitpid(pid_t(_pid), &status, WNOHANG) == pid_t(_pid)) {
            // Already reaped, so only the root is taken down; nothing is left to signal.
            _pid = 0;
            error = QStringLiteral("sshd ended at start: %1").arg(sshdLog());
            tearDown();
            return false;
        }
        if (waited.elapsed() > 10000) {
            error = QStringLiteral("sshd did not answer within 10 s: %1").arg(sshdLog());
            stop();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void InstrumentSim::stop()
{
    // SIGTERM first, polling every 10 ms. After 3 s comes SIGKILL and a blocking wait, so the
    // process is always reaped.
    if (_pid > 0) {
        ::kill(pid_t(_pid), SIGTERM);
        QElapsedTimer waited;
        waited.start();
        int status = 0;
        while (::waitpid(pid_t(_pid), &status, WNOHANG) == 0) {
            if (waited.elapsed() > 3000) {
                ::kill(pid_t(_pid), SIGKILL);
                ::waitpid(pid_t(_pid), &status, 0);
                break;
            }
            QThread::msleep(10);
        }
        _pid = 0;
    }
    tearDown();
}

std::vector<qint64> InstrumentSim::processesInRoot(qint64 except) const
{
    std::vector<qint64> found;
    if (_merged.isEmpty())
        return found;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString entry = it.next();
        bool numeric = false;
        const qint64 pid = it.fileName().toLongLong(&numeric);
        // A process counts when its /proc root link is the merged folder, meaning it runs in the
        // simulator's chroot. This process and `except` are left out.
        if (numeric && pid != ::getpid() && pid != except && readLink(entry + QStringLiteral("/root")) == _merged)
            found.push_back(pid);
    }
    return found;
}

void InstrumentSim::killSessions() const
{
    // Leaves sshd itself out so the server keeps accepting. It goes for up to 100 rounds of 20 ms,
    // since sessions may fork new processes while the others die.
    for (int round = 0; round < 100; ++round) {
        const std::vector<qint64> left = processesInRoot(_pid);
        if (left.empty())
            return;
        for (const qint64 pid : left)
            ::kill(pid_t(pid), SIGKILL);
        QThread::msleep(20);
    }
}

void InstrumentSim::stopSessions() const
{
    // One pass only: processes started afterwards are not stopped.
    for (const qint64 pid : processesInRoot(_pid))
        ::kill(pid_t(pid), SIGSTOP);
}

void InstrumentSim::continueSessions() const
{
    for (const qint64 pid : processesInRoot(_pid))
        ::kill(pid_t(pid), SIGCONT);
}

void InstrumentSim::tearDown()
{
    if (!_merged.isEmpty()) {
        // Session processes sshd left (they run in its root) are ended by their PIDs.
        for (int round = 0; round < 100; ++round) {
            // With `except` at 0, sshd is killed too.
            const std::vector<qint64> left = processesInRoot(0);
            if (left.empty())
                break;
            for (const qint64 pid : left)
                ::kill(pid_t(pid), SIGKILL);
            QThread::msleep(20);
        }
    }
    if (_overlayMounted)
        ::umount2(QFile::encodeName(_merged).constData(), MNT_DETACH);
    _overlayMounted = false;
    if (!_base.isEmpty()) {
        ::umount2(QFile::encodeName(_base).constData(), MNT_DETACH);
        ::rmdir(QFile::encodeName(_base).constData());
    }
    _base.clear();
    _merged.clear();
}
