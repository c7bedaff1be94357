// The known instruments: their list, their explorer nodes, the instrument list file and the client
// through which they are connected.
#pragma once

#include "core/model/MM_ProjectHandler.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class KXClass;
class SftpComponent;
class SshComponent;
class TInternalInstrument;

class TInstrumentHandler {
public:
    // The components are the main window's (not owned); the handler's client reports nothing
    // itself: its results and the messages of the connect steps tell the user.
    TInstrumentHandler(SftpComponent* sftp, SshComponent* ssh);
    ~TInstrumentHandler();
    TInstrumentHandler(const TInstrumentHandler&) = delete;
    TInstrumentHandler& operator=(const TInstrumentHandler&) = delete;

    const std::vector<std::shared_ptr<TInternalInstrument>>& Instruments() const { return _instruments; }
    KXClass& connector() { return *_connector; }

    std::shared_ptr<TInternalInstrument> createInstrument(const QString& serialNumber);
    // Removes the instrument and forgets the host keys of its addresses, so that an instrument
    // whose key changed (reinstalled software) can be trusted anew by connecting it again.
    void deleteInstrument(const std::shared_ptr<TInternalInstrument>& instrument);
    // Connects an address and adds the instrument found there, or marks the known one connected.
    // A failure is said in a message box with its reason; one the user stopped says nothing (the
    // connector's KXComm_stopped() tells).
    bool connectNewInstrument(const QString& IPadress);
    bool connectInstrument(const std::shared_ptr<TInternalInstrument>& instrument, const QString& IPadress);
    // Marks a connected instrument not connected (nothing goes to the instrument).
    void disconnectInstrument(const std::shared_ptr<TInternalInstrument>& instrument);

    // The instrument nodes below "KX Instruments", in list order.
    std::vector<TProjectTreeNode> instrumentNodes() const;
    // Called whenever the nodes change; the explorer rebuilds them from instrumentNodes().
    std::function<void()> onNodesChanged;
    void updateTreeView();
    // Called whenever what the list file holds changes (an instrument added, deleted or connected
    // at another address), so that the owner writes the list at once: a killed program loses
    // nothing. A failure it raises is shown; the change stays and is written with the next one.
    std::function<void()> onListChanged;

    // Writes the list file to directory + "/" + fileName (atomically). A list file that exists but
    // could not be read is kept as it is and false returned.
    bool save(const QString& directory, const QString& fileName);
    // Reads the list file and appends its instruments; false (reported) when it is missing or
    // cannot be read.
    bool load(const QString& fileName);
    // The list of another storage folder takes the place of this one: every instrument goes (a
    // view keeps its own reference), then fileName is read when it exists. Nothing is written.
    void replaceList(const QString& fileName);

private:
    // The list changed: nodes rebuilt, then onListChanged.
    void listChanged();
    void forgetHostKeys(const TInternalInstrument& instrument);
    std::shared_ptr<TInternalInstrument> findInstrument(const QString& serial) const;
    // After a refused host key: when no listed instrument uses the address but a key is stored for
    // it, offers to forget that key; true when it was forgotten.
    bool forgetUnusedHostKey(const QString& address);
    bool openConnection(const QString& address);
    bool readInstrumentsFile(const QString& path);

    std::vector<std::shared_ptr<TInternalInstrument>> _instruments;
    std::unique_ptr<KXClass> _connector;
    QString _unreadableListPath;
};
