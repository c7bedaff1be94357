// The SFTP version 3 messages the client needs: requests written, answers parsed (bounded).
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace sftpwire {

// Message types.
enum : quint8 {
    FXP_INIT = 1,
    FXP_VERSION = 2,
    FXP_OPEN = 3,
    FXP_CLOSE = 4,
    FXP_READ = 5,
    FXP_WRITE = 6,
    FXP_LSTAT = 7,
    FXP_FSTAT = 8,
    FXP_OPENDIR = 11,
    FXP_READDIR = 12,
    FXP_REMOVE = 13,
    FXP_STATUS = 101,
    FXP_HANDLE = 102,
    FXP_DATA = 103,
    FXP_NAME = 104,
    FXP_ATTRS = 105,
};

// Status codes of FXP_STATUS.
enum : quint32 { FX_OK = 0, FX_EOF = 1, FX_NO_SUCH_FILE = 2, FX_PERMISSION_DENIED = 3 };
// A later version's "no such path", which some servers send to version 3 clients as well.
constexpr quint32 FX_NO_SUCH_PATH = 10;

// Attribute flags and the file-type bits of the permissions.
enum : quint32 {
    ATTR_SIZE = 0x1,
    ATTR_UIDGID = 0x2,
    ATTR_PERMISSIONS = 0x4,
    ATTR_ACMODTIME = 0x8,
    ATTR_EXTENDED = 0x80000000u,
};
constexpr quint32 TypeMask = 0170000;
constexpr quint32 TypeRegular = 0100000;
constexpr quint32 TypeDirectory = 0040000;
constexpr quint32 TypeSymlink = 0120000;

// The flags of FXP_OPEN.
enum : quint32 { OpenRead = 0x1, OpenWrite = 0x2, OpenCreate = 0x8, OpenTruncate = 0x10, OpenExclusive = 0x20 };

// Answers longer than this are refused: ours ask for at most a few hundred KiB.
constexpr quint32 MaxMessageBytes = 1024 * 1024;
// The version a server answers with, its extensions included, takes a few hundred bytes.
constexpr quint32 MaxVersionBytes = 64 * 1024;

struct Attributes {
    quint32 flags = 0;
    quint64 size = 0;
    quint32 uid = 0;
    quint32 gid = 0;
    quint32 permissions = 0;
    quint32 atime = 0;
    quint32 mtime = 0;
    bool hasType() const { return (flags & ATTR_PERMISSIONS) != 0; }
    quint32 type() const { return permissions & TypeMask; }
    bool hasSize() const { return (flags & ATTR_SIZE) != 0; }
};

// One entry of FXP_NAME: the name's bytes as the peer sent them, and its attributes.
struct NameEntry {
    QByteArray name;
    Attributes attributes;
};

// One answer of the peer.
struct Reply {
    quint8 type = 0;
    quint32 id = 0;         // the request's id (the version for FXP_VERSION)
    quint32 length = 0;     // the message's bytes on the wire, its length field aside
    quint32 status = 0;     // FXP_STATUS
    QString message;        // FXP_STATUS
    QByteArray handle;      // FXP_HANDLE
    QByteArray data;        // FXP_DATA; refers to the caller's buffer (valid until it changes)
    Attributes attributes;  // FXP_ATTRS
    std::vector<NameEntry> names; // FXP_NAME
};

// Whole messages, length prefix included.
QByteArray init();
QByteArray open(quint32 id, const QByteArray& path);
// With other flags, and the permissions a created file gets (0: none sent).
QByteArray open(quint32 id, const QByteArray& path, quint32 flags, quint32 permissions);
QByteArray lstat(quint32 id, const QByteArray& path);
QByteArray fstat(quint32 id, const QByteArray& handle);
QByteArray read(quint32 id, const QByteArray& handle, quint64 offset, quint32 length);
QByteArray close(quint32 id, const QByteArray& handle);
QByteArray write(quint32 id, const QByteArray& handle, quint64 offset, const char* data, quint32 length);
QByteArray openDir(quint32 id, const QByteArray& path);
QByteArray readDir(quint32 id, const QByteArray& handle);
QByteArray remove(quint32 id, const QByteArray& path);

// Takes the first whole message off the front of `buffer`. nullopt with `error` empty when more
// bytes are needed; nullopt with `error` set when the bytes are not a message this client accepts.
// `consumed` is the number of bytes taken.
std::optional<Reply> takeReply(const char* buffer, qsizetype available, qsizetype& consumed, QString& error);

// "no such file", "permission denied", ... for a status code.
QString statusText(quint32 status);
// Why an answer is not the one asked for: the status's text and what the server said with it
// ("permission denied (the instrument said: ...)"), or "unexpected answer". A status of success
// where something else was asked for says so instead of "no error".
QString answerText(const Reply& reply);

// The kind of file the attributes tell: "directory", "file", "symlink", "special" or "unknown".
QString typeText(const Attributes& attributes);
// The announced size (capped to qint64), `missing` when none was announced.
qint64 sizeOf(const Attributes& attributes, qint64 missing);

// Names on the peer are bytes, not always UTF-8. A byte that is no part of valid UTF-8 stands in
// the text as the lone surrogate U+DC80 + (byte - 0x80), which valid UTF-8 never gives: a name
// read from a listing is sent back as the very bytes it came as.
QString nameText(const QByteArray& bytes);
QByteArray nameBytes(const QString& text);
// The text holds such a stand-in byte.
bool hasStandInBytes(const QString& text);
// The text with each stand-in byte and each control character shown as "\xHH" (for messages).
QString shownName(const QString& text);
// The text with each stand-in byte replaced by `by`.
QString replaceStandIns(const QString& text, QChar by);

} // namespace sftpwire
