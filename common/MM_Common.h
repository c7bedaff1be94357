// Small stateless helpers every subsystem calls, the dynamic array types and the coded error log.
#pragma once

#include "common/FloatText.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <vector>

using TStringArray = std::vector<QString>;
using TBooleanArray = std::vector<bool>;
using TIntegerArray = std::vector<int32_t>;

// Path of the error log; empty until the main window sets it at start-up.
extern QString ErrorLogFileName;

// Error codes of the coded error reporter.
namespace ErrorCode {
constexpr uint8_t TempFilesNotRemoved = 0;
constexpr uint8_t UnreadableProjectList = 3;
constexpr uint8_t MissingFile = 4;
constexpr uint8_t MalformedFile = 5;
constexpr uint8_t WindowNotFound = 6;
constexpr uint8_t DatabaseQuery = 7;
constexpr uint8_t SorterLength = 8;
constexpr uint8_t ActiveFlagsLength = 9;
} // namespace ErrorCode

// "hh:mm:ss: text" in a plain box (showBox) or to the debug output.
void ShowTimedMessage(const QString& text, bool showBox);
// The coded error reporter: box (or debug output when quiet) with "text (code)", then, with toFile,
// one line "yyyy-mm-dd hh:mm:ss: (code) text" CR LF (Windows-1252; line breaks in the text become
// blanks) appended to ErrorLogFileName, whose missing folders are created. An empty log path shows
// "You must specify a logfile!". A log file that cannot be written raises FileIOException.
void LogError(const QString& text, uint8_t code, bool toFile, bool quiet);
void LogErrorQuiet(const QString& text, uint8_t code);

bool IsIntegerInArray(int value, const std::vector<int>& values);
bool IsStringInArray(const QString& value, const QStringList& values);
bool IsStringInArray(const QString& value, const TStringArray& values);
QString IntegerToString(int n);
// With useFormat: formatFloat(value, format, precision, digits); else floatToStr(value).
QString FloatToString(double value, bool useFormat = false, TFloatFormat format = TFloatFormat::ffGeneral,
                      int precision = 15, int digits = 0);
// The path with "/" appended unless it already ends in one; "" gives "/".
QString AddTrailingPathDelimiter(const QString& path);
// The path without the "/" it ends in, however many; "/" itself stays.
QString ExcludeTrailingPathDelimiters(QString path);
// Blanks and control characters (every code up to ' ') trimmed from both ends; a view into `text`.
QStringView TrimBlanks(QStringView text);
// Blanks and control characters trimmed from both ends, then "/" appended as above.
QString EnsureTrailingBackslash(const QString& path);
// Spreadsheet column letters: 1 A, 26 Z, 27 AA, 703 AAA; 0 or less "".
QString ColumnLetters(int n);
int CountCharacter(const QString& text, QChar ch);
// Items split at the delimiter under the non-strict rules: blanks and control characters also
// separate items, and double quotes group text that holds separators.
QStringList SplitDelimitedText(QChar delimiter, const QString& text);
// The whole file, read as Windows-1252, each line followed by CR LF. Raises FileIOException.
QString ReadWholeTextFile(const QString& fileName);

// Deletes a file or folder tree without following symlinks (a link is removed, never what it points
// to). Refuses "", "/", the home folder and every folder that holds it. False on any failure.
bool DeleteFolderTree(const QString& path);
bool DeleteTempFolder(const QString& path);
// Moves a file or folder into `target` when that is an existing folder, else to `target` (missing
// folders are created). Never replaces anything: a folder that lands on a folder of the same name
// merges into it only when no file of either would be replaced (else nothing moves). Across file
// systems it copies, then deletes the original. Refuses to move the home folder or a folder into
// itself.
bool MoveFileOrFolder(const QString& source, const QString& target);
// Progress of a copy: bytes done and in all; returning false cancels the copy.
using CopyProgress = std::function<bool(qint64 done, qint64 total)>;
// Copies a file or folder tree into `target` when that is an existing folder, else to `target`.
// Every file is written under a temporary name and renamed, so a cancelled or failed copy leaves no
// half-written file. Before replacing a file the prompter asks: Yes replaces it, No skips it, Cancel
// ends the copy (False). Without `progress` the prompter's progress box shows it and can cancel.
// Symlinks inside the tree are copied as links; a folder is never copied into itself.
bool CopyFileOrFolder(const QString& source, const QString& target, const CopyProgress& progress = {});
// The path itself when free, else name + i + extension for the first free i = 0, 1, 2 ... A name
// is taken by anything there (file, folder or symlink). Nothing is created.
QString UniqueFileName(const QString& path);
QString UniqueFolderName(const QString& path);
// The cleaned absolute path of the folder that contains `path`.
QString ParentFolder(const QString& path);

enum ListFilesAttributes { faFiles = 1, faDirectories = 2, faAnyFile = 3 };
// Names (without folder) of the entries matching mask (folder + "/" + pattern).
QStringList ListFiles(const QString& mask, int attributes = faAnyFile);

QString GetWindowsUserName();
QString GetDocumentsFolder();
QString MyDocumentsFolder();
QString CommonDocumentsFolder();
// Copies source into target (created or truncated; the same file is left alone). Raises
// FileIOException.
void CopyFileByStreams(const QString& source, const QString& target);

// Geometric mean and spread; values below 1 count as 1; population variance.
void GeometricMeanAndStdDev(const std::vector<double>& values, double& geomMean, double& geomStdDev);
bool IsValidIPAddress(const QString& text);
double RoundToDecimals(int n, double x);
double RoundToSignificant(int n, double x);
