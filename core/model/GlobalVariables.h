// The variables several windows share: the settings object, remembered folders and instrument addresses.
#pragma once

#include "core/model/ApplicationSettings.h"

#include <QString>
#include <array>
#include <memory>

// Made and given its folders by the main window at start; lives until the process ends.
extern std::unique_ptr<TApplicationSettins> AppSettings;
// Initial folder of the explorer's file dialogs; the folder of the last file added or linked.
extern QString LastUsedDirectory;
// Initial folder of the export save dialogs; not kept between runs.
extern QString ExportDirectory;
extern bool OpenLastProjectOnStart;
extern QString SpreadsAndProtocolsDirectory;
// "Protocols" at start.
extern QString ProtocolsFolderName;
// Copies of the default spreads and protocols folder, made before the user settings are read.
extern QString ProtocolManagerDirectory;
extern QString ConverterOutputDirectory;
extern QString UpdateDirectory;
extern QString ProjectDownloadDirectory;
// Remembered instrument addresses: element 0 "Enter IP address here", elements 1 to 8 empty at start.
extern std::array<QString, 9> InstrumentIPList;
