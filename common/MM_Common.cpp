/*
 * Helpers shared across the program: messages and an error log, membership tests, number and path
 * text, splitting of delimited text, reading of text files, unique file and folder names, file
 * listing and copying, and a few numeric routines. Text files are read as Windows-1252 through
 * Cp1252, and the log is written the same way. File failures are raised as FileIOException, whose
 * text the user sees. Messages go through prompter(), and the error log goes to the file named by
 * the global ErrorLogFileName, which must be set before LogError is asked to write to a file.
 */
#include "common/MM_Common.h"

#include "common/AppPaths.h"
#include "common/Cp1252.h"
#include "common/KXException.h"
#include "common/UserPrompter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

// Empty until set; while it is empty, LogError with toFile shows a warning and writes nothing.
QString ErrorLogFileName;

void ShowTimedMessage(const QString& text, bool showBox)
{
    // The wall-clock time is prefixed, e.g. "14:03:07: Disk full".
    const QString message = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(": ") + text;
    if (showBox)
        prompter().showMessage(message);
    else
        prompter().debugOutput(message);
}

void LogError(const QString& text, uint8_t code, bool toFile, bool quiet)
{
    // The code is appended on screen as "text (3)"; quiet sends the message to debug output
    // instead of a message box.
    ShowTimedMessage(text + QStringLiteral(" (") + QString::number(code) + QLatin1Char(')'), !quiet);
    if (!toFile)
        return;
    if (ErrorLogFileName.isEmpty()) {
        prompter().showMessage(QStringLiteral("You must specify a logfile!"), MessageKind::Warning);
        return;
    }
    const QFileInfo info(ErrorLogFileName);
    // mkpath also succeeds when the folder already exists, so this runs harmlessly on every call.
    if (!QDir().mkpath(info.absolutePath()))
        throw FileIOException(QStringLiteral("Cannot create folder %1").arg(info.absolutePath()));
    QFile file(ErrorLogFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw FileIOException(QStringLiteral("Cannot open %1: %2").arg(ErrorLogFileName, file.errorString()));
    // One report is one line: line breaks inside the text (a file name from outside, say) must not
    // forge further lines.
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Each report becomes "yyyy-MM-dd hh:mm:ss: (code) text" followed by CR LF.
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                         QStringLiteral(": (") + QString::number(code) + QStringLiteral(") ") + oneLine +
                         QStringLiteral("\r\n");
    const QByteArray bytes = Cp1252::encode(line);
    // A short write counts as a failure just like an error.
    if (file.write(bytes) != bytes.size())
        throw FileIOException(QStringLiteral("Cannot write %1: %2").arg(ErrorLogFileName, file.errorString()));
}

void LogErrorQuiet(const QString& text, uint8_t code)
{
    LogError(text, code, true, true);
}

bool IsIntegerInArray(int value, const std::vector<int>& values)
{
    for (const int v : values)
        if (v == value)
            return true;
    return false;
}

bool IsStringInArray(const QString& value, const QStringList& values)
{
    // The comparison is exact and case-sensitive, as is the loop in the overload below.
    return values.contains(value, Qt::CaseSensitive);
}

bool IsStringInArray(const QString& value, const TStringArray& values)
{
    for (const QString& v : values)
        if (v == value)
            return true;
    return false;
}

QString IntegerToString(int n)
{
    return QString::number(n);
}

QString FloatToString(double value, bool useFormat, TFloatFormat format, int precision, int digits)
{
    return useFormat ? formatFloat(value, format, precision, digits) : floatToStr(value);
}

QString AddTrailingPathDelimiter(const QString& path)
{
    // Only '/' counts as a delimiter; an empty path becomes "/".
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString ExcludeTrailingPathDelimiters(QString path)
{
    // A lone "/" is kept as the root; "a//" becomes "a".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QStringView TrimBlanks(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    // Every code unit up to the space, control characters included, counts as blank.
    while (b < e && text[b].unicode() <= u' ')
        ++b;
    while (e > b && text[e - 1].unicode() <= u' ')
        --e;
    return text.sliced(b, e - b);
}

QString EnsureTrailingBackslash(const QString& path)
{
    // " C:/x " gives "C:/x/": blanks and control characters are trimmed first, then '/' is added
    // when missing.
    return AddTrailingPathDelimiter(TrimBlanks(path).toString());
}

// Spreadsheet column letters in a base-26 system without a zero digit: 1 gives "A", 26 gives "Z"
// and 28 gives "AB" (27 % 26 is 1 for 'B', then 0 for 'A'); 0 or less gives "".
QString ColumnLetters(int n)
{
    QString out;
    while (n > 0) {
        --n;
        out.prepend(QChar(u'A' + n % 26));
        n /= 26;
    }
    return out;
}

int CountCharacter(const QString& text, QChar ch)
{
    return static_cast<int>(text.count(ch));
}

QStringList SplitDelimitedText(QChar delimiter, const QString& text)
{
    QStringList items;
    const qsizetype n = text.size();
    // Blank means a code unit from 1 to the space; code 0 is excluded because it ends the text at
    // the loop below.
    auto isBlank = [&](qsizetype i) { return i < n && text[i].unicode() >= 1 && text[i].unicode() <= ' '; };
    qsizetype p = 0;
    while (isBlank(p))
        ++p;
    while (p < n && text[p].unicode() != 0) {
        QString item;
        // A quoted item keeps its blanks and delimiters, and a doubled quote stands for one quote:
        // a, "b ""c""" gives "a" and b "c".
        if (text[p] == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (text[p] == QLatin1Char('"')) {
                    if (p + 1 < n && text[p + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const qsizetype start = p;
            // An unquoted item also ends at a blank, so "a b" splits into "a" and "b" even without
            // a delimiter.
            while (p < n && text[p].unicode() > ' ' && text[p] != delimiter)
                ++p;
            item = text.mid(start, p - start);
        }
        items << item;
        while (isBlank(p))
            ++p;
        if (p < n && text[p] == delimiter) {
            // Only a delimiter that is the very last character adds an empty last item: "a," gives
            // "a" and "", but "a, " gives just "a".
            if (p + 1 >= n)
                items << QString();
            do
                ++p;
            while (isBlank(p));
        }
    }
    return items;
}

QString ReadWholeTextFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw FileIOException(QStringLiteral("Cannot open file %1: %2").arg(fileName, file.errorString()));
    const QString text = Cp1252::decode(file.readAll());
    QString out;
    out.reserve(text.size() + text.size() / 20 + 2);
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Every line ending becomes CR LF, and the last line gets one too: "a\nb" becomes
    // "a\r\nb\r\n", and an empty file gives "".
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        out += QStringView(text).mid(start, end - start);
        out += QStringLiteral("\r\n");
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return out;
}

namespace {
// A name is taken by anything there: a file, a folder or a symlink (a dangling one too).
bool nameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
} // namespace

// A counter from 0 goes before the last dot: a taken "log.txt" tries "log0.txt", then "log1.txt";
// "a.tar.gz" gives "a.tar0.gz", and a name without a dot gets the number at its end.
QString UniqueFileName(const QString& path)
{
    if (!nameTaken(path))
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString fileName = path.mid(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString ext = dot < 0 ? QString() : fileName.mid(dot);
    for (int i = 0; i < std::numeric_limits<int>::max(); ++i) {
        const QString candidate = folder + base + QString::number(i) + ext;
        if (!nameTaken(candidate))
            return candidate;
    }
    return path;
}

// Trailing slashes are ignored for the check, but a free name comes back as given. A taken one
// drops everything from its last dot and gets a counter: "data.v2" tries "data0".
QString UniqueFolderName(const QString& path)
{
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    if (!nameTaken(clean))
        return path;
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString parent = clean.left(slash + 1);
    QString name = clean.mid(slash + 1);
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
        name = name.left(dot);
    for (int i = 0; i < std::numeric_limits<int>::max(); ++i) {
        const QString candidate = parent + name + QString::number(i);
        if (!nameTaken(candidate))
            return candidate;
    }
    return path;
}

QString ParentFolder(const QString& path)
{
    // The result is absolute and cleaned, and the root is its own parent: "/a/b/" gives "/a".
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    return clean == QLatin1String("/") ? clean : QDir::cleanPath(clean + QStringLiteral("/.."));
}

QStringList ListFiles(const QString& mask, int attributes)
{
    const qsizetype slash = mask.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : mask.left(slash + 1);
    QString pattern = mask.mid(slash + 1);
    if (pattern.isEmpty())
        return {}; // a folder without a pattern matches nothing
    // Widened to "*" so that names without a dot match as well.
    if (pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");
    QDir dir(folder);
    if (!dir.exists())
        return {};
    // Hidden and system entries are always listed; only bare names come back, in no particular
    // order.
    QDir::Filters filters = QDir::Hidden | QDir::System;
    if (attributes & faFiles)
        filters |= QDir::Files;
    if (attributes & faDirectories)
        filters |= QDir::Dirs;
    return dir.entryList(QStringList{pattern}, filters, QDir::Unsorted);
}

QString GetWindowsUserName()
{
    return AppPaths::userName();
}

QString GetDocumentsFolder()
{
    return AppPaths::documentsFolder();
}

QString MyDocumentsFolder()
{
    return AppPaths::documentsFolder();
}

QString CommonDocumentsFolder()
{
    return AppPaths::sharedDocumentsFolder();
}

void CopyFileByStreams(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileIOException(QStringLiteral("Cannot open file %1: %2").arg(source, in.errorString()));
    // Truncating the target first would wipe a source that is the same file.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileIOException(QStringLiteral("Cannot create file %1: %2").arg(target, out.errorString()));
    // A 64 KiB buffer on the stack; a read of 0 bytes ends the copy, and a negative one is an
    // error.
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            throw FileIOException(QStringLiteral("Cannot read file %1: %2").arg(source, in.errorString()));
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            throw FileIOException(QStringLiteral("Cannot write file %1: %2").arg(target, out.errorString()));
    }
}

void GeometricMeanAndStdDev(const std::vector<double>& values, double& geomMean, double& geomStdDev)
{
    if (values.empty()) {
        geomMean = 0;
        geomStdDev = 0;
        return;
    }
    const double n = static_cast<double>(values.size());
    std::vector<double> logs;
    logs.reserve(values.size());
    double sum = 0;
    for (const double v : values) {
        // Values below 1, zero and negatives included, count as 1 (log 0), so the log is always
        // defined.
        logs.push_back(std::log(v < 1 ? 1.0 : v));
        sum += logs.back();
    }
    const double mean = sum / n;
    double var = 0;
    for (const double l : logs)
        var += (l - mean) * (l - mean);
    // Divides by n, not n - 1. For {1, 100} the logs are 0 and 4.605 with mean 2.303, giving
    // geomMean 10 and geomStdDev 10.
    var /= n;
    geomMean = std::exp(mean);
    geomStdDev = std::exp(std::sqrt(var));
}

bool IsValidIPAddress(const QString& text)
{
    QString rest = text.trimmed();
    QStringList parts;
    // Splits at the first three dots into four parts, each of which must parse as an integer:
    // "1.2.3" fails on an empty fourth part, and "1.2.3.4.5" fails on "4.5".
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0) {
            parts << rest;
            rest.clear();
        } else {
            parts << rest.left(dot);
            rest = rest.mid(dot + 1);
        }
    }
    parts << rest;
    for (const QString& part : parts)
        if (!tryStrToInt(part))
            return false;
    return true;
}

double RoundToDecimals(int n, double x)
{
    // With n of 0 or less, f is 1 and x rounds to a whole number. For n = 1 and x = 0.25, 2.5 +
    // 0.5 truncates to 3, giving 0.3.
    const double f = n > 0 ? std::pow(10.0, n) : 1.0;
    return std::trunc(x * f + 0.5) / f;
}

double RoundToSignificant(int n, double x)
{
    // Zero returns +0, and NaN and infinities return unchanged.
    if (x == 0 || !std::isfinite(x))
        return x == 0 ? 0 : x;
    const int k = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    // k is the decimal exponent of the first digit and e the number of decimals to keep. For n = 2
    // and x = 0.5123, k = -1 and e = 2, so 51.23 rounds to 51, giving 0.51; for x = 12345, e = -3
    // gives 12 * 1000 = 12000.
    const int e = n - 1 - k;
    // Dividing by a power of ten that is exact keeps results such as 0.51 exact to the last bit.
    double result = 0;
    if (e >= 0) {
        const double f = std::pow(10.0, e);
        // nearbyint follows the current rounding mode, which sends ties to even by default: with n
        // = 2, 0.125 gives 12.5, then 12, then 0.12.
        result = std::nearbyint(x * f) / f;
    } else {
        const double f = std::pow(10.0, -e);
        result = std::nearbyint(x / f) * f;
    }
    // Near the ends of the double range the power of ten overflows: the value keeps its digits.
    return std::isfinite(result) ? result : x;
}
