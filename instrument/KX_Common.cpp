#include "instrument/KX_Common.h"

#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "core/model/GlobalVariables.h"
#include "instrument/KX_DataTransfer.h"

bool InitInstrumentComm(KXClass& connector, const std::function<void(const QString&)>& logLine)
{
    connector.KXComm_initComm();
    if (connector.KXComm_isInitialized()) {
        if (logLine)
            logLine(QStringLiteral("Communication with Brontavane KX initialised successfully."));
        return true;
    }
    // A connection the user stopped is no failure: the log says so, no box, no advice.
    if (connector.KXComm_stopped()) {
        if (logLine)
            logLine(QStringLiteral("Connecting to Brontavane KX was stopped."));
        return false;
    }
    const QString error = QStringLiteral("ERROR: Could not initialise communication with Brontavane KX!");
    if (logLine)
        logLine(error);
    // A refused host key has been explained in its own message, with what to do about it.
    if (connector.KXComm_hostKeyRefused())
        return false;
    // Why it failed goes to the log and the box: the advice below alone cannot tell a network that
    // does not answer from an instrument that answers wrong.
    const QString reason = connector.KXComm_lastErrorText().trimmed();
    if (logLine && !reason.isEmpty())
        logLine(reason);
    prompter().showMessage(error + (reason.isEmpty() ? QString() : QStringLiteral("\n\r") + reason)
                               + QStringLiteral("\n\r\n\rPlease check that the Brontavane KX:\n\r- is switched on,\n\r"
                                                "- is connected to the same network as the PC,\n\r"
                                                "- the network address is correct (check network page)."),
                           MessageKind::Error);
    return false;
}

bool CheckAndSetIPAddress(const QString& ip, KXClass& connector)
{
    if (IsValidIPAddress(TrimBlanks(ip).toString())) {
        // The trimmed address: blanks around a typed address must not reach the resolver.
        InstrumentIPList[0] = ip;
        connector.setHostname(TrimBlanks(ip).toString());
        return true;
    }
    prompter().showMessage(QStringLiteral("ERROR: '") + ip +
                               QStringLiteral("' is not a valid IP address!\n\rBrontavane KX must be connected to the "
                                              "same network as the computer,\n\rand the network (IP) address must be "
                                              "specified (check Brontavane KX network page)"),
                           MessageKind::Error);
    return false;
}
