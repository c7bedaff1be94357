// The settings dialog: where project data are stored.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSettings(QWidget* owner = nullptr);

    // Fills the edit with a folder the user picks; the storage choice itself is not changed.
    void btnChooseStorageClick();
    // Stores the choice and saves the settings, then closes with OK. "Other location:" must be an
    // absolute folder; otherwise, or when the settings cannot be saved, the dialog says so and stays.
    void btnSaveSettingsClick();

    QRadioButton* rdoStoragePersonalDocs = nullptr;
    QRadioButton* rdoStorageSharedDocuments = nullptr;
    QRadioButton* rdoStorageOther = nullptr;
    // The folders of the first two choices.
    QLabel* lblPersonalPath = nullptr;
    QLabel* lblSharedPath = nullptr;
    QToolButton* btnChooseStorage = nullptr;
    QLineEdit* txtStorageFilePath = nullptr;
    QPushButton* btnSaveSettings = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void FormCreate();
};
