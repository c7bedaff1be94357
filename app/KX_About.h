// The about box: version, notice line and what the program does.
#pragma once

#include <QDate>
#include <QDialog>

class QLabel;

class TfrmAboutBox : public QDialog {
    Q_OBJECT
public:
    // `fileDate` is the executable file's date (its year goes into the notice line); an invalid
    // date takes the date of the running executable.
    explicit TfrmAboutBox(QWidget* owner = nullptr, const QDate& fileDate = {});

    // The description, one entry per line.
    static QStringList descriptionLines();

    QLabel* lblSwInfo = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblNotice = nullptr;
};
