// The two link steps every instrument window takes: open the link (with its log line) and take
// a network address.
#pragma once

#include <QString>
#include <functional>

class KXClass;

// Opens the client's connection; the outcome goes to the window's log and, on failure, with its
// reason also to a message box with what to check (not when a refused host key was explained
// already, nor when the user stopped the connection: the log says that it stopped).
bool InitInstrumentComm(KXClass& connector, const std::function<void(const QString&)>& logLine);

// The trimmed address must be a four-part network address; it then becomes entry 0 of the recent
// addresses and the client's host. Otherwise a message box says what is wrong.
bool CheckAndSetIPAddress(const QString& ip, KXClass& connector);
