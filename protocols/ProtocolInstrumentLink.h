// What the spread and protocol manager needs of the instrument: its spread and protocol folder.
#pragma once

#include "protocols/SpreadProtocolSummary.h"

#include <QString>

#include <functional>

// Operations may raise KXException (the client's raise-on-error switch); the manager catches each
// one, logs it and goes on.
class TProtocolInstrumentLink {
public:
    virtual ~TProtocolInstrumentLink() = default;

    virtual QString instrumentName() const = 0;
    virtual QString currentAddress() const = 0;
    virtual bool isConnected() const = 0;
    // The address check before a transfer; it shows its own message and answers False to stop.
    virtual bool checkAndSetAddress() { return true; }
    // The link was given up (the instrument stopped answering, or "Stop"): what is under way ends
    // instead of waiting again or reporting each file that is left.
    virtual bool linkGivenUp() const { return false; }
    // The last operation ended because the user stopped it (stopRequested): no failure, nothing
    // raised, and the manager says that it stopped.
    virtual bool stopped() const { return false; }

    // Lists of the instrument's spread and protocol files, read without the spreads' full analysis.
    virtual int updateSpreadList() = 0;
    virtual TKXData spreadListRecord(int index) = 0;
    virtual int updateProtocolList() = 0;
    virtual TKXData protocolListRecord(int index) = 0;

    // `remoteName` exactly as listed; the local file is `localPath`.
    virtual bool getProtocolFileByName(const QString& remoteName, const QString& localPath) = 0;
    // Spreads and protocols alike go to the instrument's protocol folder under their file name.
    virtual bool putProtocolFileByName(const QString& localPath, bool allowOverwrite) = 0;
    virtual bool deleteProtocolFileByName(const QString& remoteName) = 0;
    virtual bool deleteSpreadFileByName(const QString& remoteName) = 0;
    // The full summary of one file on the instrument.
    virtual TKXData updateXMLForFile(const QString& remoteName) = 0;

    // Progress: the XML list being read (file name and percent) and the current file's transfer.
    std::function<void(const QString& name, int percent)> xmlUpdated;
    std::function<void(int percent)> percentDone;
    // A line for the log about the link itself (it allows one channel only, it was made again).
    std::function<void(const QString& line)> notice;
    // Called while a transfer waits (connecting and logging in included), so the window keeps
    // answering; then stopRequested is asked: true ends the wait under way ("Stop").
    std::function<void()> keepAlive;
    std::function<bool()> stopRequested;
};

// The full summary of a file's text (the instrument's summary reader), used to analyse PC files.
using TSummaryReader = std::function<TKXData(const QString& text, bool spread, bool protocol)>;
