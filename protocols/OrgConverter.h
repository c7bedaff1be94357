// One run of the ORG to protocol conversion over the file's bytes: the header, the address file
// it names, and every data line into the protocol (or the pseudo-point table) and the logs.
#pragma once

#include "common/AtomicFile.h"
#include "common/TD_Utils.h"
#include "protocols/ByteBuffer.h"
#include "protocols/FocusDepthCache.h"
#include "protocols/ProtocolText.h"
#include "protocols/RIP_ConvertADRtoXML.h"
#include "protocols/RIP_ConvertORGtoXML.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>

class OrgConverter {
public:
    OrgConverter(const QString& orgPath, const QString& outputPath, const TOrgConversionOptions& options,
                 TOrgConversionLog& log);

    // Runs the conversion of the file's bytes; False when the run stops before the output is made.
    // The output goes to a temporary file as it grows, which commit() puts in place; a run that
    // fails or is not committed leaves nothing behind.
    bool run(const QByteArray& bytes);
    void commit();
    bool invalidElectrodes = false;
    bool addressFileMissing = false;
    int duplicateUses = 0;
    int measuresLeftOut = 0;

private:
    // Both numbers within 0 and the spread's electrodes; those outside are logged and flagged.
    bool checkElectrodeRange(int a, int b)
    {
        const int n = CurrentSpread.nElec;
        const bool within = n >= 0 && static_cast<unsigned>(a) <= static_cast<unsigned>(n)
                            && static_cast<unsigned>(b) <= static_cast<unsigned>(n);
        return within || reportOutOfRange(a, b);
    }
    bool reportOutOfRange(int a, int b);
    bool usedTwice(int C1, int C2, int P1, int P2, bool sevenChannels) const
    {
        const std::array<int, 4> e = {C1, C2, P1, P2};
        auto anyTwoEqual = [&](bool remotesMayRepeat) {
            for (size_t i = 0; i < 4; ++i)
                for (size_t j = i + 1; j < 4; ++j)
                    if (e[i] == e[j] && !(remotesMayRepeat && e[i] == 0))
                        return true;
            return false;
        };
        if (sevenChannels)
            // A pole-pole line has both remote electrodes at 0; they are two electrodes, not one used twice.
            return anyTwoEqual(_code == 4);
        if (_code == 0)
            return false;
        if (_code == 4)
            return (C1 == P1 && C1 != 0) || (C2 == P2 && C2 != 0);
        if (_code >= 1 && _code <= 15)
            return anyTwoEqual(false);
        return false;
    }
    void reportDuplicate(const QString& end);
    // The note is either text or the file's own bytes (`rawNote`, in the system's code page).
    void writeReceiver(int C1, int C2, int P1, int P2, const NumberText& p1, const NumberText& p2, bool focus,
                       const QString* note, QByteArrayView rawNote = {});
    void writeTextLine(int C1, int C2, int P1, int P2);
    void openMeasureFor(int C1, int C2);
    void finishMeasure();
    // "C1 C2 " of the current line, the start of the log line of each of its receivers.
    struct TxText {
        char text[32] = {};
        int length = 0;
    };
    void usedPair(const TxText& tx, const NumberText& p1, const NumberText& p2, bool written);
    void echo(const NumberText& number);
    void flushOutput();
    QString lineText() const { return IntToText(_lineNumber); }

    QString _orgPath;
    QString _outputPath;
    QString _outputFileName;
    TOrgConversionOptions _options;
    TOrgConversionLog& _log;
    // The output not yet written to the file: a few hundred kilobytes at a time, so that a large
    // protocol is neither held whole nor spread over fresh memory.
    static constexpr qsizetype OutputChunkBytes = 256 * 1024;
    ByteBuffer _out{OutputChunkBytes + 64 * 1024};
    std::optional<AtomicFileWriter> _file;
    // The numbers of the current line, separated by tabs: at most ten numbers in any layout.
    char _echo[10 * (NumberText::Size + 1)];
    qsizetype _echoLength = 0;
    int _code = 0;
    int _lineNumber = 0;
    // The transmitter of the current measurement. Its Measure is written with its first receiver,
    // so that a transmitter whose receivers were all left out leaves no empty Measure behind.
    bool _txKnown = false;
    int _txC1 = 0;
    int _txC2 = 0;
    int _txLine = 0;
    bool _measurePending = false;
    bool _measureOpen = false;
    FocusDepthCache _depths;
};
