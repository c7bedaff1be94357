#include "app/mainwindow/ChangeSettingsWindow.h"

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

#include <algorithm>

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
    // Each choice shows the folder it stands for, so the user sees where the lists will be kept.
    lblPersonalPath = new QLabel;
    lblSharedPath = new QLabel;
    for (QLabel* path : {lblPersonalPath, lblSharedPath})
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* other = new QHBoxLayout;
    other->addWidget(btnChooseStorage);
    other->addWidget(txtStorageFilePath, 1);
    auto* group = new QGridLayout(GroupBox1);
    group->addWidget(rdoStoragePersonalDocs, 0, 0);
    group->addWidget(lblPersonalPath, 0, 1);
    group->addWidget(rdoStorageSharedDocuments, 1, 0);
    group->addWidget(lblSharedPath, 1, 1);
    group->addWidget(rdoStorageOther, 2, 0);
    group->addLayout(other, 2, 1);
    group->setColumnStretch(1, 1);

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
    // Wide enough for the folder paths and the buttons; the note wraps below them.
    const int width = std::max(603, GroupBox1->sizeHint().width() + layout->contentsMargins().left() +
                                        layout->contentsMargins().right());
    resize(width, std::max(208, layout->heightForWidth(width)));
}

void TfrmSettings::FormCreate()
{
    rdoStoragePersonalDocs->setChecked(true);
    if (!AppSettings)
        return;
    lblPersonalPath->setText(QDir::toNativeSeparators(QDir::cleanPath(AppSettings->ProjectsPersonalFileDir)));
    lblSharedPath->setText(QDir::toNativeSeparators(QDir::cleanPath(AppSettings->ProjectsAllUsersDir)));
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
            // The example is the real personal folder, on a line of its own so that it is not broken.
            prompter().showMessage(QStringLiteral("\"Other location:\" must be a folder given by its full path, "
                                                  "for example:\n%1")
                                       .arg(QDir::toNativeSeparators(QDir::cleanPath(AppSettings->ProjectsPersonalFileDir))),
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
