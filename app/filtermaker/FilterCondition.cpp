/*
 * Builds filter nodes and the captions the filter maker shows for them. One constructor makes a
 * comparison node and the other a group node. The three list functions map each enumerator to its
 * caption.
 */
#include "app/filtermaker/FilterCondition.h"

// The group operation and the title keep their defaults, AND and empty, and are not used for a
// condition.
TFilterCondition::TFilterCondition(TConditionWhat what, TConditionHow how, double value1, double value2)
    : _isGroup(false), _what(what), _how(how), _value1(value1), _value2(value2)
{
}

// The comparison fields keep their defaults: channel, equals and both values 0.
TFilterCondition::TFilterCondition(TConditionGroup groupOperation, const QString& groupTitle)
    : _isGroup(true), _groupOperation(groupOperation), _title(groupTitle)
{
}

// Changes only the comparison fields; the group flag, the operation and the title stay as they
// are.
void TFilterCondition::updateCondition(TConditionWhat what, TConditionHow how, double value1, double value2)
{
    _what = what;
    _how = how;
    _value1 = value1;
    _value2 = value2;
}

TWhatList defaultWhatList()
{
    return {{TConditionWhat::whatChannel, QStringLiteral("Channel")},
            {TConditionWhat::whatResistivity, QStringLiteral("Resistivity")}};
}

THowList defaultHowList()
{
    // The QMap orders these entries by enumerator, so iteration yields "equals" first and "not
    // between" last.
    return {{TConditionHow::howEquals, QStringLiteral("equals")},
            {TConditionHow::howNotEquals, QStringLiteral("not equals")},
            {TConditionHow::howGreaterThan, QStringLiteral("greater than")},
            {TConditionHow::howGreaterOrEquals, QStringLiteral("greater than or equal to")},
            {TConditionHow::howLessThan, QStringLiteral("less than")},
            {TConditionHow::howLessOrEquals, QStringLiteral("less than or equal to")},
            {TConditionHow::howBetween, QStringLiteral("between")},
            {TConditionHow::howNotBetween, QStringLiteral("not between")}};
}

TGroupOperationList defaultGroupOperationList()
{
    return {{TConditionGroup::groupAnd, QStringLiteral("AND")}, {TConditionGroup::groupOr, QStringLiteral("OR")}};
}
