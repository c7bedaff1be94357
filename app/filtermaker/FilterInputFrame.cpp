/*
 * Builds one row of widgets for entering a filter condition: a quantity list, a comparison list,
 * and one or two value fields joined by "and". Every change of the comparison shows or hides the
 * second field and fixes the frame's width. For that width it uses the full width that
 * initHowCombo records, so initHowCombo must run before comparisons change. The values are
 * converted only when they are asked for, and a field that holds no number raises
 * ConvertException.
 */
#include "app/filtermaker/FilterInputFrame.h"

#include "common/FloatText.h"
#include "common/KXException.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

// Digits with at most one decimal mark. The mark may be typed as "," or "."; both are read as the
// program's ".", so a value typed either way converts.
QValidator* valueValidator(QObject* parent)
{
    // The whole pattern also matches an empty text and a lone mark, so the validator lets both
    // stand; whether they convert is left to tryStrToFloat in valueOf.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*[.,]?[0-9]*")), parent);
}

double valueOf(const QLineEdit* edit)
{
    QString text = edit->text();
    // Example: "3,5" becomes "3.5" before conversion. An error message quotes the text as typed,
    // comma included.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> value = tryStrToFloat(text);
    if (!value)
        throw ConvertException(QStringLiteral("'%1' is not a valid floating point value").arg(edit->text()));
    return *value;
}

} // namespace

TfFilterInputFrame::TfFilterInputFrame(QWidget* parent) : QFrame(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    comboWhat = new QComboBox(this);
    comboWhat->setObjectName(QStringLiteral("comboWhat"));
    comboHow = new QComboBox(this);
    comboHow->setObjectName(QStringLiteral("comboHow"));
    // Fixed widths: the frame's two widths must not depend on which list was filled first.
    comboWhat->setFixedWidth(110);
    comboHow->setFixedWidth(170);
    // Both fields start at "0", so a fresh frame reads as the values 0 and 0.
    editFirst = new QLineEdit(QStringLiteral("0"), this);
    editFirst->setObjectName(QStringLiteral("editFirst"));
    editFirst->setValidator(valueValidator(editFirst));
    editFirst->setFixedWidth(80);
    lblAnd = new QLabel(QStringLiteral("and"), this);
    lblAnd->setObjectName(QStringLiteral("lblAnd"));
    editSecond = new QLineEdit(QStringLiteral("0"), this);
    editSecond->setObjectName(QStringLiteral("editSecond"));
    editSecond->setValidator(valueValidator(editSecond));
    editSecond->setFixedWidth(80);
    for (QWidget* w : {static_cast<QWidget*>(comboWhat), static_cast<QWidget*>(comboHow), static_cast<QWidget*>(editFirst),
                       static_cast<QWidget*>(lblAnd), static_cast<QWidget*>(editSecond)})
        layout->addWidget(w);
    // The frame resizes on every index change, whether it comes from the user, from setHow or from
    // the refills in the init methods.
    connect(comboHow, &QComboBox::currentIndexChanged, this, [this] { comboHowChange(); });
}

void TfFilterInputFrame::initWhatCombo(const TWhatList& whatList)
{
    QList<std::pair<QString, TConditionWhat>> items;
    for (auto it = whatList.begin(); it != whatList.end(); ++it)
        items.append({it.value(), it.key()});
    // The texts are sorted and each enumerator is stored as item data, so what() reads it back
    // whatever the order. With the default list, "Channel" comes before "Resistivity".
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    comboWhat->clear();
    for (const auto& [text, what] : items)
        comboWhat->addItem(text, static_cast<int>(what));
    comboWhat->setCurrentIndex(comboWhat->count() > 0 ? 0 : -1);
}

void TfFilterInputFrame::initHowCombo(const THowList& howList)
{
    // With signals blocked, comboHowChange cannot run while the list is half filled or before
    // _startWidth is set. It is called once by hand at the end instead.
    const QSignalBlocker block(comboHow);
    comboHow->clear();
    // A QMap keeps its keys in enumeration order.
    for (auto it = howList.begin(); it != howList.end(); ++it)
        comboHow->addItem(it.value(), static_cast<int>(it.key()));
    // Both second-value widgets are shown, and the layout is invalidated, so that sizeHint
    // measures the row with all five widgets.
    lblAnd->show();
    editSecond->show();
    layout()->invalidate();
    // max keeps a current width that is already wider than the hint.
    _startWidth = std::max(width(), sizeHint().width());
    comboHow->setCurrentIndex(comboHow->count() > 0 ? 0 : -1);
    comboHowChange();
}

TConditionWhat TfFilterInputFrame::what() const
{
    // With an empty list currentData is invalid and toInt gives 0, which reads as whatChannel.
    return static_cast<TConditionWhat>(comboWhat->currentData().toInt());
}

TConditionHow TfFilterInputFrame::how() const
{
    return static_cast<TConditionHow>(comboHow->currentData().toInt());
}

void TfFilterInputFrame::setWhat(TConditionWhat what)
{
    const int i = comboWhat->findData(static_cast<int>(what));
    // A value that is not in the list leaves the current choice unchanged.
    if (i >= 0)
        comboWhat->setCurrentIndex(i);
}

void TfFilterInputFrame::setHow(TConditionHow how)
{
    const int i = comboHow->findData(static_cast<int>(how));
    if (i >= 0)
        comboHow->setCurrentIndex(i);
}

double TfFilterInputFrame::firstValue() const
{
    return valueOf(editFirst);
}

double TfFilterInputFrame::secondValue() const
{
    return valueOf(editSecond);
}

void TfFilterInputFrame::setValues(double value1, double value2)
{
    editFirst->setText(floatToStr(value1));
    editSecond->setText(floatToStr(value2));
}

void TfFilterInputFrame::comboHowChange()
{
    // An empty list (index -1) takes the narrow branch.
    if (comboHow->currentIndex() >= 0 && usesSecondValue(how())) {
        lblAnd->show();
        editSecond->show();
        // Returns to the full width recorded in initHowCombo.
        setFixedWidth(_startWidth);
        layout()->activate();
    } else {
        lblAnd->hide();
        editSecond->hide();
        // The hidden field is reset to "0" because both values are still read when a condition is
        // added, and this keeps that read from failing.
        editSecond->setText(QStringLiteral("0"));
        // Narrowed to the right edge of the first value field.
        layout()->invalidate();
        setFixedWidth(sizeHint().width());
        layout()->activate();
    }
}
