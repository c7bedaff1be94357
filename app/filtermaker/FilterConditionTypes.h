// The kinds of filter conditions and groups, with the texts the filter maker shows for them.
#pragma once

#include <QMap>
#include <QString>

enum class TConditionWhat { whatChannel, whatResistivity };

enum class TConditionHow {
    howEquals,
    howNotEquals,
    howGreaterThan,
    howGreaterOrEquals,
    howLessThan,
    howLessOrEquals,
    howBetween,
    howNotBetween,
};

enum class TConditionGroup { groupAnd, groupOr };

using TWhatList = QMap<TConditionWhat, QString>;
using THowList = QMap<TConditionHow, QString>;
using TGroupOperationList = QMap<TConditionGroup, QString>;

// "Channel", "Resistivity".
TWhatList defaultWhatList();
// "equals" ... "not between", in enumeration order.
THowList defaultHowList();
// "AND", "OR".
TGroupOperationList defaultGroupOperationList();

// Between and not between compare with two values.
inline bool usesSecondValue(TConditionHow how)
{
    return how == TConditionHow::howBetween || how == TConditionHow::howNotBetween;
}
