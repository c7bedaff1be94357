// The dialog that edits one condition of the filter maker.
#pragma once

#include "app/filtermaker/FilterConditionTypes.h"

#include <QDialog>

class QPushButton;
class TFilterCondition;
class TfFilterInputFrame;

class TPopper : public QDialog {
    Q_OBJECT
public:
    // Fills the frame's lists, shows the condition's values and chooses its what and how.
    TPopper(const TWhatList& whatList, const THowList& howList, TFilterCondition* condition, QWidget* parent = nullptr);

    TfFilterInputFrame* fFilterInputFrame1 = nullptr;
    QPushButton* Button1 = nullptr; // "OK"
    QPushButton* Button2 = nullptr; // "Cancel"

    // Stores the frame's choice in the condition and closes with OK; a value that is no number is
    // reported and the dialog stays open, the condition unchanged.
    void Button1Click();

private:
    TFilterCondition* _condition = nullptr;
};
