// The pseudosection settings dialog: titles, axis limits, tick intervals, vertical exaggeration and
// axis labels of one surface diagram, edited in place.
#pragma once

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TCadSurfaceDiagram2D;
class TInternalTask;

class TfrmPseudoSectionSettings : public QDialog {
    Q_OBJECT
public:
    // Reads the diagram's settings into the controls; this may already snap the diagram's limits
    // (the "Auto" boxes' handlers run when their state changes). The diagram is not owned and must
    // outlive the dialog; the task gives the electrode spacing.
    TfrmPseudoSectionSettings(QWidget* owner, TCadSurfaceDiagram2D& cadSurfaceDiagram2D,
                              std::shared_ptr<TInternalTask> task);

    void AutoXCheckClick();
    void AutoYCheckClick();
    // Writes the controls into the diagram and closes with OK; on a text that is not a number (or a
    // label interval not above 0) the message is shown and the dialog stays open, with the fields
    // before the failing one written.
    void btnApplyClick();

    void readDiagramSettings();
    void applyAutoLimits();
    // Raises KXException at the first field that cannot be written.
    void writeDiagramSettings();

    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;
    QTabWidget* pgcSettings = nullptr;
    QLineEdit* txtTitle = nullptr;
    QLineEdit* txtSubtitle = nullptr;
    QComboBox* cboDirectionLeft = nullptr;
    QComboBox* cboDirectionRight = nullptr;
    QLineEdit* txtDirectionTextSize = nullptr;
    QCheckBox* cbDirectionsVisible = nullptr;
    QLineEdit* XMinEdit = nullptr;
    QLineEdit* XMaxEdit = nullptr;
    QLineEdit* YMinEdit = nullptr;
    QLineEdit* YMaxEdit = nullptr;
    QCheckBox* AutoXCheck = nullptr;
    QCheckBox* AutoYCheck = nullptr;
    QLineEdit* txtLabelIntervalX = nullptr;
    QLineEdit* txtLabelIntervalY = nullptr;
    QLineEdit* txtVerticalExaggeration = nullptr;
    QLineEdit* txtGeometricalLabelSize = nullptr;
    // The hidden "Labels" page, filled and read like the visible controls.
    QTabWidget* PageControl1 = nullptr;
    QCheckBox* cboLabelVisibleX = nullptr;
    QCheckBox* cboLabelVisibleY = nullptr;
    QLineEdit* txtLabelsTextX = nullptr;
    QLineEdit* txtLabelsTextY = nullptr;
    QLineEdit* txtLabelsSizeY = nullptr;

private:
    TCadSurfaceDiagram2D* _cadSurfaceDiagram2D = nullptr;
    std::shared_ptr<TInternalTask> _task;
};
