// An instrument's protocol folder held in a local folder, with failures on request and a call log.
#pragma once

#include "protocols/ProtocolInstrumentLink.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <vector>

class FakeProtocolInstrument : public TProtocolInstrumentLink {
public:
    explicit FakeProtocolInstrument(QString folder) : _folder(std::move(folder)) {}

    QString instrumentName() const override { return QStringLiteral("KX-0042"); }
    QString currentAddress() const override { return QStringLiteral("192.168.23.150"); }
    bool isConnected() const override { return connected; }
    bool checkAndSetAddress() override { return addressAccepted; }
    int updateSpreadList() override;
    TKXData spreadListRecord(int index) override;
    int updateProtocolList() override;
    TKXData protocolListRecord(int index) override;
    bool getProtocolFileByName(const QString& remoteName, const QString& localPath) override;
    bool putProtocolFileByName(const QString& localPath, bool allowOverwrite) override;
    bool deleteProtocolFileByName(const QString& remoteName) override;
    bool deleteSpreadFileByName(const QString& remoteName) override;
    TKXData updateXMLForFile(const QString& remoteName) override;

    bool connected = true;
    bool addressAccepted = true;
    // Transfers of these file names raise, as the client does with raise-on-error on.
    QSet<QString> failing;
    QStringList calls;
    // The progress each file transfer reports before it ends (also one that fails), and what runs
    // after each report (a test lets the window's timer show it).
    std::vector<int> percents;
    std::function<void()> afterPercent;

private:
    std::vector<TKXData> list(bool spreads);
    void reportPercents();
    QString _folder;
    std::vector<TKXData> _spreads;
    std::vector<TKXData> _protocols;
};
