#include "instrument/link/LibsshConnection.h"

#include "common/Cp1252.h"
#include "common/KXException.h"
#include "common/UserPrompter.h"
#include "instrument/link/KnownHostsFile.h"
#include "instrument/link/LibsshWait.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QString fingerprintOf(ssh_session session, QString& error)
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session, &key) != SSH_OK) {
        error = QStringLiteral("Could not read the host key of the instrument: %1")
                    .arg(QString::fromUtf8(ssh_get_error(session)));
        return {};
    }
    unsigned char* hash = nullptr;
    size_t length = 0;
    const int rc = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length);
    ssh_key_free(key);
    if (rc != 0) {
        error = QStringLiteral("Could not compute the host key fingerprint of the instrument");
        return {};
    }
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    if (text == nullptr) {
        error = QStringLiteral("Could not compute the host key fingerprint of the instrument");
        return {};
    }
    const QString fingerprint = QString::fromUtf8(text);
    ssh_string_free_char(text);
    return fingerprint;
}

// Stores the key the peer just showed. Through our own atomic writer: the library's own store
// does not check that its write reached the disk, and a key that was not stored must not count
// as trusted.
bool storeHostKey(ssh_session session, QString& error)
{
    const QString file = KnownHostsFile::location();
    char* entry = nullptr;
    if (ssh_session_export_known_hosts_entry(session, &entry) != SSH_OK || entry == nullptr) {
        error = QStringLiteral("Could not store the host key of the instrument in %1: %2")
                    .arg(file, QString::fromUtf8(ssh_get_error(session)));
        return false;
    }
    const QByteArray line(entry);
    ssh_string_free_char(entry);
    try {
        KnownHostsFile::addEntry(file, line);
    } catch (const KXException& e) {
        error = QStringLiteral("Could not store the host key of the instrument in %1: %2").arg(file, e.message());
        return false;
    }
    return true;
}

QString changedKeyText(const QString& host, const QString& fingerprint)
{
    return QStringLiteral(
               "The key of the instrument at %1 has changed: it is now %2, not the key stored for this address. "
               "The connection was refused and no password was sent.\n\n"
               "This is expected when the software of the instrument was reinstalled, or when another instrument "
               "now uses this address. If neither happened, another device may be answering in the instrument's "
               "place: check the network before you go on.\n\n"
               "To trust the new key: under \"KX Instruments\", right-click the instrument that used this address "
               "and choose \"Delete\" (this also forgets its key), then add it again with \"Connect new "
               "instrument\". You will be shown the new key and asked whether to trust it. When no instrument in "
               "the list used this address, \"Connect new instrument\" offers to forget the old key.")
        .arg(host, fingerprint);
}

// Before any password goes out: the peer must hold the key this program trusts for the address.
// Every refusal tells the user once, here (a question or a message); callers add no box of their own.
bool verifyHostKey(ssh_session session, const QString& host, QString& error, bool& told)
{
    const QString fingerprint = fingerprintOf(session, error);
    if (fingerprint.isEmpty())
        return false;
    switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
        return true;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER: {
        error = QStringLiteral("The host key of the instrument at %1 has changed (now %2); the connection was "
                               "refused and no password was sent.")
                    .arg(host, fingerprint);
        prompter().showMessage(changedKeyText(host, fingerprint), MessageKind::Error,
                               QStringLiteral("Instrument key changed"));
        told = true;
        return false;
    }
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND: {
        const QString question =
            QStringLiteral("The instrument at %1 is not known yet.\nIts host key fingerprint is\n%2\n\n"
                           "Trust this instrument and remember its key?")
                .arg(host, fingerprint);
        told = true;
        if (prompter().askYesNo(question, QStringLiteral("Unknown instrument")) != PromptAnswer::Yes) {
            error = QStringLiteral("The host key of the instrument at %1 was not trusted; no password was sent.")
                        .arg(host);
            return false;
        }
        if (!storeHostKey(session, error)) {
            prompter().showMessage(error + QStringLiteral("\nThe connection was not made."), MessageKind::Error);
            return false;
        }
        return true;
    }
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        error = QStringLiteral("Could not check the host key of the instrument: %1")
                    .arg(QString::fromUtf8(ssh_get_error(session)));
        return false;
    }
}

} // namespace

LibsshConnection::~LibsshConnection() { close(); }

void LibsshConnection::close()
{
    if (_session != nullptr) {
        if (_connected)
            ssh_disconnect(_session);
        ssh_free(_session);
    }
    _session = nullptr;
    _connected = false;
    _authenticated = false;
}

void LibsshConnection::setTimeout(int milliseconds)
{
    _timeoutMs = qMax(milliseconds, 0);
    if (_session == nullptr)
        return;
    // The library's own waits (those not cut into slices: closing) keep this bound too.
    long seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
    long usec = milliseconds > 0 ? (milliseconds % 1000) * 1000L : 0;
    ssh_options_set(_session, SSH_OPTIONS_TIMEOUT, &seconds);
    ssh_options_set(_session, SSH_OPTIONS_TIMEOUT_USEC, &usec);
}

bool LibsshConnection::connect(const QString& host, int port, int timeoutMs, QString& error)
{
    close();
    _refusal = LinkRefusal::None;
    _aborted = false;
    const auto failed = [&](const QString& text) {
        error = _failure = text;
        close();
        return false;
    };
    const QString address = host.trimmed();
    if (address.isEmpty())
        return failed(QStringLiteral("No host name given"));
    _session = ssh_new();
    if (_session == nullptr)
        return failed(QStringLiteral("Could not create an SSH session"));
    // Only what the program says counts: no ssh_config (ProxyCommand, HostName, User) is read,
    // and only the program's own known-hosts file is trusted.
    int no = 0;
    ssh_options_set(_session, SSH_OPTIONS_PROCESS_CONFIG, &no);
    const QByteArray hostBytes = address.toUtf8();
    ssh_options_set(_session, SSH_OPTIONS_HOST, hostBytes.constData());
    unsigned int portValue = unsigned(port);
    ssh_options_set(_session, SSH_OPTIONS_PORT, &portValue);
    ssh_options_set(_session, SSH_OPTIONS_USER, "root");
    // Requests and answers are small: without this, every request waits for the peer's delayed ACK.
    int nodelay = 1;
    ssh_options_set(_session, SSH_OPTIONS_NODELAY, &nodelay);
    const QByteArray knownHosts = QFile::encodeName(KnownHostsFile::location());
    ssh_options_set(_session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData());
    ssh_options_set(_session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    setTimeout(timeoutMs);
    // Connecting, the peer's banner and the key exchange take several round trips, and a peer
    // that accepts the connection may then say nothing: the window answers and "Stop" is taken
    // meanwhile.
    int rc = SSH_AGAIN;
    LibsshWait wait(_session, abortRequested, waitLimitMs());
    {
        LibsshNonBlocking nonBlocking(_session);
        while ((rc = ssh_connect(_session)) == SSH_AGAIN)
            if (!wait.next())
                break;
    }
    if (rc == SSH_AGAIN) {
        _aborted = wait.aborted();
        return failed(_aborted ? QStringLiteral("Aborted")
                               : QStringLiteral("Could not connect to %1: the instrument did not answer within %2 s "
                                                "(the connection timed out)")
                                     .arg(address)
                                     .arg(double(waitLimitMs()) / 1000.0));
    }
    if (rc != SSH_OK)
        return failed(QStringLiteral("Could not connect to %1: %2").arg(address, QString::fromUtf8(ssh_get_error(_session))));
    _connected = true;
    // A key that could not even be read or checked is another failure: nobody was asked or told.
    bool told = false;
    if (!verifyHostKey(_session, address, error, told)) {
        if (told)
            _refusal = LinkRefusal::HostKey;
        return failed(error);
    }
    _failure.clear();
    return true;
}

bool LibsshConnection::authenticate(const QString& login, const QString& password, QString& error)
{
    if (!isConnected()) {
        // The step that failed says why; "not connected" alone would hide a time-out.
        error = _failure.isEmpty() ? QStringLiteral("Not connected") : _failure;
        return false;
    }
    const QByteArray user = login.toUtf8();
    ssh_options_set(_session, SSH_OPTIONS_USER, user.constData());
    _refusal = LinkRefusal::None;
    _aborted = false;
    QByteArray secret = password.toUtf8();
    int rc = SSH_AUTH_AGAIN;
    LibsshWait wait(_session, abortRequested, waitLimitMs());
    {
        LibsshNonBlocking nonBlocking(_session);
        // The library keeps the pending login: each call goes on with it, with the same arguments.
        while ((rc = ssh_userauth_password(_session, nullptr, secret.constData())) == SSH_AUTH_AGAIN)
            if (!wait.next())
                break;
    }
    secret.fill('\0');
    if (rc == SSH_AUTH_DENIED)
        _refusal = LinkRefusal::Password;
    else if (rc == SSH_AUTH_ERROR && dropped())
        _refusal = LinkRefusal::Dropped;
    if (rc != SSH_AUTH_SUCCESS) {
        _aborted = rc == SSH_AUTH_AGAIN && wait.aborted();
        // The library's text never holds the password; neither does ours.
        error = rc == SSH_AUTH_DENIED ? QStringLiteral("Authentication failed: the login or password was refused")
                : _aborted            ? QStringLiteral("Aborted")
                : rc == SSH_AUTH_AGAIN
                    ? QStringLiteral("Authentication failed: the instrument did not answer within %1 s (the connection "
                                     "timed out)")
                          .arg(double(waitLimitMs()) / 1000.0)
                    : QStringLiteral("Authentication failed: %1").arg(QString::fromUtf8(ssh_get_error(_session)));
        _failure = error;
        // A login left half done is of no use: the next step says this failure, not "not connected".
        if (rc == SSH_AUTH_AGAIN)
            close();
        return false;
    }
    _failure.clear();
    _authenticated = true;
    return true;
}

QString LibsshConnection::sessionError() const
{
    return _session != nullptr ? QString::fromUtf8(ssh_get_error(_session)) : QString();
}

bool LibsshConnection::dropped() const
{
    if (_session == nullptr || !_connected)
        return false;
    return ssh_is_connected(_session) == 0 || (ssh_get_status(_session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
}

QString decodeAnsiText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return Cp1252::decode(bytes);
}

bool runAbortCheck(const AbortCheckEvent& check, QElapsedTimer& sinceLast, int heartbeatMs)
{
    if (!check || sinceLast.elapsed() < heartbeatMs)
        return false;
    sinceLast.restart();
    bool abort = false;
    check(abort);
    return abort;
}
