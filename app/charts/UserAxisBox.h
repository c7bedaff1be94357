// The axis box of the chart views: "Max" and "Min" limits that a "User defined" check box enables.
#pragma once

#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

struct TUserAxisBox {
    QGroupBox* box = nullptr;
    QLabel* lblMax = nullptr;
    QLabel* lblMin = nullptr;
    QLineEdit* edtMax = nullptr; // object name "edtMaxY"
    QLineEdit* edtMin = nullptr; // object name "edtMinY"
    QCheckBox* userDefined = nullptr; // object name "cbYAxisUserDefined"
};

// The box with its limits disabled until "User defined" is ticked.
TUserAxisBox makeUserAxisBox(const QString& title, QWidget* parent);
// Enables or disables the limits (labels and edits).
void setUserAxisLimitsEnabled(QLabel* lblMax, QLabel* lblMin, QLineEdit* edtMax, QLineEdit* edtMin, bool enabled);
