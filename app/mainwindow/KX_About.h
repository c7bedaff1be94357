// The about box: version, notice line and what the program does.
#pragma once

#include <QDate>
#include <QDialog>
#include <vector>

class QLabel;

class TfrmAboutBox : public QDialog {
    Q_OBJECT
public:
    // `fileDate` is the executable file's date (its year goes into the notice line); an invalid
    // date takes the date of the running executable.
    explicit TfrmAboutBox(QWidget* owner = nullptr, const QDate& fileDate = {});

    // One function of the toolbox for the description.
    struct Function {
        const char* line;
        bool included; // the program has it: the box lists it
    };
    static const std::vector<Function>& functions();
    // The description, one entry per line: the functions the program has, and the web address.
    static QStringList descriptionLines();

    QLabel* lblSwInfo = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblNotice = nullptr;
};
