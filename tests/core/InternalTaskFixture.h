// Fixture of the task model tests: a synthetic project database and its shared reader.
#pragma once

#include "core/model/InternalTask.h"
#include "core/database/MM_DatabaseHandler.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

class InternalTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _savedLog = ErrorLogFileName;
        ErrorLogFileName = _folder.file(QStringLiteral("errorlog.txt"));
        _path = _folder.file(QStringLiteral("project.db"));
        _db = kxfix::makeSurveyDatabase(_path, options());
        _handler = std::make_shared<TDatabaseHandler>(_path);
    }
    void TearDown() override { ErrorLogFileName = _savedLog; }

    virtual kxfix::SurveyOptions options() const
    {
        kxfix::SurveyOptions o;
        o.ipPoints = 12;
        o.ipWindows = 5;
        return o;
    }

    std::shared_ptr<TInternalTask> task(int id)
    {
        return std::make_shared<TInternalTask>(_handler, id, _handler->isBHTask(id));
    }

    // Points the shared reader at a file that is not there: whatever is still asked fails.
    void breakDatabase() { _handler->setDatabaseFile(_folder.file(QStringLiteral("gone.db"))); }
    void repairDatabase() { _handler->setDatabaseFile(_path); }

    FakePrompter prompter;
    TempFolder _folder;
    QString _savedLog;
    QString _path;
    kxfix::SurveyDatabase _db;
    std::shared_ptr<TDatabaseHandler> _handler;
};

