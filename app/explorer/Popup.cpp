/*
 * Builds the filter maker's condition dialog, a TfFilterInputFrame above OK and Cancel buttons.
 * The constructor fills the frame's what and how lists and, when a condition is given, loads its
 * values and choices into the frame. OK runs Button1Click, which reads the frame back into that
 * same condition before accepting; Cancel rejects and leaves the condition as it was.
 */
#include "app/explorer/Popup.h"

#include "app/filtermaker/FilterCondition.h"
#include "app/filtermaker/FilterInputFrame.h"
#include "common/KXException.h"
#include "common/UserPrompter.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TPopper::TPopper(const TWhatList& whatList, const THowList& howList, TFilterCondition* condition, QWidget* parent)
    : QDialog(parent), _condition(condition)
{
    setWindowTitle(QStringLiteral("Popper"));
    auto* layout = new QVBoxLayout(this);
    fFilterInputFrame1 = new TfFilterInputFrame(this);
    fFilterInputFrame1->setObjectName(QStringLiteral("fFilterInputFrame1"));
    layout->addWidget(fFilterInputFrame1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);

    fFilterInputFrame1->initHowCombo(howList);
    fFilterInputFrame1->initWhatCombo(whatList);
    // With no condition the frame keeps what its init calls set, and OK still checks the two
    // values but stores nothing.
    if (_condition) {
        fFilterInputFrame1->setValues(_condition->value1(), _condition->value2());
        fFilterInputFrame1->setWhat(_condition->what());
        fFilterInputFrame1->setHow(_condition->how());
    }
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TPopper::Button1Click()
{
    try {
        // Both values are read before updateCondition, so a KXException from either stops the
        // change before any part of the condition is written.
        const double value1 = fFilterInputFrame1->firstValue();
        const double value2 = fFilterInputFrame1->secondValue();
        if (_condition)
            _condition->updateCondition(fFilterInputFrame1->what(), fFilterInputFrame1->how(), value1, value2);
        accept();
    } catch (const KXException& e) {
        prompter().showMessage(e.message(), MessageKind::Error);
    }
}
