/*
 * Defines the shared variables. AppSettings starts null and every folder string empty, apart from
 * ProtocolsFolderName.
 */
#include "core/model/GlobalVariables.h"

std::unique_ptr<TApplicationSettins> AppSettings;
QString LastUsedDirectory;
QString ExportDirectory;
bool OpenLastProjectOnStart = false;
QString SpreadsAndProtocolsDirectory;
QString ProtocolsFolderName = QStringLiteral("Protocols");
QString ProtocolManagerDirectory;
QString ConverterOutputDirectory;
QString UpdateDirectory;
QString ProjectDownloadDirectory;
std::array<QString, 9> InstrumentIPList{QStringLiteral("Enter IP address here")};
