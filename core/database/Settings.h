// A task's acquisition settings (name and value texts) and the lookups on them, the IP window list among them.
#pragma once

#include <QString>
#include <vector>

// One row of the acquisition or task settings.
struct TGenericSetting {
    QString Setting; // the name
    QString Value;   // the value text
};

// The acquisition settings of one task, in the order of the database rows.
struct TAcqSettings {
    int nSettings = 0;
    std::vector<TGenericSetting> AcqSetup;
};

// The Value of the first entry named exactly `name` (case-sensitive); empty text when none matches.
QString GetAcqSettingValue(const TAcqSettings& settings, const QString& name);
// That value read as a number; shows "Error reading <name>" and returns 0 when it is none.
double GetAcqSettingFloat(const TAcqSettings& settings, const QString& name);

// "IP_WindowSecList" is a text of numbers in seconds separated by single blanks: position 0 is the
// delay before the first IP window, position k (1..w) the length of window k. Two blanks in a row
// make an empty part, which is an unreadable number.

// The number of windows w (all numbers but the last are counted); 0 for a text without blank. An
// unreadable number shows "Error reading IP-window no <count so far>" and returns that count.
int CountIPWindows(const QString& list);
// The number at position index (beyond the list: the last one; empty list: 0). An unreadable
// number up to there shows "Error reading IP-window time no<position>" and returns the last number
// read before it (0 when none).
double GetIPWindowTime(const QString& list, int index);
// The sum of the numbers at positions first..last. An unreadable number shows
// "Error reading IP-window times" and returns the sum so far.
double SumIPWindowTimes(const QString& list, int first, int last);
// Every number in order (entry 0 the delay, entry k the length of window k). An unreadable number
// shows "Error reading IP-window times" and returns the numbers read before it.
std::vector<double> GetIPWindowTimeList(const QString& list);
