#include "app/ChangeSettingsWindow.h"

#include "common/AppPaths.h"
#include "core/model/GlobalVariables.h"
#include "common/KXException.h"
#include "common/UserPrompter.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TfrmSettings::TfrmSettings(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Settings"));
    resize(603, 208);
    auto* GroupBox1 = new QGroupBox(QStringLiteral("Data storage for projects"));
    rdoStoragePersonalDocs = new QRadioButton(QStringLiteral("Personal documents"));
    rdoStorageSharedDocuments = new QRadioButton(QStringLiteral("Shared documents"));
    rdoStorageOther = new QRadioButton(QStringLiteral("Other location:"));
    btnChooseStorage = new QToolButton;
    btnChooseStorage->setFixedSize(20, 20);
    btnChooseStorage->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    txtStorageFilePath = new QLineEdit;
    auto* other = new QHBoxLayout;
    other->addWidget(rdoStorageOther);
    other->addWidget(btnChooseStorage);
    other->addWidget(txtStorageFilePath, 1);
    auto* group = new QVBoxLayout(GroupBox1);
    group->addWidget(rdoStoragePersonalDocs);
    group->addWidget(rdoStorageSharedDocuments);
    group->addLayout(other);

    auto* Label1 = new QLabel(QStringLiteral("Note:") + QString(46, QLatin1Char(' ')) +
                              QStringLiteral("Changing data storage will give you a new (empty) treeview. You can change "
                                             "back to a previous view by changing back to that particular storage location. "));
    Label1->setWordWrap(true);
    Label1->setObjectName(QStringLiteral("Label1"));

    btnSaveSettings = new QPushButton(QStringLiteral("&Save and exit"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"));
    btnSaveSettings->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSaveSettings);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(Label1);
    layout->addLayout(buttons);

    connect(btnChooseStorage, &QToolButton::clicked, this, [this] { btnChooseStorageClick(); });
    connect(btnSaveSettings, &QPushButton::clicked, this, [this] { btnSaveSettingsClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

void TfrmSettings::FormCreate()
{
    rdoStoragePersonalDocs->setChecked(true);
    if (!AppSettings)
        return;
    switch (AppSettings->Storage()) {
    case 1:
        rdoStorageSharedDocuments->setChecked(true);
        break;
    case 2:
        rdoStorageOther->setChecked(true);
        txtStorageFilePath->setText(AppSettings->StorageOtherPath());
        break;
    default:
        break;
    }
}

void TfrmSettings::btnChooseStorageClick()
{
    const QString start = txtStorageFilePath->text().isEmpty() ? AppPaths::homeFolder() : txtStorageFilePath->text();
    const QString folder = prompter().chooseFolder(QStringLiteral("Select Directory"), start);
    if (!folder.isEmpty())
        txtStorageFilePath->setText(QDir::toNativeSeparators(folder));
}

void TfrmSettings::btnSaveSettingsClick()
{
    if (!AppSettings)
        return;
    int storage = AppSettings->Storage();
    QString otherPath = AppSettings->StorageOtherPath();
    if (rdoStoragePersonalDocs->isChecked()) {
        storage = 0;
    } else if (rdoStorageSharedDocuments->isChecked()) {
        storage = 1;
    } else if (rdoStorageOther->isChecked()) {
        // A relative or empty folder would put the lists into the working folder or the root.
        const QString text = txtStorageFilePath->text().trimmed();
        const QFileInfo info(text);
        if (text.isEmpty() || !QDir::isAbsolutePath(text) || (info.exists() && !info.isDir())) {
            prompter().showMessage(QStringLiteral("\"Other location:\" must be a folder given by its full path, "
                                                  "for example %1.")
                                       .arg(QDir::toNativeSeparators(AppPaths::homeFolder() + QStringLiteral("/KXprojects"))),
                                   MessageKind::Warning);
            return;
        }
        storage = 2;
        otherPath = QDir::cleanPath(text);
    }
    const int oldStorage = AppSettings->Storage();
    const QString oldOtherPath = AppSettings->StorageOtherPath();
    AppSettings->setStorage(storage);
    AppSettings->setStorageOtherPath(otherPath);
    try {
        AppSettings->saveSettings();
    } catch (const KXException& e) {
        AppSettings->setStorage(oldStorage);
        AppSettings->setStorageOtherPath(oldOtherPath);
        prompter().showMessage(QStringLiteral("The settings could not be saved:\n") + e.message(), MessageKind::Error);
        return;
    }
    accept();
}
