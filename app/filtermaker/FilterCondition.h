// One node of a data filter: a group that joins its members with AND or OR, or a condition that
// compares a quantity with a value.
#pragma once

#include "app/filtermaker/FilterConditionTypes.h"

#include <QString>

class TFilterCondition {
public:
    // A condition.
    TFilterCondition(TConditionWhat what, TConditionHow how, double value1, double value2);
    // A group.
    TFilterCondition(TConditionGroup groupOperation, const QString& groupTitle);

    void updateCondition(TConditionWhat what, TConditionHow how, double value1, double value2);

    bool isGroup() const { return _isGroup; }
    TConditionGroup groupOperation() const { return _groupOperation; }
    void setGroupOperation(TConditionGroup operation) { _groupOperation = operation; }
    const QString& title() const { return _title; }
    TConditionWhat what() const { return _what; }
    TConditionHow how() const { return _how; }
    double value1() const { return _value1; }
    double value2() const { return _value2; }

private:
    bool _isGroup = false;
    TConditionGroup _groupOperation = TConditionGroup::groupAnd;
    QString _title;
    TConditionWhat _what = TConditionWhat::whatChannel;
    TConditionHow _how = TConditionHow::howEquals;
    double _value1 = 0;
    double _value2 = 0;
};
