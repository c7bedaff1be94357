// The address dialog: choose one of the recent instrument addresses or type one.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

class TInstrumentIPForm : public QDialog {
    Q_OBJECT
public:
    explicit TInstrumentIPForm(QWidget* owner = nullptr);

    QString IPAdress() const;
    // Accepts the dialog when the text is a four-part address; otherwise says "Unvalid IP" and stays.
    void btnConnectClick();

    QComboBox* cmbIPAdress = nullptr;
    QPushButton* btnConnect = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
