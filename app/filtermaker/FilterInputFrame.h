// The input frame of a filter condition: the quantity, the comparison and one or two values.
#pragma once

#include "app/filtermaker/FilterConditionTypes.h"

#include <QFrame>

class QComboBox;
class QLabel;
class QLineEdit;

class TfFilterInputFrame : public QFrame {
    Q_OBJECT
public:
    explicit TfFilterInputFrame(QWidget* parent = nullptr);

    // The quantities, sorted by their texts; the first is chosen.
    void initWhatCombo(const TWhatList& whatList);
    // The comparisons in enumeration order; the first is chosen. The frame's width now is its
    // width whenever two values are asked for.
    void initHowCombo(const THowList& howList);

    TConditionWhat what() const;
    TConditionHow how() const;
    void setWhat(TConditionWhat what);
    void setHow(TConditionHow how);
    // The values as numbers; "," and "." both mark the decimals. Raises ConvertException with
    // "'<text>' is not a valid floating point value" for a field that holds no number.
    double firstValue() const;
    double secondValue() const;
    // Shows the values in the general float form.
    void setValues(double value1, double value2);

    QComboBox* comboWhat = nullptr;
    QComboBox* comboHow = nullptr;
    QLineEdit* editFirst = nullptr;
    QLabel* lblAnd = nullptr;
    QLineEdit* editSecond = nullptr;

private:
    void comboHowChange();

    int _startWidth = 0;
};
