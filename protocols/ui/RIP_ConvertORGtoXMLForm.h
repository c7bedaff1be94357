// The window that converts an ORG protocol file into a protocol XML file.
#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TfrmConvertORGtoXML : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConvertORGtoXML(QWidget* parent = nullptr);

    QPushButton* btnRun = nullptr;
    QPushButton* btnQuit = nullptr;
    QPlainTextEdit* memOutputProtocol = nullptr;
    QPlainTextEdit* memInputProtocol = nullptr; // hidden echo of the input
    QCheckBox* chbXMLformat = nullptr;          // hidden, checked
    QCheckBox* chbReadLineComments = nullptr;   // hidden, unchecked

    void btnRunClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool _running = false;
    QString _lastFolder;
};
