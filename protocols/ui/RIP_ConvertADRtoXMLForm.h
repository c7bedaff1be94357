// The window that converts an ADR address file into a spread XML file.
#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

class TfrmConvertADRtoXML : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConvertADRtoXML(QWidget* parent = nullptr);

    QPushButton* btnStart = nullptr;
    QPushButton* btnQuit = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    // The first electrode's place and the borehole layout are kept hidden: conversions start at 0.
    QGroupBox* gbxFirstElectrodeCoord = nullptr;
    QSpinBox* sedX0 = nullptr;
    QSpinBox* sedY0 = nullptr;
    QSpinBox* sedZ0 = nullptr;
    QCheckBox* chbBoreholeArray = nullptr;

    void btnStartClick();

private:
    bool _running = false;
    QString _lastFolder;
};
