#pragma once
// A program state for the hand-off tests: the model and hand-off units
// started, a private temporary root (TMPDIR) with a base folder, recorded
// message boxes, watch timers of milliseconds, and helpers to write small
// started programs and to wait on the event loop.

#include "../common/TestUtils.h"
#include "../model_ui/ModelUiFixture.h"

#include "ExcelUnit.h"
#include "HandOffFiles.h"
#include "PrintUnit.h"
#include "kdIniFile.h"
#include "winExec.h"
#include "wpSystemFolders.h"
#include "kdTextLiteral.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

namespace handofftest {

class HandOffTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    testutil::TEnvGuard tmp{"TMPDIR", root.path()};
    TModelUnits units;
    modeltest::TModelUiUnits uiUnits;
    TRecordedMessages messages;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        PrintUnit_Initialize();
        ExcelUnit_Initialize();
        SetWatchInterval(40);
        TMyType& my = MyType();
        my.BaseFolder = root.path() + u"/base"_qs;
        ASSERT_TRUE(QDir().mkpath(my.BaseFolder + u"/Debt"_qs));
        // The started programs come from a folder of the test's own.
        my.PrinterFolder = my.ExportFolder = root.path() + u"/bin"_qs;
        ASSERT_TRUE(QDir().mkpath(my.PrinterFolder));
    }

    void TearDown() override
    {
        // Whatever a test left running is ours to stop.
        StopLeftRunning(PrintClass().PrinterPid());
        StopLeftRunning(ExcelClass().HelperPid());
        ExcelUnit_Finalize();
        PrintUnit_Finalize();
        SetWatchInterval(DefaultWatchInterval);
    }

    QString Bin(const QString& name) const { return root.path() + u"/bin/"_qs + name; }
    QString HandOff(const QString& name) const
    {
        return GetUserFolder(u"Corvello"_qs, false) + u'/' + name;
    }
    QString PrintFolder() const { return GetUserFolder(u"Corvello/Printing"_qs, false); }

    // A shell script as a started program.
    void WriteProgram(const QString& name, const QByteArray& body)
    {
        const QString path = Bin(name);
        testutil::WriteText(path, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The expenses view with rows (each given all seven fields) and the empty
    // input row, every row shown.
    TDataGrid& Expenses(const QList<QStringList>& rows)
    {
        TDataGrid& view = MyType().RashodView;
        SetupTableView(view, TagRashod);
        QList<QStringList> all = rows;
        all.append(QStringList(7));
        modeltest::Fill(view.Table.get(), all);
        view.ResetRowMap(int(all.size()) + 1);
        view.SetGridRowCount(int(all.size()) + 1);
        view.FileName = u"rashod"_qs;
        MyType().SwitchCurrentView(&view);
        return view;
    }

    static bool WaitFor(const std::function<bool()>& done, int ms = 10000)
    {
        return QTest::qWaitFor(done, ms);
    }

    static bool Alive(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

    // Ends a started program that is still our child (one already reaped is
    // left alone: its pid may be another process's by now).
    static void StopLeftRunning(int pid)
    {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    static void WriteReply(const QString& path, const QByteArray& text)
    {
        testutil::WriteText(path, text);
    }
};

} // namespace handofftest
