// Shared set-up for tests that drive the real main window in a private KX_HOME.
#pragma once

#include "app/mainwindow/MainForm.h"
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "framework/WindowToolBase.h"

#include "tests/support/FakePrompter.h"
#include "tests/support/KxHomeScope.h"
#include "tests/support/TempFolder.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

// A view that writes what happens to it into a log that outlives it.
class LoggingView : public TWindowToolBaseFrame {
public:
    LoggingView(const TWindowBaseParams& params, const QString& name, QStringList* log)
        : TWindowToolBaseFrame(params), name(name), log(log)
    {
        setCaption(name);
        setHint(name);
    }
    ~LoggingView() override { *log << name + QStringLiteral(":destroyed"); }
    void startClosing() override { *log << name + QStringLiteral(":startClosing"); }

    QString name;
    QStringList* log;
};

// KX_HOME points at a fresh folder for each test and is restored afterwards.
class KxHome {
public:
    KxHome() : scope(temp.path()) {}
    ~KxHome();
    KxHome(const KxHome&) = delete;
    KxHome& operator=(const KxHome&) = delete;
    const TempFolder& folder() const { return temp; }
    QString path() const { return temp.path(); }
    QString config(const QString& name) const { return temp.path() + QStringLiteral("/config/") + name; }
    QString personalStorage() const { return temp.path() + QStringLiteral("/Documents/BrontavaneKX/KXprojects"); }
    QString appSettingsFile() const { return temp.path() + QStringLiteral("/Documents/BrontavaneKX/appsettings.ini"); }

private:
    TempFolder temp;
    KxHomeScope scope;
};

// Opens a logging view docked in the window's tab host.
TfDockableWindow* openView(TfBrontavaneUtilitySoftwareMain& window, const QString& name, QStringList* log);
QStringList tabCaptions(const TDockableWindowControl& host);
