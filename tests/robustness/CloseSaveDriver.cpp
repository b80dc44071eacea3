// The main window's close-save in a process of its own, so that a script can
// kill it at any moment. It builds the program's start-up through the
// session factory ("Иван" logged in through the log-in form), on the data folder named by
// XDG_DATA_HOME, with scripted message boxes whose texts it prints.
//
//   CloseSaveDriver make <expenses>   a household base in $XDG_DATA_HOME
//   CloseSaveDriver save              load, type a row into every table, say
//                                     "saving", run the close's save sequence,
//                                     say "saved <ms> <failures>"
//   CloseSaveDriver check             load; say "loaded", the row count of
//                                     every operation table and "box: <text>"
//                                     for every message; exit 0 when loaded
#include "CorvelloSession.h"
#include "Dantrel.h"
#include "UserLogInStep.h"
#include "MyTypeUnit.h"
#include "PurseUnit.h"
#include "SaveLoadBase.h"

#include "kdMemTable.h"
#include "kdStartup.h"
#include "kdUiStartup.h"
#include "uiSeams.h"
#include "vclApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace {

QString U(const char16_t* text)
{
    return QString::fromUtf16(text);
}

void Say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void WriteRows(const QString& path, const QList<QStringList>& rows)
{
    QDir().mkpath(QFileInfo(path).path());
    auto table = MakeRef<TMemTable>();
    for (const QStringList& fields : rows) {
        TTableRow* row = table->AddRow();
        row->SetFieldCount(int32_t(fields.size()));
        for (qsizetype i = 0; i < fields.size(); ++i)
            row->SetField(int32_t(i), fields[i]);
    }
    table->SaveToFile(path);
}

QString Two(unsigned v)
{
    return QString::number(v).rightJustified(2, u'0');
}

// Enough rows that the save takes a while; fixed seed, so every copy of the
// base is the same bytes.
void MakeBase(const QString& dataHome, int expenses)
{
    const QString shared = dataHome + U(u"/Hestovar/BASE");
    const QString base = shared + U(u"/Base1");
    std::mt19937 rng(16);
    auto date = [&] {
        return Two(1 + rng() % 28) + u'.' + Two(1 + rng() % 12) + u'.' + QString::number(2005 + rng() % 20);
    };
    auto amount = [&] { return QString::number(1 + rng() % 20000) + u',' + Two(rng() % 100); };
    const QStringList purses = {U(u"рубль"), U(u"евро"), U(u"карта")};
    // A program of this version ran here before: no first-start questions.
    WriteRows(dataHome + U(u"/Hestovar/path"), {{U(u"1")}});
    WriteRows(shared + U(u"/user"), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")}});
    WriteRows(shared + U(u"/baseuser"), {{U(u"Base1")}});
    WriteRows(base + U(u"/purse"), {{purses[0], U(u"1"), U(u"100000"), U(u"1")},
                                    {purses[1], U(u"90"), U(u"1000"), U(u"0")},
                                    {purses[2], U(u"1"), U(u"5000"), U(u"0")}});
    WriteRows(base + U(u"/vidrashod"), {{U(u"Еда"), U(u"хлеб"), U(u"сыр")}, {U(u"Дом"), U(u"свет"), U(u"газ")}});
    WriteRows(base + U(u"/viddohod"), {{U(u"Зарплата")}});
    QList<QStringList> rows;
    for (int i = 0; i < expenses; ++i)
        rows.append({date(), i % 2 ? U(u"Еда") : U(u"Дом"), i % 2 ? U(u"хлеб") : U(u"свет"), amount(),
                     purses[int(rng() % 3)], QStringLiteral("заметка %1").arg(i), U(u"Иван")});
    WriteRows(base + U(u"/rashod"), rows);
    rows.clear();
    for (int i = 0; i < expenses / 10; ++i)
        rows.append({date(), U(u"Зарплата"), amount(), U(u"рубль"), QString(), U(u"Иван")});
    WriteRows(base + U(u"/dohod"), rows);
    rows.clear();
    for (int i = 0; i < 20; ++i) {
        rows.append({i % 2 ? U(u"дано в долг") : U(u"взято в долг"), date(), date(),
                     QStringLiteral("Должник %1").arg(i), amount(), U(u"рубль"), QString(), U(u"отображать"),
                     U(u"Иван"), QString::number(i)});
        WriteRows(base + QStringLiteral("/Debt/debt%1").arg(i),
                  {{date(), U(u"10"), U(u"рубль"), U(u"0")}, {date(), U(u"20"), U(u"рубль"), U(u"0")}});
    }
    WriteRows(base + U(u"/dolg"), rows);
    rows.clear();
    for (int i = 0; i < expenses / 20; ++i)
        rows.append({U(u"Еда"), U(u"хлеб"), date(), date(), amount(), U(u"рубль"), QString(), U(u"Иван")});
    WriteRows(base + U(u"/planrashod"), rows);
}

// What a person types before closing: a row in every operation table, a
// repayment, a purse balance. Fixed texts, so every save writes the same bytes.
void TypeIntoEveryTable()
{
    TMyType& my = MyType();
    const QList<QPair<TDataGrid*, QStringList>> inputs = {
        {&my.RashodView, {U(u"06.03.2024"), U(u"Дом"), U(u"газ"), U(u"70"), U(u"рубль"), QString(), U(u"Иван")}},
        {&my.DohodView, {U(u"07.03.2024"), U(u"Зарплата"), U(u"900"), U(u"рубль"), QString(), U(u"Иван")}},
        {&my.PlanView,
         {U(u"Еда"), U(u"сыр"), U(u"01.04.2024"), U(u"30.04.2024"), U(u"55"), U(u"рубль"), QString(), U(u"Иван")}},
    };
    for (const auto& [view, fields] : inputs) {
        TMemTable* rows = view->Table.get();
        TTableRow* input = rows->GetRow(rows->RowCount() - 1);
        for (int f = 0; f < fields.size(); ++f)
            WriteField(input, f, fields[f]);
    }
    if (TDataGrid* repayments = my.RepaymentView(0)) {
        TTableRow* pay = repayments->Table->GetRow(repayments->Table->RowCount() - 1);
        WriteField(pay, 0, U(u"05.03.2024"));
        WriteField(pay, 1, U(u"25"));
        WriteField(pay, 2, U(u"рубль"));
    }
    WriteField(my.PurseTable()->GetRow(1), PurseBalanceField, U(u"77"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    TCoreUnits units(argc, argv);
    SetApplicationArguments(argc, argv);
    TVclQtApplication qt(argc, argv);
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || (mode != "make" && mode != "save" && mode != "check")) {
        std::fprintf(stderr, "usage: XDG_DATA_HOME=<folder> CloseSaveDriver make <rows>|save|check\n");
        return 2;
    }
    if (mode == "make") {
        MakeBase(dataHome, argc > 2 ? std::atoi(argv[2]) : 3000);
        return 0;
    }

    // The log-in writes the data folder's absolute path into the location
    // file: a copy of the data made by the caller would go on naming the
    // folder it was copied from. Each run uses the folder it was given.
    QFile::remove(dataHome + U(u"/Hestovar/pathbase.ini"));
    TUiUnits uiUnits;
    TScriptedMessageBox boxes;  // unscripted: the default button
    TScriptedBeep beeps;
    TUserLogInStep logIn;
    int code = 0;
    {
        TCorvelloSession session(logIn);
        SetDefaultTablesFolder(U(u"" CORVELLO_SOURCE_DIR) + U(u"/DATA"));
        session.Begin();
        logIn.LogInAs(U(u"Иван"), QString());
        QElapsedTimer wait;
        wait.start();
        while (!(session.MainWindow() && session.MainWindow()->Loaded()) && wait.elapsed() < 20000 &&
               !session.Terminated())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const bool loaded = session.MainWindow() && session.MainWindow()->Loaded();
        if (mode == "save") {
            if (!loaded)
                return 3;
            TypeIntoEveryTable();
            Say(U(u"saving"));
            QElapsedTimer t;
            t.start();
            const QStringList failed = session.MainWindow()->SaveEverything();
            Say(QStringLiteral("saved %1 %2").arg(double(t.nsecsElapsed()) / 1e6, 0, 'f', 2).arg(failed.size()));
            for (const QString& f : failed)
                Say(U(u"failed: ") + f);
        } else {
            Say(loaded ? U(u"loaded") : U(u"not loaded"));
            if (loaded) {
                TMyType& my = MyType();
                for (auto [name, view] : {std::pair{"rashod", &my.RashodView},
                                          {"dohod", &my.DohodView},
                                          {"dolg", &my.DolgView},
                                          {"planrashod", &my.PlanView}})
                    Say(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(view->Table->RowCount()));
            }
            code = loaded ? 0 : 1;
        }
        for (const QString& text : boxes.Texts())
            Say(U(u"box: ") + QString(text).replace(u'\n', u' '));
    }
    return code;
}
