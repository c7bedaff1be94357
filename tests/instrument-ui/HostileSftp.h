// A simulated instrument whose SFTP server misbehaves in one way: it never answers, answers its
// start with a message no server sends, stops answering once a request names a path, or trickles
// its answers a byte at a time. The instrument's real server runs behind a relay in its root.
//
//   InstrumentSim sim(hostileSftpOptions(HostileSftp::HangOn, "/etc/hostname"));
//   KX_START_SIM_OR_SKIP(sim);
//   ASSERT_TRUE(installHostileSftp(sim));
#pragma once

#include "tests/instrument-sim/InstrumentSim.h"

#include <QString>

enum class HostileSftp {
    Silent,       // the start (INIT) is never answered
    HugeVersion,  // the start is answered by a VERSION message of 65,537 bytes
    HugeLength,   // the start is answered by a length of 2^31
    HangOn,       // the real server, until a file or folder whose path holds `pattern` is opened:
                  // nothing is answered from then on
    Trickle,      // the real server; after its VERSION every byte comes alone, one per 100 ms
    AnswerTwice,  // the real server, but the answer to every request whose message holds `pattern`
                  // comes twice
};

// Options for a simulated instrument at `address` whose SFTP sessions (every session: the instrument
// is reached over SFTP only) go to the relay.
InstrumentSim::Options hostileSftpOptions(HostileSftp mode, const QString& address,
                                          const QByteArray& pattern = QByteArray());
// Puts the relay into the started instrument's root.
bool installHostileSftp(const InstrumentSim& sim);
// How many times the instrument let root log in so far (each a connection of its own).
int loginsAccepted(const InstrumentSim& sim);
