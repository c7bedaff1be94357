/*
 * Builds the settings dialog in code and copies the diagram and axes records of one
 * TCadSurfaceDiagram2D to and from its controls. The constructor lays out two tab pages and a
 * hidden page, wires Apply, Cancel and the two Auto boxes, and then calls readDiagramSettings.
 * While an Auto box is checked, its limits are snapped in the axes themselves through
 * applyAutoLimits and shown in disabled edits; unchecking the box opens the edits for typed
 * limits. btnApplyClick runs writeDiagramSettings, turns its exceptions into warnings and accepts
 * only when every field was written.
 */
#include "app/pseudosection/PseudoSectionSettingsForm.h"

#include "app/pseudosection/PseudoSectionModel.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "common/UserPrompter.h"
#include "core/model/InternalTask.h"
#include "plotting/CadSurfaceDiagram2D.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Each control gets its object name from the given text, so findChild can look it up.
QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QComboBox* directionBox(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    // Editable, so a direction other than the listed items can be typed; currentText carries it
    // either way.
    c->setEditable(true);
    c->addItems(PseudoSection::directionItems());
    return c;
}

} // namespace

TfrmPseudoSectionSettings::TfrmPseudoSectionSettings(QWidget* owner, TCadSurfaceDiagram2D& cadSurfaceDiagram2D,
                                                     std::shared_ptr<TInternalTask> task)
    : QDialog(owner), _cadSurfaceDiagram2D(&cadSurfaceDiagram2D), _task(std::move(task))
{
    setWindowTitle(QStringLiteral("Pseudosection settings"));
    resize(496, 295);
    auto* layout = new QVBoxLayout(this);
    pgcSettings = new QTabWidget(this);
    pgcSettings->setObjectName(QStringLiteral("pgcSettings"));
    layout->addWidget(pgcSettings);

    // The pages are created without a parent; addTab reparents them to the tab widget.
    auto* tabGeneral = new QWidget;
    tabGeneral->setObjectName(QStringLiteral("tabGeneral"));
    auto* g = new QGridLayout(tabGeneral);
    txtTitle = edit(tabGeneral, "txtTitle");
    txtSubtitle = edit(tabGeneral, "txtSubtitle");
    cboDirectionLeft = directionBox(tabGeneral, "cboDirectionLeft");
    cboDirectionRight = directionBox(tabGeneral, "cboDirectionRight");
    txtDirectionTextSize = edit(tabGeneral, "txtDirectionTextSize");
    cbDirectionsVisible = new QCheckBox(QStringLiteral("Visible"), tabGeneral);
    cbDirectionsVisible->setObjectName(QStringLiteral("cbDirectionsVisible"));
    g->addWidget(new QLabel(QStringLiteral("Title:")), 0, 0);
    g->addWidget(txtTitle, 0, 1, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("Subtitle:")), 1, 0);
    g->addWidget(txtSubtitle, 1, 1, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("Directions:")), 2, 0);
    g->addWidget(new QLabel(QStringLiteral("Left")), 2, 1);
    g->addWidget(cboDirectionLeft, 2, 2);
    g->addWidget(new QLabel(QStringLiteral("Right")), 2, 3);
    g->addWidget(cboDirectionRight, 2, 4);
    g->addWidget(new QLabel(QStringLiteral("Size")), 3, 1);
    g->addWidget(txtDirectionTextSize, 3, 2);
    g->addWidget(cbDirectionsVisible, 3, 4);
    // The stretch row keeps the controls at the top when the dialog grows.
    g->setRowStretch(4, 1);

    auto* tabGeometricalLimits = new QWidget;
    tabGeometricalLimits->setObjectName(QStringLiteral("tabGeometricalLimits"));
    auto* l = new QGridLayout(tabGeometricalLimits);
    XMinEdit = edit(tabGeometricalLimits, "XMinEdit");
    XMaxEdit = edit(tabGeometricalLimits, "XMaxEdit");
    YMinEdit = edit(tabGeometricalLimits, "YMinEdit");
    YMaxEdit = edit(tabGeometricalLimits, "YMaxEdit");
    // The limit edits start disabled to match the Auto boxes, which start checked.
    for (QLineEdit* e : {XMinEdit, XMaxEdit, YMinEdit, YMaxEdit})
        e->setEnabled(false);
    AutoXCheck = new QCheckBox(QStringLiteral("Auto"), tabGeometricalLimits);
    AutoXCheck->setObjectName(QStringLiteral("AutoXCheck"));
    AutoYCheck = new QCheckBox(QStringLiteral("Auto"), tabGeometricalLimits);
    AutoYCheck->setObjectName(QStringLiteral("AutoYCheck"));
    // These are set before the connects below, so no handler runs here; only a later change of
    // state reaches one.
    AutoXCheck->setChecked(true);
    AutoYCheck->setChecked(true);
    txtLabelIntervalX = edit(tabGeometricalLimits, "txtLabelIntervalX");
    txtLabelIntervalY = edit(tabGeometricalLimits, "txtLabelIntervalY");
    txtVerticalExaggeration = edit(tabGeometricalLimits, "txtVerticalExaggeration");
    txtGeometricalLabelSize = edit(tabGeometricalLimits, "txtGeometricalLabelSize");
    l->addWidget(new QLabel(QStringLiteral("Min")), 0, 1);
    l->addWidget(new QLabel(QStringLiteral("Max")), 0, 2);
    l->addWidget(new QLabel(QStringLiteral("Label interval")), 0, 4);
    l->addWidget(new QLabel(QStringLiteral("X limits")), 1, 0);
    l->addWidget(XMinEdit, 1, 1);
    l->addWidget(XMaxEdit, 1, 2);
    l->addWidget(AutoXCheck, 1, 3);
    l->addWidget(txtLabelIntervalX, 1, 4);
    l->addWidget(new QLabel(QStringLiteral("Y limits")), 2, 0);
    l->addWidget(YMinEdit, 2, 1);
    l->addWidget(YMaxEdit, 2, 2);
    l->addWidget(AutoYCheck, 2, 3);
    l->addWidget(txtLabelIntervalY, 2, 4);
    l->addWidget(new QLabel(QStringLiteral("Vertical exaggeration")), 3, 0, 1, 2);
    l->addWidget(txtVerticalExaggeration, 3, 2);
    l->addWidget(new QLabel(QStringLiteral("Label size")), 4, 0, 1, 2);
    l->addWidget(txtGeometricalLabelSize, 4, 2);
    l->setRowStretch(5, 1);

    pgcSettings->addTab(tabGeneral, QStringLiteral("General info"));
    pgcSettings->addTab(tabGeometricalLimits, QStringLiteral("Geometrical limits"));
    pgcSettings->setCurrentWidget(tabGeometricalLimits);

    // PageControl1 sits in the main layout under the tabs, but it is hidden below and so takes no
    // space.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* tabLabels = new QWidget;
    auto* ll = new QGridLayout(tabLabels);
    cboLabelVisibleX = new QCheckBox(QStringLiteral("Visible"), tabLabels);
    cboLabelVisibleY = new QCheckBox(QStringLiteral("Visible"), tabLabels);
    txtLabelsTextX = edit(tabLabels, "txtLabelsTextX");
    txtLabelsTextY = edit(tabLabels, "txtLabelsTextY");
    txtLabelsSizeY = edit(tabLabels, "txtLabelsSizeY");
    ll->addWidget(new QLabel(QStringLiteral("X labels")), 0, 0);
    ll->addWidget(cboLabelVisibleX, 0, 1);
    ll->addWidget(new QLabel(QStringLiteral("Unit")), 0, 2);
    ll->addWidget(txtLabelsTextX, 0, 3);
    ll->addWidget(new QLabel(QStringLiteral("Y labels")), 1, 0);
    ll->addWidget(cboLabelVisibleY, 1, 1);
    ll->addWidget(new QLabel(QStringLiteral("Unit")), 1, 2);
    ll->addWidget(txtLabelsTextY, 1, 3);
    ll->addWidget(txtLabelsSizeY, 1, 4);
    PageControl1->addTab(tabLabels, QStringLiteral("Labels"));
    PageControl1->hide();
    layout->addWidget(PageControl1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnApply = new QPushButton(QStringLiteral("&Apply"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // Apply goes through btnApplyClick so a failed write keeps the dialog open. Cancel only
    // rejects and leaves whatever the Auto handlers already snapped in the axes.
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The handlers run whenever the state changes, also when the dialog sets it.
    connect(AutoXCheck, &QCheckBox::toggled, this, [this] { AutoXCheckClick(); });
    connect(AutoYCheck, &QCheckBox::toggled, this, [this] { AutoYCheckClick(); });

    // This runs after the connects, so an Auto box that the diagram switches off runs its handler
    // and enables its edits.
    readDiagramSettings();
}

void TfrmPseudoSectionSettings::readDiagramSettings()
{
    TCadDiagramRecord& diagram = _cadSurfaceDiagram2D->Diagram();
    // Both records are references into the diagram object, so snapping and writes change the
    // diagram directly.
    TCadAxesRecord& axes = _cadSurfaceDiagram2D->Axes();
    txtTitle->setText(diagram.Title());
    txtSubtitle->setText(diagram.SubTitle());
    // The direction boxes are stored in the axes' X and Y labels; one check box shows both, and it
    // is read from the X flag.
    cbDirectionsVisible->setChecked(axes.LabelXVisible());
    cboDirectionLeft->setCurrentText(axes.LabelX());
    cboDirectionRight->setCurrentText(axes.LabelY());
    txtDirectionTextSize->setText(floatToStr(axes.LabelSize()));
    // A change of state here runs AutoXCheckClick or AutoYCheckClick at once; applyAutoLimits then
    // snaps for any box that did not change.
    AutoXCheck->setChecked(axes.AutoX());
    AutoYCheck->setChecked(axes.AutoY());
    applyAutoLimits();
    // The edits are filled after the snapping, so they show the snapped limits.
    XMaxEdit->setText(floatToStr(axes.MaxX()));
    XMinEdit->setText(floatToStr(axes.MinX()));
    YMaxEdit->setText(floatToStr(axes.MaxY()));
    YMinEdit->setText(floatToStr(axes.MinY()));
    txtLabelIntervalX->setText(floatToStr(axes.TickDistanceX()));
    txtLabelIntervalY->setText(floatToStr(axes.TickDistanceY()));
    txtVerticalExaggeration->setText(floatToStr(diagram.VerticalExaggeration()));
    txtGeometricalLabelSize->setText(floatToStr(axes.TickLabelSize()));
    cboLabelVisibleX->setChecked(axes.LabelUnitXVisible());
    cboLabelVisibleY->setChecked(axes.LabelUnitYVisible());
    txtLabelsTextX->setText(axes.LabelUnitX());
    txtLabelsTextY->setText(axes.LabelUnitY());
}

// Snaps the axes for each checked box and clears the axes' own auto flag, so the snapped values
// stand as fixed limits. writeDiagramSettings never sets that flag back.
void TfrmPseudoSectionSettings::applyAutoLimits()
{
    TCadAxesRecord& axes = _cadSurfaceDiagram2D->Axes();
    if (AutoXCheck->isChecked()) {
        axes.SetAutoX(false);
        // Without a task the spacing is 0, so x snaps to whole metres with a tick every 1.
        PseudoSection::snapXLimits(axes, _task ? _task->taskElectrodeSpaceing().X : 0.0);
    }
    if (AutoYCheck->isChecked()) {
        axes.SetAutoY(false);
        PseudoSection::snapYLimits(axes);
    }
}

void TfrmPseudoSectionSettings::AutoXCheckClick()
{
    // A change of either box snaps both axes, because applyAutoLimits handles both boxes.
    applyAutoLimits();
    const bool manual = !AutoXCheck->isChecked();
    XMinEdit->setEnabled(manual);
    XMaxEdit->setEnabled(manual);
    // The edits are refilled in both states, so unchecking leaves the last snapped limits ready
    // for editing.
    XMaxEdit->setText(floatToStr(_cadSurfaceDiagram2D->Axes().MaxX()));
    XMinEdit->setText(floatToStr(_cadSurfaceDiagram2D->Axes().MinX()));
}

// Same steps as AutoXCheckClick, for the Y edits.
void TfrmPseudoSectionSettings::AutoYCheckClick()
{
    applyAutoLimits();
    const bool manual = !AutoYCheck->isChecked();
    YMinEdit->setEnabled(manual);
    YMaxEdit->setEnabled(manual);
    YMaxEdit->setText(floatToStr(_cadSurfaceDiagram2D->Axes().MaxY()));
    YMinEdit->setText(floatToStr(_cadSurfaceDiagram2D->Axes().MinY()));
}

void TfrmPseudoSectionSettings::writeDiagramSettings()
{
    TCadDiagramRecord& diagram = _cadSurfaceDiagram2D->Diagram();
    TCadAxesRecord& axes = _cadSurfaceDiagram2D->Axes();
    // Each numeric field goes through strToFloat; a text it cannot convert stops the write at that
    // field.
    const auto number = [](const QLineEdit* e) { return strToFloat(e->text()); };
    // Reversed limits are refused before anything is written.
    PseudoSection::checkLimitOrder('X', XMinEdit->text(), XMaxEdit->text());
    PseudoSection::checkLimitOrder('Y', YMinEdit->text(), YMaxEdit->text());
    diagram.SetTitle(txtTitle->text());
    diagram.SetSubTitle(txtSubtitle->text());
    axes.SetLabelXVisible(cbDirectionsVisible->isChecked());
    // One check box drives the visibility of both direction labels.
    axes.SetLabelYVisible(cbDirectionsVisible->isChecked());
    axes.SetLabelX(cboDirectionLeft->currentText());
    axes.SetLabelY(cboDirectionRight->currentText());
    axes.SetLabelSize(number(txtDirectionTextSize));
    // The limits are written as typed; texts that are not numbers got past checkLimitOrder and
    // fail here.
    axes.SetMinX(number(XMinEdit));
    axes.SetMinY(number(YMinEdit));
    axes.SetMaxX(number(XMaxEdit));
    axes.SetMaxY(number(YMaxEdit));
    // An interval that is a number but not above 0 raises KXException from checkedInterval after
    // the limits are already written.
    axes.SetTickDistanceX(PseudoSection::checkedInterval(number(txtLabelIntervalX)));
    axes.SetTickDistanceY(PseudoSection::checkedInterval(number(txtLabelIntervalY)));
    diagram.SetVerticalExaggeration(number(txtVerticalExaggeration));
    axes.SetTickLabelSize(number(txtGeometricalLabelSize));
    axes.SetLabelUnitXVisible(cboLabelVisibleX->isChecked());
    axes.SetLabelUnitYVisible(cboLabelVisibleY->isChecked());
    axes.SetLabelUnitX(txtLabelsTextX->text());
    axes.SetLabelUnitY(txtLabelsTextY->text());
}

void TfrmPseudoSectionSettings::btnApplyClick()
{
    try {
        writeDiagramSettings();
    } catch (const ConvertException&) {
        prompter().showMessage(QStringLiteral("Only numerical values are allowed for bounds, intervals, etc"),
                               MessageKind::Warning);
        return;
    } catch (const KXException& e) {
        prompter().showMessage(e.message(), MessageKind::Warning);
        return;
    }
    // Reached only when every field was written.
    accept();
}
