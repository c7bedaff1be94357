#include "app/mainwindow/KX_About.h"

#include "common/UtilitySoftwareConstants.h"
#include "core/export/MM_DataExporter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// The picture at the top right: a small pseudosection-like colour band, drawn, not loaded.
QPixmap aboutPicture()
{
    QPixmap picture(261, 231);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(40, 60, 200), QColor(40, 160, 220), QColor(60, 190, 90),
                              QColor(240, 220, 60), QColor(240, 140, 40), QColor(210, 40, 40)};
    for (int band = 0; band < 6; ++band) {
        const int top = 40 + band * 24;
        QPolygon poly;
        poly << QPoint(20 + band * 10, top) << QPoint(241 - band * 10, top) << QPoint(231 - band * 10, top + 24)
             << QPoint(30 + band * 10, top + 24);
        painter.setBrush(colours[band]);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(poly);
    }
    painter.setPen(QColor(60, 60, 60));
    for (int x = 20; x <= 241; x += 17)
        painter.drawLine(x, 28, x, 36);
    painter.drawLine(20, 32, 241, 32);
    return picture;
}

} // namespace

TfrmAboutBox::TfrmAboutBox(QWidget* owner, const QDate& fileDate) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("About..."));
    resize(645, 300);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    lblSwInfo = new QLabel(descriptionLines().join(QLatin1Char('\n')));
    lblSwInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* Image1 = new QLabel;
    Image1->setPixmap(aboutPicture());
    Image1->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* Label1 = new QLabel(QStringLiteral("Version"));
    lblVersion = new QLabel(QString::fromLatin1(ProgramVersion()));

    QDate date = fileDate;
    if (!date.isValid())
        date = QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date();
    // The year is the first four characters of the date in the short date format.
    const QString year = date.toString(QStringLiteral("yyyy-MM-dd")).left(4);
    lblNotice = new QLabel(QStringLiteral("Copyright \u00A9 %1 Brontavane KX Toolbox. All rights reserved.").arg(year));
    lblNotice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* btnOk = new QPushButton(QStringLiteral("OK"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QGridLayout(this);
    layout->addWidget(lblSwInfo, 0, 0, 1, 2);
    layout->addWidget(Image1, 0, 2, 1, 2);
    layout->addWidget(Label1, 1, 0);
    layout->addWidget(lblVersion, 1, 1);
    layout->addWidget(lblNotice, 1, 2);
    layout->addWidget(btnOk, 1, 3);
    layout->setColumnStretch(1, 1);
}

const std::vector<TfrmAboutBox::Function>& TfrmAboutBox::functions()
{
    // Every function of the toolbox, in the order the box lists them; `included` says whether
    // this program has it. A function that comes with a new window or command is switched on
    // here, and the box lists it from then on.
    static const std::vector<Function> table = {
        {"- Transfer of data files Brontavane KX => PC", true},
        {"- Viewing, culling and export of data file contents via table", true},
        {"- Listing contents of project data base files", true},
        {"- Export of data files in different formats", true},
        {"- Plotting of electrode contact resistances", true},
        {"- Viewing the location of the survey on map", true},
        {"- Plotting data as pseudosections", true},
        {"- Plotting of IP decay curves", true},
        {"- Plotting of full waveform data sweeps", true},
        {"- Export of full waveform data to TXT files", true},
        {"- Transfer of spread and protocol files PC <=> Brontavane KX", true},
        {"- Conversion of address files from the VLT4000 system into XML format", true},
        {"- Conversion of protocol files from the VLT4000 system into XML format", true},
        {"- Update of instrument software", true},
    };
    return table;
}

QStringList TfrmAboutBox::descriptionLines()
{
    QStringList lines{QStringLiteral("This software is a companion tool of QEVA Brontavane KX. "),
                      QStringLiteral("The following functions are included:")};
    for (const Function& f : functions())
        if (f.included)
            lines << QString::fromUtf8(f.line);
    lines << QStringLiteral("Many of the functions are accessed via a popup menu ")
          << QStringLiteral("that appears when right clicking on an item.") << QString()
          << QStringLiteral("Please visit our web site %1 now and then to check for updates.")
                 .arg(QString::fromLatin1(MakerWebAddress));
    return lines;
}
