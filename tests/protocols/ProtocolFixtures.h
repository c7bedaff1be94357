// Small ADR and ORG files of the older system, written as the field software wrote them (CR LF).
#pragma once

#include <QByteArray>
#include <QString>

namespace protofix {

// Two cables of four take-outs, named electrodes, a described spread; addresses above 64 on cable 2.
QByteArray namedLineAdr();
// Two cables side by side (roll-along X move 0, so 2-D with a Y move of 1).
QByteArray grid2dAdr();
// Plain form: addresses one per line (one with a comment after it), then plain numeric names.
QByteArray plainAdr();
// A line of `n` electrodes in the plain form, addresses 1..n, names "1-1".."1-n".
QByteArray lineAdr(int n);

} // namespace protofix
