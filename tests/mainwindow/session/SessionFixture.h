#pragma once
// A whole program built in-process: a private data folder with a base, the
// program's start-up through the session factory, the log-in typed into the
// real log-in form, scripted message boxes, file dialogs and beeps. Nothing
// enters the program's loop: the tests drive the event queue.

#include "../../common/FaultyDisk.h"
#include "../../common/TestUtils.h"

#include "CorvelloSession.h"
#include "Dantrel.h"
#include "MainBtnPanelUnit.h"
#include "MyTypeUnit.h"
#include "AmountText.h"
#include "SaveLoadBase.h"
#include "UserLogInStep.h"
#include "UserUnit.h"

#include "kdMemTable.h"
#include "uiFileDialogSeam.h"
#include "uiSeams.h"
#include "vclControls.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace sessiontest {

inline QString U(const char16_t* text)
{
    return QString::fromUtf16(text);
}

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void WriteTable(const QString& path, const QList<QStringList>& rows)
{
    QDir().mkpath(QFileInfo(path).path());
    auto table = MakeRef<TMemTable>();
    for (const QStringList& fields : rows) {
        TTableRow* row = table->AddRow();
        row->SetFieldCount(int32_t(fields.size()));
        for (qsizetype i = 0; i < fields.size(); ++i)
            row->SetField(int32_t(i), fields[i]);
    }
    ASSERT_TRUE(table->SaveToFile(path)) << path.toStdString();
}

// QTest::keyClicks knows ASCII only: every character goes as a key event
// with its text, as a keyboard layout would send it.
inline void TypeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline QList<QStringList> ReadTable(const QString& path)
{
    auto table = MakeRef<TMemTable>();
    table->LoadFromFile(path);
    QList<QStringList> rows;
    for (int32_t i = 0; i < table->RowCount(); ++i) {
        QStringList fields;
        for (int32_t f = 0; f < ReadFieldCount(table->GetRow(i)); ++f)
            fields << ReadField(table.get(), i, f);
        rows << fields;
    }
    return rows;
}

// Every file under a folder with its bytes: what "nothing changed" compares.
inline QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path.mid(folder.size())] = testutil::ReadText(path);
    }
    return files;
}

class SessionTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    testutil::TEnvGuard xdg{"XDG_DATA_HOME", root.path() + U(u"/data")};
    testutil::TEnvGuard tmp{"TMPDIR", root.path() + U(u"/tmp")};
    testutil::TEnvGuard home{"HOME", root.path() + U(u"/home")};
    TScriptedMessageBox boxes;
    TScriptedFileDialog dialogs;
    TScriptedBeep beeps;
    std::unique_ptr<TUserLogInStep> logIn;
    std::unique_ptr<TCorvelloSession> session;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir().mkpath(root.path() + U(u"/tmp"));
        QDir().mkpath(root.path() + U(u"/home"));
    }

    void TearDown() override
    {
        session.reset();
        logIn.reset();
        QCoreApplication::processEvents();
    }

    QString DataRoot() const { return root.path() + U(u"/data/Hestovar"); }
    QString Shared(const QString& name = QString()) const
    {
        return DataRoot() + U(u"/BASE") + (name.isEmpty() ? QString() : u'/' + name);
    }
    QString Base(const QString& name = QString()) const
    {
        return Shared(U(u"Base1")) + (name.isEmpty() ? QString() : u'/' + name);
    }
    QString CopyFolder() const { return root.path() + U(u"/data/HestovarCopy/Base1"); }

    // One administrator "Иван" in Base1; expenses, a debt with two
    // repayments, two purses; the window at a known place.
    void WriteBase()
    {
        WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")}});
        WriteTable(Shared(U(u"baseuser")), {{U(u"Base1")}});
        WriteTable(Base(U(u"purse")), {{U(u"рубль"), U(u"1"), U(u"1000"), U(u"1")},
                                       {U(u"евро"), U(u"90"), U(u"10"), U(u"0")}});
        WriteTable(Base(U(u"rashod")),
                   {{U(u"05.03.2024"), U(u"Еда"), U(u"хлеб"), U(u"40"), U(u"рубль"), U(u""), U(u"Иван")},
                    {U(u"01.03.2024"), U(u"Дом"), U(u"свет"), U(u"300"), U(u"рубль"), U(u"март"), U(u"Иван")},
                    {U(u"03.03.2024"), U(u"Еда"), U(u"сыр"), U(u"2"), U(u"евро"), U(u""), U(u"Иван")}});
        WriteTable(Base(U(u"dohod")), {{U(u"01.03.2024"), U(u"Зарплата"), U(u"5000"), U(u"рубль"), U(u""),
                                        U(u"Иван")}});
        WriteTable(Base(U(u"dolg")), {{U(u"дано в долг"), U(u"01.03.2024"), U(u"01.05.2024"), U(u"Петр"),
                                       U(u"500"), U(u"рубль"), U(u""), U(u"отображать"), U(u"Иван"), U(u"0")}});
        WriteTable(Base(U(u"Debt/debt0")), {{U(u"02.03.2024"), U(u"100"), U(u"рубль"), U(u"400")},
                                            {U(u"04.03.2024"), U(u"50"), U(u"рубль"), U(u"350")}});
        WriteTable(Base(U(u"vidrashod")), {{U(u"Еда"), U(u"хлеб"), U(u"сыр")}, {U(u"Дом"), U(u"свет")}});
        WriteTable(Base(U(u"viddohod")), {{U(u"Зарплата")}});
        testutil::WriteText(Base(U(u"Corvello.ini")), "[MainForm]\r\nMaximized=0\r\nWidth=1100\r\nHeight=800\r\n"
                                                      "Left=40\r\nTop=30\r\n");
    }

    // The program's start-up up to the log-in form in mode 0.
    void StartSession()
    {
        // A data folder that already has users comes from a program that
        // ran here: a test that wants the first-start dialog has no users.
        if (QFileInfo::exists(Shared(U(u"user"))) && !QFileInfo::exists(DataRoot() + U(u"/path")))
            WriteTable(DataRoot() + U(u"/path"), {{U(u"1")}});
        logIn = std::make_unique<TUserLogInStep>();
        session = std::make_unique<TCorvelloSession>(*logIn);
        SetDefaultTablesFolder(U(u"" CORVELLO_SOURCE_DIR) + U(u"/DATA"));
        session->Begin();
    }

    TUserForm* LogInForm() const { return logIn ? logIn->Form() : nullptr; }
    QElapsedTimer listTyped;  // the last name typed into the log-in form's list

    // Into the log-in form on show, as a user types: the name (into the box
    // of a first start, else picked from the list by typing it), the
    // password, Enter. An empty user keeps what the box offers.
    void TypeLogIn(const QString& user, const QString& password = QString())
    {
        TUserForm* form = LogInForm();
        ASSERT_TRUE(form && form->isVisible()) << "the log-in form is on show";
        // Typed into the window on top, as a user would.
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        TComboBox* box = form->ComboBox1;
        if (!user.isEmpty()) {
            if (QLineEdit* line = box->lineEdit()) {
                line->selectAll();
                TypeText(line, user);
            } else if (box->Text() != user) {
                // The list searches what was typed within the keyboard
                // interval: a name typed just before would prefix this one.
                const int interval = QApplication::keyboardInputInterval();
                if (listTyped.isValid() && listTyped.elapsed() <= interval)
                    QTest::qWait(int(interval - listTyped.elapsed()) + 20);
                TypeText(box, user);
                listTyped.start();
            }
            ASSERT_EQ(box->Text(), user);
        }
        form->Edit1->clear();
        TypeText(form->Edit1, password);
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // The program's start-up and the log-in through the log-in form;
    // returns once the base is loaded.
    void Start(const QString& user = U(u"Иван"), const QString& password = QString())
    {
        StartSession();
        TypeLogIn(user, password);
        ASSERT_TRUE(QTest::qWaitFor([this] { return Main() && Main()->Loaded(); }, 5000));
        // The main window on top, as after any log-in: nothing of the log-in
        // is left pending in the event queue.
        Main()->activateWindow();
        (void)QTest::qWaitForWindowActive(Main());
    }

    // Started as Start does, with the main window active (focus events are
    // delivered only then) and no message box recorded yet.
    void StartActive(const QString& user = U(u"Иван"))
    {
        Start(user);
        Main()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main()));
        boxes.Clear();
    }
    // A key pressed on the main window (F2-F10, its shortcuts).
    void Key(Qt::Key key)
    {
        QTest::keyClick(Main(), key);
        QCoreApplication::processEvents();
    }

    THestovarForm* Main() const { return session ? session->MainWindow() : nullptr; }
    int Page() const { return Main()->MainNotebook->currentIndex(); }
    TMyType& My() const { return MyType(); }

    // The main window's close box; answers are scripted before.
    void CloseMain()
    {
        Main()->close();
        QCoreApplication::processEvents();
    }

    QStringList BoxTexts() const { return boxes.Texts(); }

    // The close on a full disk: Да to leave, then Нет to the question of
    // leaving without saving, so the user stays.
    void CloseAndStayOnAFullDisk()
    {
        auto disk = MakeRef<testutil::TFaultyDisk>();
        disk->WriteError = ENOSPC;
        testutil::TApiGuard guard(disk);
        boxes.AnswerYes();  // leave?
        boxes.AnswerNo();   // leave without saving? no: stay
        CloseMain();
    }

    // The names of the expenses the program holds, in its order (rows
    // without a name left out).
    QStringList Descriptions() const
    {
        QStringList out;
        const TMemTable* t = My().RashodView.Table.get();
        for (int32_t i = 0; t && i < t->RowCount(); ++i)
            if (!ReadField(t, i, 2).isEmpty())
                out << ReadField(t, i, 2);
        return out;
    }
};

} // namespace sessiontest
