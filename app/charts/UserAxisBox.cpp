/*
 * Builds the shared Max/Min/User defined group box used by the chart views. All its widgets are
 * children of the box, and their object names are fixed.
 */
#include "app/charts/UserAxisBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

TUserAxisBox makeUserAxisBox(const QString& title, QWidget* parent)
{
    TUserAxisBox a;
    a.box = new QGroupBox(title, parent);
    auto* layout = new QGridLayout(a.box);
    a.lblMax = new QLabel(QStringLiteral("Max"), a.box);
    a.lblMin = new QLabel(QStringLiteral("Min"), a.box);
    a.edtMax = new QLineEdit(a.box);
    a.edtMax->setObjectName(QStringLiteral("edtMaxY"));
    a.edtMin = new QLineEdit(a.box);
    a.edtMin->setObjectName(QStringLiteral("edtMinY"));
    a.userDefined = new QCheckBox(QStringLiteral("User defined"), a.box);
    a.userDefined->setObjectName(QStringLiteral("cbYAxisUserDefined"));
    // The limits start disabled; the caller must connect the check box to setUserAxisLimitsEnabled
    // to enable them.
    setUserAxisLimitsEnabled(a.lblMax, a.lblMin, a.edtMax, a.edtMin, false);
    layout->addWidget(a.lblMax, 0, 0);
    layout->addWidget(a.edtMax, 0, 1);
    layout->addWidget(a.lblMin, 1, 0);
    layout->addWidget(a.edtMin, 1, 1);
    // The check box spans both columns under the two rows of limits.
    layout->addWidget(a.userDefined, 2, 0, 1, 2);
    return a;
}

void setUserAxisLimitsEnabled(QLabel* lblMax, QLabel* lblMin, QLineEdit* edtMax, QLineEdit* edtMin, bool enabled)
{
    // The casts give the initializer list a single element type, which labels and edits mixed
    // would not give.
    for (QWidget* w : {static_cast<QWidget*>(lblMax), static_cast<QWidget*>(lblMin), static_cast<QWidget*>(edtMax),
                       static_cast<QWidget*>(edtMin)})
        w->setEnabled(enabled);
}
