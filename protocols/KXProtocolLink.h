// The manager's instrument side on the instrument client: its own SSH and SFTP components.
#pragma once

#include "protocols/ProtocolInstrumentLink.h"

#include <functional>
#include <memory>

class KXClass;
class SftpComponent;
class SshComponent;

class TKXProtocolLink : public TProtocolInstrumentLink {
public:
    // Without components the link makes its own (libssh); given ones are not owned.
    TKXProtocolLink(QString instrumentName, QString address, bool connected, SftpComponent* sftp = nullptr,
                    SshComponent* ssh = nullptr);
    ~TKXProtocolLink() override;

    // The address check before a transfer (it shows its own message); none: every address passes.
    std::function<bool()> addressCheck;
    QString instrumentName() const override { return _name; }
    QString currentAddress() const override { return _address; }
    bool isConnected() const override { return _connected; }
    bool checkAndSetAddress() override;
    bool linkGivenUp() const override;
    bool stopped() const override;
    int updateSpreadList() override;
    TKXData spreadListRecord(int index) override;
    int updateProtocolList() override;
    TKXData protocolListRecord(int index) override;
    bool getProtocolFileByName(const QString& remoteName, const QString& localPath) override;
    bool putProtocolFileByName(const QString& localPath, bool allowOverwrite) override;
    bool deleteProtocolFileByName(const QString& remoteName) override;
    bool deleteSpreadFileByName(const QString& remoteName) override;
    TKXData updateXMLForFile(const QString& remoteName) override;

    KXClass& client() { return *_client; }

    // How often a wait of the link lets the window answer.
    static constexpr int KeepAnsweringMs = 50;

private:
    bool removeByName(const QString& remoteName);
    void ensureSession();

    QString _name;
    QString _address;
    bool _connected;
    std::unique_ptr<SftpComponent> _ownSftp;
    std::unique_ptr<SshComponent> _ownSsh;
    SftpComponent* _sftp;
    SshComponent* _ssh;
    std::unique_ptr<KXClass> _client;
};

// The instrument's summary reader over a file's text, for "Analyse file" on the PC.
TKXData ReadKXSummary(const QString& text, bool spread, bool protocol);
