// Loading and saving the tables of a database and its settings files, on a
// real temporary folder, with the file API made to fail where a disk fails.

#include "DataFolderLock.h"
#include "ModelStateFixture.h"
#include "SaveLoadBase.h"

#include "../common/TestUtils.h"

#include "../common/FaultyDisk.h"
#include "kdIniFile.h"
#include "wpFileUtils.h"

#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

using testutil::TFaultyDisk;

using namespace modeltest;
using testutil::ReadText;
using testutil::TApiGuard;
using testutil::WriteText;

namespace {

// A record "ab", "" and then a row cut short: a damaged table file.
const QByteArray DamagedBytes = QByteArray::fromHex("050202616200" "05020261");

QByteArray TableBytes(const QList<QStringList>& rows)
{
    auto t = MakeRef<TMemTable>();
    Fill(t.get(), rows);
    QString dummy;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/t");
    t->SaveToFile(path);
    return ReadText(path);
}

// U+1F600, a character outside the BMP.
QString Grin()
{
    return testutil::FromUcs4({U'😀'});
}

class TSaveLoadTest : public TBaseFolderTest {
protected:
    TSaveLoadTest() { CreateFolderPath(Defaults()); }

    QString Shared(const QString& name) const { return JoinPath(MyType().DataRoot + QStringLiteral("/BASE"), name); }
    QStringList KeptFiles(const QString& name) const
    {
        QStringList out;
        for (const QString& e : testutil::Entries(MyType().BaseFolder))
            if (e.startsWith(name + QStringLiteral(".damaged-")))
                out.append(e);
        return out;
    }
};

// ---------------------------------------------------------------------------

TEST_F(TSaveLoadTest, MissingFilesLoadEmptyWithOneInputRowAndNoMessage)
{
    SaveLoadBase().LoadDatabase();
    for (TDataGrid* view : My().OperationViews()) {
        ASSERT_EQ(view->Table->RowCount(), 1) << view->Tag;
        EXPECT_EQ(view->RowCount, 1);
    }
    EXPECT_EQ(ReadField(My().RashodView.Table.get(), 0, My().RashodView.DateCol), QStringLiteral("15.03.2024"));
    EXPECT_TRUE(testutil::Exists(Base(QStringLiteral("rashod"))));
    EXPECT_TRUE(testutil::Exists(Shared(QStringLiteral("user"))));
    EXPECT_EQ(My().BasePurseName, QStringLiteral("рубль"));
    EXPECT_EQ(Rows(My().PurseTable()).first(), (QStringList{"рубль", "1", "0", "1"}));
    EXPECT_FALSE(LoadState().DamagedTableFound);
    EXPECT_TRUE(FMessages.Lines().isEmpty()) << FMessages.Lines().join('|').toStdString();
}

TEST_F(TSaveLoadTest, RowsAreShapedOnLoadAndOnlyCompleteRowsAreSaved)
{
    WriteText(Base("purse"), TableBytes({{"рубль", "1", "100", "1"}, {"  ", "1", "0", "0"}, {"euro", "90", "5", "0"}}));
    WriteText(Base("rashod"),
              TableBytes({{"20.03.2024", "Еда", QStringLiteral("хлеб") + Grin(), "10", "рубль", "", "Иван", "x", "y"},
                          {"01.03.2024", "Еда", "сыр", "5", "euro"},
                          {"10.03.2024", "Еда", " ", "1", "рубль", "", "Иван"},
                          {"11.03.2024", "", "", "2", "рубль", "", "Иван"}}));
    WriteText(Base("dolg"), TableBytes({{"дано в долг", "01.01.2024", "", "Петр", "7", "рубль", "", "отображать", "Иван"},
                                        {"взято в долг", "02.01.2024", "", "Олег", "3", "рубль", "", "отображать", "Иван", "5"}}));
    WriteText(Shared("user"), TableBytes({{"Иван", "Base1", "1", "d1"}, {"Петр", "Base1", "0", "d2"}, {"Олег", "Base1", "x"}}));
    SaveLoadBase().LoadDatabase();

    const TMemTable* rashod = My().RashodView.Table.get();
    ASSERT_EQ(rashod->RowCount(), 5);
    // Sorted by date, the input row last; every row exactly 7 fields.
    EXPECT_EQ(Column(rashod, 0), (QStringList{"01.03.2024", "10.03.2024", "11.03.2024", "20.03.2024", "15.03.2024"}));
    for (int32_t i = 0; i < rashod->RowCount(); ++i)
        EXPECT_EQ(ReadFieldCount(rashod->GetRow(i)), 7);
    // The row cut to 7 fields is stored as the table format stores text.
    EXPECT_EQ(StoredFields(rashod->GetRow(3)).value(2), WideToUtf8(QStringLiteral("хлеб")) + QByteArray::fromHex("eda0bdedb880"));
    // Totals in base-purse units: 10 + 5 x 90 + 1 + 2.
    EXPECT_DOUBLE_EQ(double(My().RashodView.Total), 463.0);
    EXPECT_EQ(Column(My().DolgView.Table.get(), DolgRepaymentField, false), (QStringList{"0", "5"}));
    EXPECT_EQ(Column(My().UserView.Table.get(), 2, false),
              (QStringList{"Администратор", "Обычный пользователь", "Обычный пользователь"}));
    EXPECT_EQ(Column(My().PurseTable(), 0, false), (QStringList{"рубль", "euro"}));

    SaveLoadBase().SaveBase();
    // The input row and the row without a kind are not written; a blank
    // but present name stays. Memory keeps every row.
    EXPECT_EQ(Column(My().RashodView.Table.get(), 0).size(), 5);
    const QList<QStringList> saved = FileRows(Base("rashod"));
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[1][2], QStringLiteral(" "));
    EXPECT_EQ(FileRows(Shared("user"))[0], (QStringList{"Иван", "Base1", "Администратор", "d1"}));
    EXPECT_TRUE(FMessages.Lines().isEmpty()) << FMessages.Lines().join('|').toStdString();
}

// A record damaged inside a table file that loads: its fields that cannot be
// read show "Ошибка" and count as blank, and the table is saved again (with
// what can be read of the record) instead of ending the program.
TEST_F(TSaveLoadTest, ADamagedRecordShowsAnErrorAndIsSavedWithWhatCanBeRead)
{
    WriteText(Base("purse"), TableBytes({{"рубль", "1", "100", "1"}}));
    WriteText(Base("rashod"), TableBytes({{"01.03.2024", "Еда", "хлеб", "10", "рубль", "", "Иван"}}) +
                                  DamagedRecordBytes({"02.03.2024", "Еда", "сыр", "5", "рубль", ""}));
    WriteText(Base("vidrashod"), TableBytes({{"Еда", "хлеб"}}) + DamagedRecordBytes({"Дом"}));
    SaveLoadBase().LoadDatabase();

    TDataGrid& view = My().RashodView;
    ASSERT_EQ(view.Table->RowCount(), 3);
    EXPECT_EQ(GeneralClass().CellText(TagRashod, 6, false, 2), QStringLiteral("Ошибка"));
    EXPECT_EQ(GeneralClass().CellText(TagRashod, 2, false, 2), QStringLiteral("сыр"));
    EXPECT_DOUBLE_EQ(double(view.Total), 15.0);
    EXPECT_EQ(ReadField(My().VidRashodView.Table.get(), 1, 0), QStringLiteral("Дом"));

    SaveLoadBase().SaveBase();
    const QList<QStringList> saved = FileRows(Base("rashod"));
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1], QStringList({"02.03.2024", "Еда", "сыр", "5", "рубль", "", ""}));
}

// Every kind of table with a damaged file: the message, what is shown, and
// the damaged bytes kept under another name.
TEST_F(TSaveLoadTest, DamagedFilesAreKeptAsideAndEachTableFallsBackAsDesigned)
{
    WriteText(Defaults() + QStringLiteral("/vidrashod"), TableBytes({{"Еда", "хлеб"}, {"Дом"}}));
    const struct {
        const char* Name;
        const char16_t* Message;
        bool Error;
    } cases[] = {
        {"rashod", u"База расходов повреждена!\nВосстановите резервную копию!", false},
        {"dolg", u"База долгов повреждена!\nВосстановите резервную копию!", false},
        {"plandohod", u"База планов-доходов повреждена!\nВосстановите резервную копию!", false},
        {"vidrashod", u"База названий расходов повреждена!\nБудет восстановлена по умолчанию", false},
        {"viddohod", u"База названий доходов повреждена!\nБудет восстановлена по умолчанию", false},
        {"purse", u"База кошельков повреждена!\nЗначение кошелька будет установлено по-умолчанию", false},
        {"transfer_purse", u"База названий переноса денег из кошелька в кошелек повреждена!", true},
    };
    for (const auto& c : cases)
        WriteText(Base(c.Name), DamagedBytes);
    SaveLoadBase().LoadDatabase();

    const QStringList lines = FMessages.Take();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList kept = KeptFiles(c.Name);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(ReadText(JoinPath(My().BaseFolder, kept[0])), DamagedBytes);
        const QString expected = QString(c.Error ? "error: " : "info: ") + QString::fromUtf16(c.Message) +
                                 QStringLiteral("\nПоврежденный файл сохранен под именем \"") + Base(kept[0]) + '"';
        EXPECT_TRUE(lines.contains(expected)) << lines.join("|").toStdString();
    }
    EXPECT_TRUE(LoadState().DamagedTableFound);
    EXPECT_EQ(My().RashodView.Table->RowCount(), 1);
    EXPECT_EQ(Column(My().VidRashodView.Table.get(), 0), (QStringList{"Еда", "Дом"}));  // the default copy
    EXPECT_EQ(Rows(My().PurseTable()).first(), (QStringList{"рубль", "1", "0", "1"}));

    SaveLoadBase().SaveBase();
    SaveLoadBase().SaveKindTables();
    SaveLoadBase().SavePurseTable("purse");
    EXPECT_EQ(FileRows(Base("vidrashod")), (QList<QStringList>{{"Еда", "хлеб"}, {"Дом"}}));
    EXPECT_EQ(FileRows(Base("purse")), (QList<QStringList>{{"рубль", "1", "0", "1"}}));
    for (const auto& c : cases)
        EXPECT_EQ(KeptFiles(c.Name).size(), 1) << c.Name;
}

TEST_F(TSaveLoadTest, AFileThatCannotBeReadIsNeverOverwritten)
{
    const QByteArray rashod = TableBytes({{"01.03.2024", "Еда", "хлеб", "10", "рубль", "", "Иван"}});
    const QByteArray kinds = TableBytes({{"Еда", "хлеб"}});
    WriteText(Base("rashod"), rashod);
    WriteText(Base("vidrashod"), kinds);
    auto api = MakeRef<TFaultyDisk>();
    api->UnreadablePath = Base("rashod");
    {
        TApiGuard guard(api);
        SaveLoadBase().LoadDatabase();
        EXPECT_EQ(My().RashodView.Table->RowCount(), 1);
        // Typing into the empty table and saving must not reach the file.
        WriteField(My().RashodView.Table->GetRow(0), 1, u"Дом");
        WriteField(My().RashodView.Table->GetRow(0), 2, u"свет");
        SaveLoadBase().SaveBase();
    }
    EXPECT_EQ(ReadText(Base("rashod")), rashod);
    EXPECT_TRUE(KeptFiles("rashod").isEmpty());
    EXPECT_TRUE(FMessages.Lines().contains(
        QStringLiteral("info: База расходов не может быть прочитана!\nВосстановите резервную копию!\n"
                       "Файл не будет перезаписан до следующего запуска программы.")))
        << FMessages.Lines().join("|").toStdString();
    EXPECT_TRUE(LoadState().HeldFiles.contains(Base("rashod")));

    // A kind table that cannot be read: shown from the default, file kept.
    api->UnreadablePath = Base("vidrashod");
    {
        TApiGuard guard(api);
        SaveLoadBase().LoadKindTable(My().VidRashodView, "vidrashod");
        SaveLoadBase().SaveKindTables();
    }
    EXPECT_EQ(ReadText(Base("vidrashod")), kinds);
}

// A base folder closed to the user (mode 000), or one whose names can be
// listed but that cannot be entered (mode 0666): one box says so for the
// whole base, and none of its files is written over for the rest of the
// session. A close tells only of what was typed, not of the defaults the
// kinds and the purses fell back to. Faked by the disk, so that it holds for
// root too.
TEST_F(TSaveLoadTest, ABaseFolderThatCannotBeReadIsToldOnceAndNeverWritten)
{
    WriteText(Defaults() + QStringLiteral("/vidrashod"), TableBytes({{"Еда", "хлеб"}}));
    WriteText(Base("rashod"), TableBytes({{"01.03.2024", "Еда", "хлеб", "10", "рубль", "", "Иван"}}));
    WriteText(Base("vidrashod"), TableBytes({{"Еда", "хлеб"}}));
    WriteText(Base("purse"), TableBytes({{"рубль", "1", "100", "1"}}));
    WriteText(Base("Corvello.ini"), "[MainForm]\nWidth=900\n");
    const QStringList names = testutil::Entries(My().BaseFolder);
    QList<QByteArray> before;
    for (const QString& name : names)
        before << ReadText(Base(name));
    for (const bool listable : {false, true}) {
        SCOPED_TRACE(listable ? "listed, not entered" : "closed");
        LoadState() = TLoadState();
        auto api = MakeRef<TFaultyDisk>();
        api->ClosedFolder = My().BaseFolder;
        api->ClosedFolderListable = listable;
        TApiGuard guard(api);
        SaveLoadBase().LoadDatabase();
        EXPECT_EQ(
            FMessages.Take(),
            (QStringList{QStringLiteral("beep"),
                         QStringLiteral("info: База \"Base1\" не может быть прочитана!\nПапка \"") + My().BaseFolder +
                             QStringLiteral("\"\nПричина: нет прав доступа\n"
                                            "Файлы базы не будут перезаписаны до следующего запуска программы.")}));
        EXPECT_TRUE(LoadState().DamagedTableFound) << "the restore is offered, as for a table that cannot be read";
        EXPECT_TRUE(BaseNotRead());
        {
            TSaveFailureCollector collect;
            SaveLoadBase().SaveAllTables();
            EXPECT_EQ(collect.Failures(), QStringList()) << "nothing typed: nothing to tell";
        }
        for (const auto& [col, text] : {std::pair{0, u"06.03.2024"}, {1, u"Дом"}, {2, u"свет"}})
            WriteField(My().RashodView.Table->GetRow(0), col, text);
        {
            TSaveFailureCollector collect;
            SaveLoadBase().SaveAllTables();
            EXPECT_EQ(collect.Failures(), QStringList{Base("rashod")});
            EXPECT_EQ(collect.Reasons(), QStringList{QStringLiteral("нет прав доступа")});
        }
        SaveLoadBase().LoadTable(My().DohodView, "dohod");
        SaveLoadBase().SaveAllTables();
        EXPECT_TRUE(FMessages.Take().isEmpty());
    }
    EXPECT_EQ(testutil::Entries(My().BaseFolder), names);
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadText(Base(names[i])), before[i]) << names[i].toStdString();
}

// A table that could not be read and was typed into is not written; the
// close says why it could not be read, in words.
TEST_F(TSaveLoadTest, ATableThatCouldNotBeReadIsToldWithWhy)
{
    SaveLoadBase().LoadDatabase();
    FMessages.Take();
    const QString path = Base("rashod");
    const struct {
        const char* What;
        std::function<void(TFaultyDisk&)> Make;
        const char16_t* Reason;
    } cases[] = {
        {"a folder in its place",
         [&](TFaultyDisk&) {
             ::unlink(path.toUtf8().constData());
             ASSERT_TRUE(CreateFolderPath(path));
         },
         u"на месте файла находится папка"},
        {"a FIFO in its place",
         [&](TFaultyDisk&) {
             ::unlink(path.toUtf8().constData());
             ASSERT_EQ(::mkfifo(path.toUtf8().constData(), 0600), 0);
         },
         u"на месте файла находится канал или устройство, а не обычный файл"},
        {"mode 0000", [](TFaultyDisk& disk) { disk.ReadOpenError = EACCES; }, u"нет прав доступа"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        LoadState() = TLoadState();
        auto api = MakeRef<TFaultyDisk>();
        c.Make(*api);
        {
            TApiGuard guard(api);
            SaveLoadBase().LoadTable(My().RashodView, "rashod");
            for (const auto& [col, text] : {std::pair{0, u"06.03.2024"}, {1, u"Дом"}, {2, u"свет"}})
                WriteField(My().RashodView.Table->GetRow(0), col, text);
            TSaveFailureCollector collect;
            SaveLoadBase().SaveTable(My().RashodView, "rashod");
            EXPECT_EQ(collect.Failures(), QStringList{path});
            EXPECT_EQ(collect.Reasons(), QStringList{QString::fromUtf16(c.Reason)});
        }
        FMessages.Take();
        if (IsExistingFolder(path))
            DeleteFolderTree(path);
        ::unlink(path.toUtf8().constData());
    }
}

// A write refused for want of rights says so, for the tables, the settings
// and the folders that could not be flushed alike.
TEST_F(TSaveLoadTest, AWriteWithoutRightsSaysWhy)
{
    SaveLoadBase().LoadDatabase();
    FMessages.Take();
    const struct {
        const char* What;
        std::function<void(TFaultyDisk&)> Make;
        QStringList Some;
    } cases[] = {
        {"no new file in the folder",
         [&](TFaultyDisk& disk) {
             disk.CreateError = EACCES;
             disk.CreatePrefix = My().BaseFolder + u'/';
         },
         {Base("rashod"), Base("Corvello.ini"), Base("purse")}},
        {"the folder not to be opened", [](TFaultyDisk& disk) { disk.FolderOpenError = EACCES; }, {My().BaseFolder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto api = MakeRef<TFaultyDisk>();
        c.Make(*api);
        TApiGuard guard(api);
        TSaveFailureCollector collect;
        SaveLoadBase().SaveAllTables();
        for (const QString& item : c.Some)
            EXPECT_TRUE(collect.Failures().contains(item)) << item.toStdString();
        EXPECT_EQ(collect.Reasons().size(), collect.Failures().size());
        for (const QString& reason : collect.Reasons())
            EXPECT_EQ(reason, QStringLiteral("нет прав доступа"));
    }
}

TEST_F(TSaveLoadTest, AFailedSaveIsReportedAndLeavesTheOldFile)
{
    const QByteArray old = TableBytes({{"01.03.2024", "Еда", "хлеб", "10", "рубль", "", "Иван"}});
    WriteText(Base("rashod"), old);
    SaveLoadBase().LoadDatabase();
    FMessages.Take();
    WriteField(My().RashodView.Table->GetRow(0), 3, u"99");
    auto api = MakeRef<TFaultyDisk>();
    api->WriteError = ENOSPC;
    {
        TApiGuard guard(api);
        EXPECT_FALSE(SaveLoadBase().SaveTable(My().RashodView, "rashod"));
    }
    EXPECT_EQ(ReadText(Base("rashod")), old);
    EXPECT_EQ(FMessages.Take(), QStringList{QStringLiteral("error: Не удалось сохранить файл \"") + Base("rashod") +
                                            QStringLiteral("\"\nПрежний файл сохранен без изменений.\n"
                                                           "Причина: на диске не осталось свободного места")});
    EXPECT_TRUE(testutil::Entries(My().BaseFolder).filter(".tmp").isEmpty()) << testutil::Entries(My().BaseFolder).join(",").toStdString();
}

// A restore killed half-way leaves its unpacking folder beside the base; the
// next load removes it, under the data-folder lock the program took at its
// start (it holds every folder in BASE, the leftover too), but not one a
// running restore holds, nor a base that happens to bear such a name. With no
// bases list loaded nothing can be told apart, and nothing goes.
TEST_F(TSaveLoadTest, UnpackingFoldersOfKilledRestoresGoAtTheNextLoad)
{
    const QString shared = MyType().DataRoot + QStringLiteral("/BASE");
    const QString stale = QStringLiteral(".Base1.unzip-0A1B2C3D-0000-4000-8000-00000000000A");
    const QString held = QStringLiteral(".Base1.unzip-0A1B2C3D-0000-4000-8000-00000000000B");
    const QString listed = QStringLiteral(".Дом.unzip-0A1B2C3D-0000-4000-8000-00000000000C");
    // Bases an older version let begin with a dot, one only an account names.
    const QString likeAWrite = QStringLiteral(".rashod.1a-2b-3c.tmp");
    const QString usersBase = QStringLiteral(".дача.unzip-0A1B2C3D-0000-4000-8000-00000000000D");
    for (const bool listLoaded : {false, true}) {
        SCOPED_TRACE(listLoaded ? "bases list loaded" : "no bases list");
        for (const QString& name : {stale, listed, likeAWrite, usersBase}) {
            CreateFolderPath(JoinPath(shared, name));
            WriteText(JoinPath(shared, name + QStringLiteral("/rashod")), "half a restore");
        }
        My().BaseUserTable = nullptr;
        if (listLoaded) {
            My().BaseUserTable = MakeRef<TMemTable>();
            Fill(My().BaseUserTable.get(), {{"Base1"}, {listed}, {likeAWrite}});
        }
        My().UserView.EnsureStores();
        Fill(My().UserView.Table.get(), {{"Иван", "Base1", "1", "0"}, {"Анна", usersBase.toUpper(), "1", "0"}});
        // As at the start: the program holds its data folder before it loads.
        TDataFolderLock program;
        ASSERT_EQ(program.Acquire(MyType().DataRoot), TDataFolderLock::TResult::Held);
        // A restore that began since (another copy's, beside a linked base).
        CreateFolderPath(JoinPath(shared, held));
        const int lock = open(JoinPath(shared, held).toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
        SaveLoadBase().LoadDatabase();
        close(lock);
        const QStringList left = testutil::Entries(shared);
        EXPECT_EQ(left.contains(stale), !listLoaded) << left.join(',').toStdString();
        EXPECT_TRUE(left.contains(held) && left.contains(listed) && left.contains(likeAWrite) &&
                    left.contains(usersBase))
            << left.join(',').toStdString();
        DeleteFolderTree(JoinPath(shared, held));  // that restore ended
    }
}

// The debts code reads and writes the repayment tables; the load and the
// save of the base call it at the debts' place in their order.
class TRepaymentOrderHooks : public ISaveLoadHooks {
public:
    void LoadRepaymentTables(TDataGrid& debts) override
    {
        Events << QStringLiteral("load %1 rows").arg(debts.Table->RowCount());
    }
    bool SaveRepaymentTables() override
    {
        // What the disk holds when the repayments are written.
        Events << QStringLiteral("save: dolg %1 rows, planrashod %2 rows")
                      .arg(FileRows(Dolg).size())
                      .arg(FileRows(Plan).size());
        return true;
    }
    QStringList Events;
    QString Dolg, Plan;
};

TEST_F(TSaveLoadTest, RepaymentsAreLoadedWithTheDebtsAndWrittenRightAfterThem)
{
    WriteText(Base("dolg"), TableBytes({{"дано в долг", "01.03.2024", "01.04.2024", "Петр", "100", "рубль", "",
                                         "отображать", "Иван", "0"}}));
    WriteText(Base("planrashod"), TableBytes({}));
    TRepaymentOrderHooks hooks;
    hooks.Dolg = Base("dolg");
    hooks.Plan = Base("planrashod");
    ISaveLoadHooks* previous = SetHost<ISaveLoadHooks>(&hooks);
    SaveLoadBase().LoadDatabase();
    EXPECT_EQ(hooks.Events, QStringList{"load 2 rows"}) << "once, for the debts only, with their input row";

    // A second debt and a plan typed in: the debts are on disk before their
    // repayments are written, the plans only after.
    TMemTable* debts = My().DolgView.Table.get();
    for (int f = 0; f < 9; ++f)
        WriteField(debts->GetRow(1), f, f == 0 ? u"взято в долг" : f == 1 ? u"02.03.2024" : u"x");
    WriteField(My().PlanView.Table->GetRow(0), 0, u"Еда");
    WriteField(My().PlanView.Table->GetRow(0), 1, u"хлеб");
    hooks.Events.clear();
    SaveLoadBase().SaveBase();
    EXPECT_EQ(hooks.Events, QStringList{"save: dolg 2 rows, planrashod 0 rows"});
    EXPECT_EQ(FileRows(Base("planrashod")).size(), 1);
    SetHost<ISaveLoadHooks>(previous);
}

TEST_F(TSaveLoadTest, CollectedSaveFailuresAreNotedNotShown)
{
    SaveLoadBase().LoadDatabase();
    FMessages.Take();
    WriteField(My().RashodView.Table->GetRow(0), 1, u"Еда");
    WriteField(My().RashodView.Table->GetRow(0), 2, u"хлеб");
    auto api = MakeRef<testutil::TFaultyDisk>();
    api->WriteError = ENOSPC;
    LoadState().CollectSaveFailures = true;
    {
        TApiGuard guard(api);
        SaveLoadBase().SaveBase();
        SaveLoadBase().SaveLastUser();
    }
    LoadState().CollectSaveFailures = false;
    const QStringList failed = LoadState().FailedSaves;
    EXPECT_TRUE(failed.contains(Base("rashod"))) << failed.join('|').toStdString();
    EXPECT_TRUE(failed.contains(Base("Corvello.ini")));
    EXPECT_TRUE(failed.contains(Shared("Corvello.ini")));
    EXPECT_TRUE(FMessages.Take().isEmpty()) << "one box at the end, not one per file";

    // A table that could not be read: what was typed into it is a failure,
    // an untouched empty one is none.
    LoadState().FailedSaves.clear();
    LoadState().HeldFiles = {Base("rashod"), Base("dohod")};
    LoadState().CollectSaveFailures = true;
    SaveLoadBase().SaveBase();
    LoadState().CollectSaveFailures = false;
    EXPECT_EQ(LoadState().FailedSaves, QStringList{Base("rashod")});
}

TEST_F(TSaveLoadTest, PurseFileWithoutABaseFlagMakesItsFirstRowTheBase)
{
    WriteText(Base("purse"), TableBytes({{"euro", "90", "5", "0"}, {"рубль", "1", "0", "0"}}));
    SaveLoadBase().LoadPurseTable("purse");
    EXPECT_EQ(My().BasePurseName, QStringLiteral("euro"));
    EXPECT_EQ(ReadField(My().PurseTable(), 0, PurseBaseFlagField), QStringLiteral("1"));
    EXPECT_EQ(My().PurseTable()->RowCount(), 3);
}

// A purse row has the four fields of the file (name, rate, balance, base
// flag) whichever way it is made, and is saved with four.
TEST_F(TSaveLoadTest, EveryNewPurseRowHasFourFields)
{
    SaveLoadBase().LoadPurseTable("purse");  // no file: the default purse and the input row
    TDataGrid& purses = My().PurseView;
    TMemTable* table = purses.Table.get();
    ASSERT_EQ(table->RowCount(), 2);
    EXPECT_EQ(CatalogByTag(TagPurse)->FieldCount, PurseFieldCount);
    EXPECT_EQ(ReadFieldCount(table->GetRow(0)), PurseFieldCount) << "the default purse";
    EXPECT_EQ(ReadFieldCount(table->GetRow(1)), PurseFieldCount) << "the input row";
    // The input row filled: the row after it.
    My().SwitchCurrentView(&purses);
    WriteField(table->GetRow(1), 0, u"евро");
    WriteField(table->GetRow(1), PurseRateField, u"90");
    GeneralClass().AppendRowIfComplete(purses);
    ASSERT_EQ(table->RowCount(), 3);
    EXPECT_EQ(ReadFieldCount(table->GetRow(2)), PurseFieldCount) << "the appended row";
    // A name typed past the last row.
    purses.SetGridRowCount(5);
    purses.ResetRowMap(5);
    GeneralClass().SetPurseCell(QStringLiteral("крона"), purses, 0, 4);
    ASSERT_EQ(table->RowCount(), 4);
    EXPECT_EQ(ReadFieldCount(table->GetRow(3)), PurseFieldCount) << "a purse typed in";
    // A purse copied into another base.
    auto other = MakeRef<TMemTable>();
    ASSERT_TRUE(SaveLoadBase().CopyPurseRow(table, QStringLiteral("евро"), other.get()));
    EXPECT_EQ(Rows(other.get()), (QList<QStringList>{{"евро", "90", "", "0"}}));
    WriteField(table->GetRow(3), PurseRateField, u"3");
    ASSERT_TRUE(SaveLoadBase().SavePurseTable("purse"));
    for (const QStringList& row : FileRows(Base("purse")))
        EXPECT_EQ(row.size(), PurseFieldCount) << row.join(u',').toStdString();
}

TEST_F(TSaveLoadTest, EmptyKindFileTakesTheDefaultOrTheHeader)
{
    SaveLoadBase().LoadKindGrid(TagBaseVidDohod, "viddohod");
    EXPECT_EQ(ReadField(My().VidDohodView.Table.get(), 0, 0), QStringLiteral("Виды доходов"));
    WriteText(Defaults() + QStringLiteral("/vidrashod"), TableBytes({{"Еда", "хлеб", "сыр"}, {"Дом"}}));
    SaveLoadBase().LoadKindGrid(TagBaseVidRashod, "vidrashod");
    EXPECT_EQ(Column(My().VidRashodView.Table.get(), 0), (QStringList{"Еда", "Дом"}));
    EXPECT_EQ(My().VidRashodView.GridColCount(), 2);
    EXPECT_EQ(My().VidRashodView.GridRowCount(), 4);
}

TEST_F(TSaveLoadTest, CommittedDefaultKindTablesLoad)
{
    for (const char* name : {"vidrashod", "viddohod"}) {
        auto t = MakeRef<TMemTable>();
        TTableLoadResult result;
        t->LoadFromFile(QStringLiteral(CORVELLO_SOURCE_DIR "/DATA/") + name, &result);
        EXPECT_EQ(result, TTableLoadResult::Loaded) << name;
    }
}

// ---------------------------------------------------------------------------
// Settings

class TFakeHost : public ISettingsHost {
public:
    void Collect(TSettingsValues& values) override
    {
        const bool widths[5] = {false, false, false, false, false};
        Shown.ScreenWidth = 1920;
        Shown.ScreenHeight = 1080;
        Shown.NotebookClientHeight = 600;
        Shown.GridWidth = 1000;
        std::copy(std::begin(widths), std::end(widths), std::begin(Shown.DefaultWidths));
        values = Shown;
    }
    void Apply(const TSettingsValues& values) override { Applied = values; }
    TSettingsValues Shown;
    TSettingsValues Applied;
};

TEST_F(TSaveLoadTest, SettingsRoundTrip)
{
    TFakeHost host;
    THostInstallation<ISettingsHost> installed(&host);
    host.Shown.Maximized = false;
    host.Shown.Width = 800;
    host.Shown.Height = 500;
    host.Shown.Left = 10;
    host.Shown.Top = 20;
    host.Shown.DataS = "01.02.2024";
    host.Shown.DataDo = "10.02.2024";
    host.Shown.Vid = "Расходы";
    host.Shown.Format = "Круговая";
    host.Shown.VidChart = "По видам";
    host.Shown.PurseDefault = false;
    host.Shown.Pages[2] = {300, 150, 320};
    host.Shown.LowerPanelHeight = 280;
    My().RashodView.ColWidths = {80, 100, 120, 60, 70, 200, 90};
    My().DohodView.FilterMode = 4;
    My().DolgView.FilterMode = 6;
    My().DolgView.CustomFilter.DateFrom = Serial("01.01.2024");
    My().DolgView.CustomFilter.SumTo = 12.5L;
    My().DolgView.CustomFilter.Name = "Петр\tи\r\nОлег";
    My().PlanView.FilterMode = 6;  // eight empty values: stored as no filter
    ASSERT_TRUE(SaveLoadBase().SaveSettings());

    const QByteArray text = ReadText(Base("Corvello.ini"));
    EXPECT_TRUE(text.contains("FilterPlanRashod=0")) << text.toStdString();
    EXPECT_FALSE(text.contains("FilterPlanRashodArray"));

    My().RashodView.ColWidths.clear();
    My().DohodView.FilterMode = 0;
    My().DolgView.FilterMode = 0;
    My().DolgView.CustomFilter = {};
    host.Shown = {};
    SaveLoadBase().LoadSettings();
    const TSettingsValues& a = host.Applied;
    EXPECT_FALSE(a.Maximized);
    EXPECT_EQ((std::vector<int>{a.Width, a.Height, a.Left, a.Top}), (std::vector<int>{800, 500, 10, 20}));
    EXPECT_EQ((QStringList{a.DataS, a.DataDo, a.Vid, a.Format, a.VidChart}),
              (QStringList{"01.02.2024", "10.02.2024", "Расходы", "Круговая", "По видам"}));
    EXPECT_FALSE(a.PurseDefault);
    EXPECT_EQ(a.Pages[2].VidGridHeight, 150);
    EXPECT_EQ(a.Pages[2].VidGridTop, 320);
    EXPECT_EQ(a.LowerPanelHeight, 280);
    EXPECT_FALSE(a.DefaultWidths[0]);
    EXPECT_TRUE(a.DefaultWidths[1]);  // never stored: every width reads 0
    EXPECT_EQ(My().RashodView.ColWidths, (std::vector<int>{80, 100, 120, 60, 70, 200, 90}));
    EXPECT_EQ(My().DohodView.FilterMode, 4);
    EXPECT_EQ(My().DolgView.FilterMode, 6);
    EXPECT_EQ(My().DolgView.CustomFilter.DateFrom, Serial("01.01.2024"));
    EXPECT_FALSE(My().DolgView.CustomFilter.DateTo.has_value());
    EXPECT_EQ(My().DolgView.CustomFilter.SumTo, 12.5L);
    EXPECT_EQ(My().DolgView.CustomFilter.Name, QStringLiteral("Петр и Олег"));
    EXPECT_EQ(My().PlanView.FilterMode, 0);
}

// Widths are stored with the tables' width they are made for, and judged by
// it when read back (a maximised window's widths read into a smaller one).
TEST_F(TSaveLoadTest, ColumnWidthsKeepTheTablesWidthTheyAreMadeFor)
{
    TFakeHost host;
    THostInstallation<ISettingsHost> installed(&host);
    const std::vector<int> wide = {200, 300, 250, 150, 150, 200, 150};  // 1400: more than the window's 1000
    My().RashodView.ColWidths = wide;
    host.Shown.WidthsFor[0] = 1500;
    ASSERT_TRUE(SaveLoadBase().SaveSettings());
    const QByteArray text = ReadText(Base("Corvello.ini"));
    EXPECT_TRUE(text.contains("[RashodGridWidthCol]\r\n0=200\r\n1=300\r\n2=250\r\n3=150\r\n4=150\r\n5=200\r\n"
                              "6=150\r\nGridWidth=1500\r\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("[DohodGridWidthCol]\r\n0=0\r\nGridWidth")) << "none where it is not known";

    const struct {
        const char* GridWidth;
        bool Kept;
    } cases[] = {
        {"1500", true},    // made for a wider window: kept as they are
        {nullptr, false},  // judged by the window's width: too wide
        {"1300", false},   // too wide for their own width too
        {"0", false},     {"-1500", false}, {"40000", false}, {"abc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.GridWidth ? c.GridWidth : "none");
        QByteArray ini = "[RashodGridWidthCol]\r\n0=200\r\n1=300\r\n2=250\r\n3=150\r\n4=150\r\n5=200\r\n6=150\r\n";
        if (c.GridWidth)
            ini += QByteArray("GridWidth=") + c.GridWidth + "\r\n";
        WriteText(Base("Corvello.ini"), ini);
        SaveLoadBase().LoadSettings();
        const TSettingsValues& a = host.Applied;
        EXPECT_EQ(a.DefaultWidths[0], !c.Kept);
        EXPECT_EQ(a.WidthsFor[0], c.Kept ? 1500 : 0);
        if (c.Kept) {
            EXPECT_EQ(My().RashodView.ColWidths, wide);
        }
    }
}

// The custom filter is one line of TAB-separated values; empty leading
// values (no dates, no sums) must not shift the others on reading.
TEST_F(TSaveLoadTest, CustomFiltersReadBackInPlace)
{
    TFakeHost host;
    THostInstallation<ISettingsHost> installed(&host);
    const auto fields = [](const TCustomFilterValues& f) {
        return std::make_tuple(f.DateFrom, f.DateTo, f.SumFrom, f.SumTo, f.Kind, f.Name, f.Purse, f.User);
    };
    const auto make = [](std::optional<double> from, std::optional<double> to, std::optional<long double> sumFrom,
                         std::optional<long double> sumTo, const char* kind, const char* name, const char* purse,
                         const char* user) {
        TCustomFilterValues f;
        f.DateFrom = from;
        f.DateTo = to;
        f.SumFrom = sumFrom;
        f.SumTo = sumTo;
        f.Kind = QString::fromUtf8(kind);
        f.Name = QString::fromUtf8(name);
        f.Purse = QString::fromUtf8(purse);
        f.User = QString::fromUtf8(user);
        return f;
    };
    const struct {
        const char* Name;
        TCustomFilterValues Filter;
    } cases[] = {
        {"no dates", make({}, {}, 5.0L, 100.0L, "Еда", "", "рубль", "")},
        {"the user alone", make({}, {}, {}, {}, "", "", "", "Иван")},
        {"a kind with a leading blank", make({}, {}, {}, {}, " Еда", "хлеб", "", "")},
        {"an end date alone", make({}, Serial("31.03.2024"), {}, 7.5L, "", "", "", "")},
        {"everything", make(Serial("01.03.2024"), Serial("31.03.2024"), 1.0L, 2.0L, "Еда", "хлеб", "евро", "Иван")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        My().RashodView.FilterMode = 6;
        My().RashodView.CustomFilter = c.Filter;
        ASSERT_TRUE(SaveLoadBase().SaveSettings());
        My().RashodView.FilterMode = 0;
        My().RashodView.CustomFilter = {};
        SaveLoadBase().LoadSettings();
        EXPECT_EQ(My().RashodView.FilterMode, 6);
        EXPECT_EQ(fields(My().RashodView.CustomFilter), fields(c.Filter));
    }

    // An open sum bound is written as -1; files that left it empty still read.
    My().RashodView.FilterMode = 6;
    My().RashodView.CustomFilter = make({}, {}, {}, 7.0L, "Еда", "", "", "");
    ASSERT_TRUE(SaveLoadBase().SaveSettings());
    EXPECT_TRUE(ReadText(Base("Corvello.ini")).contains("FilterRashodArray=\t\t-1\t7\t"))
        << ReadText(Base("Corvello.ini")).toStdString();
    for (const char* line : {"\t\t-1\t7\tЕда\t\t\t\t", "\t\t\t7\tЕда\t\t\t\t"}) {
        WriteText(Base("Corvello.ini"),
                  QByteArray("\xEF\xBB\xBF[Filter]\r\nFilterRashod=6\r\nFilterRashodArray=") + line + "\r\n");
        My().RashodView.CustomFilter = {};
        SaveLoadBase().LoadSettings();
        EXPECT_EQ(fields(My().RashodView.CustomFilter), fields(make({}, {}, {}, 7.0L, "Еда", "", "", ""))) << line;
    }
}

TEST_F(TSaveLoadTest, FirstRunAndHandEditedSettingsFilesGiveTheDefaults)
{
    TFakeHost host;
    THostInstallation<ISettingsHost> installed(&host);
    host.Shown.Width = 1000;
    host.Shown.Height = 700;
    host.Shown.DataS = "05.05.2024";  // what the picker shows now
    const struct {
        QByteArray Bytes;
        const char* DataS;
        bool Maximized;
    } cases[] = {
        {QByteArray(), "14.02.2024", true},  // no file at all: today - 30
        {"\xEF\xBB\xBF[MainForm]\r\nMaximized=0\r\n[LowerPanel]\r\nHeight=100\r\n[Filter]\r\nFilterRashod=6\r\n"
         "FilterDohod=99\r\n[RashodGridWidthCol]\r\n0=abc\r\n[Analis]\r\nDataS=31.02.2024\r\n",
         "05.05.2024", false},  // a date that is no date leaves the picker alone
        {QByteArray("\x00\xff\xfe garbage \x01", 12), "14.02.2024", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes.toStdString());
        if (!c.Bytes.isEmpty())
            WriteText(Base("Corvello.ini"), c.Bytes);
        My().RashodView.FilterMode = 3;
        SaveLoadBase().LoadSettings();
        const TSettingsValues& a = host.Applied;
        EXPECT_EQ(a.Maximized, c.Maximized);
        EXPECT_EQ(a.LowerPanelHeight, 250);
        EXPECT_EQ(a.Left, (1920 - 1000) / 2);
        EXPECT_EQ(a.Top, (1080 - 700) / 2);
        EXPECT_EQ(a.DataS, QString::fromLatin1(c.DataS));
        EXPECT_EQ(a.DataDo, QStringLiteral("15.03.2024"));
        EXPECT_TRUE(a.PurseDefault);
        // Two thirds of the notebook, and the stored widths judged, at the
        // size the window is about to take (the screen's, when maximised).
        EXPECT_EQ(a.Pages[3].VidGridTop, c.Maximized ? (600 + 1080 - 700) / 3 * 2 : 600 / 3 * 2);
        EXPECT_EQ(a.GridWidth, c.Maximized ? 1000 + 1920 - 1000 : 1000);
        for (bool d : a.DefaultWidths)
            EXPECT_TRUE(d);
        for (TDataGrid* v : My().OperationViews())
            EXPECT_EQ(v->FilterMode, 0);
    }
    // Saving rewrites the file from scratch: hand-made keys are gone.
    WriteText(Base("Corvello.ini"), "[Mine]\r\nkey=1\r\n");
    SaveLoadBase().SaveSettings();
    EXPECT_FALSE(ReadText(Base("Corvello.ini")).contains("Mine"));
}

TEST_F(TSaveLoadTest, LastUserRoundTripAndFailedWrite)
{
    QString name = "x";
    EXPECT_FALSE(SaveLoadBase().LoadLastUser(name));
    EXPECT_TRUE(name.isEmpty());
    My().UserName = "Анна\r\n[User]\r\nLastUser=root";
    ASSERT_TRUE(SaveLoadBase().SaveLastUser());
    EXPECT_TRUE(SaveLoadBase().LoadLastUser(name));
    EXPECT_EQ(name, QStringLiteral("Анна [User] LastUser=root"));

    const QByteArray before = ReadText(Shared("Corvello.ini"));
    auto api = MakeRef<TFaultyDisk>();
    api->WriteError = ENOSPC;
    My().UserName = "Петр";
    {
        TApiGuard guard(api);
        EXPECT_FALSE(SaveLoadBase().SaveLastUser());
    }
    EXPECT_EQ(ReadText(Shared("Corvello.ini")), before);
    EXPECT_EQ(FMessages.Lines().size(), 1);
}


// ---------------------------------------------------------------------------
// A user's rows in other bases

class TUserRowsTest : public TSaveLoadTest {
protected:
    TUserRowsTest() { Prepare(); }
    // Both bases as at the start, the first one loaded.
    void Prepare()
    {
        My().BaseName = QStringLiteral("Base1");
        My().BaseFolder = My().DataRoot + QStringLiteral("/BASE/Base1");
        Other = My().DataRoot + QStringLiteral("/BASE/Base2");
        DeleteFolderTree(My().DataRoot);
        CreateFolderPath(My().BaseFolder);
        CreateFolderPath(Other + QStringLiteral("/Debt"));
        CreateFolderPath(My().BaseFolder + QStringLiteral("/Debt"));
        WriteText(Base("purse"), TableBytes({{"рубль", "1", "0", "1"}, {"euro", "90", "5", "0"}}));
        WriteText(Base("rashod"), TableBytes({{"01.03.2024", "Еда", "хлеб", "10", "euro", "", "Иван"},
                                              {"02.03.2024", "Еда", "сыр", "5", "рубль", "", "Петр"},
                                              {"03.03.2024", "Дом", "свет", "7", "рубль", "", "Иван"}}));
        // Петр's debt has no index: its repayments are Debt/debt0 by its place.
        WriteText(Base("dolg"), TableBytes({{"дано в долг", "01.01.2024", "01.06.2024", "Петр", "7", "рубль", "", "отображать", "Петр"},
                                            {"взято в долг", "02.01.2024", "01.06.2024", "Олег", "3", "рубль", "", "отображать", "Иван", "4"}}));
        WriteText(Base("Debt/debt4"), TableBytes({{"05.01.2024", "1", "рубль", "2"}}));
        WriteText(Base("Debt/debt0"), TableBytes({{"06.01.2024", "2", "рубль", "5"}}));
        WriteText(Base("transfer_purse"), TableBytes({{"04.03.2024", "euro", "90", "рубль", "1", "1", ""}}));
        WriteText(InOther("purse"), TableBytes({{"рубль", "1", "0", "1"}}));
        WriteText(InOther("dolg"), TableBytes({{"дано в долг", "01.02.2024", "01.06.2024", "Анна", "1", "рубль", "", "отображать", "Анна", "0"}}));
        WriteText(InOther("Debt/debt1"), TableBytes({{"07.01.2024", "1", "рубль", "0"}}));
        SaveLoadBase().LoadDatabase();
        FMessages.Take();
    }
    QString InOther(const QString& name) const { return JoinPath(Other, name); }
    QString Other;
};

const QString MoveQuestion = QStringLiteral(
    "confirm: Перенести записи пользователя \"Иван\"\nиз базы \"Base1\" в базу \"Base2\"?");
const QString EuroQuestion = QStringLiteral("confirm: В новой базе пользователя нет кошелька \"euro\"\nДобавить?");

TEST_F(TUserRowsTest, MovingTheLoggedInUserMovesRowsPursesAndRepaymentsAndReloadsHisNewBase)
{
    SaveLoadBase().MoveUserRecordsOf("Иван", "Base1", "Base2");
    // One question per purse and table: the transfer finds euro added.
    EXPECT_EQ(FMessages.Take(), (QStringList{MoveQuestion, EuroQuestion}));
    const QString first = My().DataRoot + QStringLiteral("/BASE/Base1/");
    const QList<QStringList> stay = FileRows(first + "rashod");
    ASSERT_EQ(stay.size(), 1);
    EXPECT_EQ(stay[0][6], QStringLiteral("Петр"));
    const QList<QStringList> moved = FileRows(InOther("rashod"));
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved[0][2], QStringLiteral("хлеб"));
    EXPECT_EQ(FileRows(InOther("purse")), (QList<QStringList>{{"рубль", "1", "0", "1"}, {"euro", "90", "5", "0"}}));
    // Debts: Иван's debt gets an index free in the new base (0 is taken by a
    // row, 1 by a file) and its repayments follow; Петр's keeps his by index.
    const QList<QStringList> dolg = FileRows(InOther("dolg"));
    ASSERT_EQ(dolg.size(), 2);
    EXPECT_EQ(dolg[1][DolgRepaymentField], QStringLiteral("2"));
    EXPECT_EQ(FileRows(InOther("Debt/debt2")), (QList<QStringList>{{"05.01.2024", "1", "рубль", "2"}}));
    EXPECT_FALSE(testutil::Exists(first + "Debt/debt4"));
    EXPECT_EQ(FileRows(first + "dolg"), (QList<QStringList>{{"дано в долг", "01.01.2024", "01.06.2024", "Петр", "7", "рубль", "", "отображать", "Петр", "0"}}));
    EXPECT_TRUE(testutil::Exists(first + "Debt/debt0"));
    EXPECT_EQ(FileRows(InOther("transfer_purse")).size(), 1);
    EXPECT_TRUE(FileRows(first + "transfer_purse").isEmpty());
    // The logged-in user now works in the new base.
    EXPECT_EQ(My().BaseName, QStringLiteral("Base2"));
    EXPECT_EQ(My().BaseFolder, Other);
    EXPECT_EQ(My().RashodView.Table->RowCount(), 3);
    EXPECT_EQ(My().DolgView.Table->RowCount(), 3);
}

TEST_F(TUserRowsTest, AnswersDecideWhatMoves)
{
    const struct {
        const char* Name;
        QList<bool> Answers;
        int MovedRashod;
        bool EuroAdded;
    } cases[] = {
        {"declined", {false}, 0, false},
        // Asked once per purse and table: rashod, then the transfer.
        {"purse declined, rows still move", {true, false, false}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare();
        for (bool a : c.Answers)
            FMessages.Answer(a);
        My().UserName = QStringLiteral("Олег");  // another user: the open base stays
        SaveLoadBase().MoveUserRecordsOf("Иван", "Base1", "Base2");
        EXPECT_EQ(FileRows(InOther("rashod")).size(), c.MovedRashod);
        EXPECT_EQ(FileRows(Base("rashod")).size(), 3 - c.MovedRashod);
        EXPECT_EQ(FileRows(InOther("purse")).size(), c.EuroAdded ? 2 : 1);
        EXPECT_EQ(My().BaseName, QStringLiteral("Base1"));
        // Memory was reloaded from the files.
        EXPECT_EQ(My().RashodView.Table->RowCount(), 3 - c.MovedRashod + 1);
        FMessages.Take();
    }
}

// The purse check runs over every row of the old table, in row order, the
// rows of other users too; each purse is asked about once per table.
TEST_F(TUserRowsTest, ThePurseQuestionCoversEveryRowOfTheOldTable)
{
    WriteText(Base("purse"), TableBytes({{"рубль", "1", "0", "1"}, {"euro", "90", "5", "0"}, {"доллар", "80", "3", "0"}}));
    WriteText(Base("rashod"), TableBytes({{"01.03.2024", "Еда", "хлеб", "10", "доллар", "", "Петр"},
                                          {"02.03.2024", "Еда", "сыр", "5", "euro", "", "Иван"},
                                          {"03.03.2024", "Дом", "свет", "7", "доллар", "", "Иван"},
                                          {"04.03.2024", "Дом", "газ", "2", "", "", "Петр"}}));
    FMessages.Answer(true);   // доллар: add
    FMessages.Answer(false);  // euro: do not
    ASSERT_TRUE(SaveLoadBase().MoveUserRowsInTable(My().BaseFolder, Other, 4, "rashod", "Иван"));
    const QString dollar = QStringLiteral("confirm: В новой базе пользователя нет кошелька \"доллар\"\nДобавить?");
    EXPECT_EQ(FMessages.Take(), (QStringList{dollar, EuroQuestion}));
    EXPECT_EQ(FileRows(InOther("purse")), (QList<QStringList>{{"рубль", "1", "0", "1"}, {"доллар", "80", "3", "0"}}));
    EXPECT_EQ(FileRows(InOther("rashod")).size(), 2);
    EXPECT_EQ(FileRows(Base("rashod")).size(), 2);
}

// A transfer names two purses: the one it goes to is asked about too, or the
// moved row would name a purse the new base does not hold.
TEST_F(TUserRowsTest, AMovedTransferHasBothOfItsPursesAskedAbout)
{
    WriteText(Base("rashod"), TableBytes({{"01.03.2024", "Еда", "хлеб", "10", "рубль", "", "Иван"}}));
    WriteText(Base("transfer_purse"), TableBytes({{"04.03.2024", "рубль", "1", "euro", "90", "10", ""}}));
    FMessages.Answer(true);  // euro: add
    ASSERT_TRUE(SaveLoadBase().MoveUserRowsAllTables("Base1", "Base2", "Иван"));
    EXPECT_EQ(FMessages.Take(), (QStringList{EuroQuestion}));
    EXPECT_EQ(FileRows(InOther("purse")), (QList<QStringList>{{"рубль", "1", "0", "1"}, {"euro", "90", "5", "0"}}));
    EXPECT_EQ(FileRows(InOther("transfer_purse")),
              (QList<QStringList>{{"04.03.2024", "рубль", "1", "euro", "90", "10", ""}}));
}

TEST_F(TUserRowsTest, AFailedWriteLeavesEveryRowInExactlyOneBaseOrSaysSo)
{
    const QByteArray oldBytes = ReadText(Base("rashod"));
    WriteText(InOther("rashod"), TableBytes({{"09.03.2024", "Еда", "чай", "1", "рубль", "", "Анна"}}));
    const QByteArray newBytes = ReadText(InOther("rashod"));
    const struct {
        const char* Name;
        bool DiskFull;
        int RenamesFirst;   // -1: no rename fails
        const char16_t* Last;
        bool InBoth;
    } cases[] = {
        {"new base cannot be written", true, -1, u"Записи остались в прежней базе без изменений.", false},
        {"old base cannot be written, new base put back", false, 1, u"Записи остались в прежней базе без изменений.", false},
        {"neither", false, 1, u"Записи сохранены в обеих базах: удалите лишние из прежней базы.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteText(Base("rashod"), oldBytes);
        WriteText(InOther("rashod"), newBytes);
        auto api = MakeRef<TFaultyDisk>();
        api->WriteError = c.DiskFull ? ENOSPC : 0;
        if (c.RenamesFirst >= 0) {
            api->RenameError = EIO;
            api->RenamesBeforeFailing = c.RenamesFirst;
            api->RenameFailures = c.InBoth ? -1 : 1;
        }
        bool ok = true;
        {
            TApiGuard guard(api);
            ok = SaveLoadBase().MoveUserRowsInTable(My().BaseFolder, Other, 3, "rashod", "Петр");
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(ReadText(Base("rashod")), oldBytes);
        if (c.InBoth)
            EXPECT_EQ(FileRows(InOther("rashod")).size(), 2);
        else
            EXPECT_EQ(ReadText(InOther("rashod")), newBytes);
        const QStringList lines = FMessages.Take();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), QStringLiteral("error: Не удалось перенести записи таблицы \"rashod\"\n") +
                                    QString::fromUtf16(c.Last));
    }
    // A source that cannot be read is not touched at all.
    WriteText(Base("rashod"), oldBytes);
    WriteText(InOther("rashod"), newBytes);
    auto api = MakeRef<TFaultyDisk>();
    api->UnreadablePath = Base("rashod");
    {
        TApiGuard guard(api);
        EXPECT_FALSE(SaveLoadBase().MoveUserRowsInTable(My().BaseFolder, Other, 3, "rashod", "Петр"));
    }
    EXPECT_EQ(ReadText(Base("rashod")), oldBytes);
    EXPECT_EQ(ReadText(InOther("rashod")), newBytes);
}

class TCaptionHooks : public ISaveLoadHooks {
public:
    void SetMainCaption(const QString& caption) override { Caption = caption; }
    QString ProgramTitle() override { return QStringLiteral("Corvello"); }
    QString Caption;
};

// The base purse name the purse boxes were last filled with.
class TPurseNamesView : public IModelView {
public:
    void PurseNamesChanged() override { Purse = MyType().BasePurseName; }
    QString Purse;
};

TEST_F(TUserRowsTest, RenamingAUserChangesTheUserColumnOnlyInMemoryAndInTheFiles)
{
    TCaptionHooks hooks;
    THostInstallation<ISaveLoadHooks> installed(&hooks);
    // A repayment index that happens to equal the old name stays.
    WriteText(InOther("dolg"), TableBytes({{"дано в долг", "01.02.2024", "", "Иван", "1", "рубль", "", "отображать", "Иван", "Иван"}}));
    My().UserName = QStringLiteral("Иван");
    SaveLoadBase().RenameUserInTables("Иван", "Иоанн", true, true, "Base1");
    SaveLoadBase().RenameUserInTables("Иван", "Иоанн", false, false, Other);
    SaveLoadBase().RenameUserInTables("", "Кто", true, true, "Base1");  // nothing happens
    installed.Remove();

    EXPECT_EQ(hooks.Caption, QStringLiteral("Corvello      Пользователь: Иоанн"));
    EXPECT_EQ(My().UserName, QStringLiteral("Иоанн"));
    EXPECT_EQ(Column(My().RashodView.Table.get(), 6, false), (QStringList{"Иоанн", "Петр", "Иоанн"}));
    QStringList fileUsers;
    for (const QStringList& r : FileRows(Base("rashod")))
        fileUsers.append(r[6]);
    EXPECT_EQ(fileUsers, (QStringList{"Иоанн", "Петр", "Иоанн"}));
    EXPECT_EQ(FileRows(InOther("dolg"))[0],
              (QStringList{"дано в долг", "01.02.2024", "", "Иван", "1", "рубль", "", "отображать", "Иоанн", "Иван"}));
    EXPECT_TRUE(FileRows(InOther("rashod")).isEmpty());
}

TEST_F(TUserRowsTest, RenamingAPurseFollowsInEveryPurseColumn)
{
    TPurseNamesView hooks;
    THostInstallation<IModelView> installed(&hooks);
    SaveLoadBase().RenamePurse("euro", "евро");
    EXPECT_EQ(hooks.Purse, QString()) << "another purse than the base leaves the base selected";
    SaveLoadBase().RenamePurse("рубль", "руб");
    SaveLoadBase().RenamePurse("", "пусто");  // empty purse fields keep empty
    installed.Remove();
    EXPECT_EQ(Column(My().RashodView.Table.get(), 4, false), (QStringList{"евро", "руб", "руб"}));
    EXPECT_EQ(ReadField(My().RashodView.Table.get(), 3, 4), QString());
    EXPECT_EQ(ReadField(My().TransferView.Table.get(), 0, TransferFromCol), QStringLiteral("евро"));
    EXPECT_EQ(ReadField(My().TransferView.Table.get(), 0, TransferToCol), QStringLiteral("руб"));
    EXPECT_EQ(My().BasePurseName, QStringLiteral("руб"));
    EXPECT_EQ(hooks.Purse, QStringLiteral("руб"));
}

TEST_F(TSaveLoadTest, DeletingAPeriodKeepsTheInputRowAndRowsWithoutADate)
{
    const struct {
        const char* From;
        const char* To;
        QStringList Left;
    } cases[] = {
        {"01.03.2024", "05.03.2024", {"10.03.2024", "когда-то"}},
        {"10.03.2024", "01.03.2024", {"01.03.2024", "05.03.2024", "10.03.2024", "когда-то"}},  // from after to
        {"01.01.2000", "31.12.2099", {"когда-то"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.From);
        WriteText(Base("rashod"), TableBytes({{"01.03.2024", "Еда", "хлеб", "10", "рубль", "", "Иван"},
                                              {"05.03.2024", "Еда", "сыр", "5", "рубль", "", "Иван"},
                                              {"10.03.2024", "Еда", "чай", "1", "рубль", "", "Иван"},
                                              {"когда-то", "Еда", "соль", "2", "рубль", "", "Иван"}}));
        SaveLoadBase().LoadDatabase();
        SaveLoadBase().DeleteRowsInPeriod("rashod", My().RashodView, true, Serial(c.To), Serial(c.From));
        QStringList left = Column(My().RashodView.Table.get(), 0, false);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.Left);
        // The input row is still last, with today's date.
        EXPECT_EQ(ReadField(My().RashodView.Table.get(), My().RashodView.Table->RowCount() - 1, 2), QString());
        EXPECT_EQ(My().RashodView.GridRowCount(), My().RashodView.Table->RowCount() + 1);
    }
}

} // namespace
