// Backup and restore of a base on a real temporary data root: archives are
// checked with Python's zipfile, restores compare whole folder trees, and the
// file API is made to fail where a restore could otherwise lose the base.

#include "../model_ui/ModelUiFixture.h"
#include "../common/FaultyDisk.h"
#include "../common/TestUtils.h"

#include "ArhiveNameForm.h"
#include "ArhiveUnit.h"
#include "ModelTexts.h"
#include "PathBaseUnit.h"
#include "SaveLoadBase.h"

#include "kdTextLiteral.h"
#include "uiFileDialogSeam.h"
#include "wpFileUtils.h"
#include "wpSystemReasons.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <map>

#include <sys/inotify.h>
#include <unistd.h>

using testutil::TFaultyDisk;

using namespace modeltest;
using testutil::ReadText;
using testutil::WriteText;

namespace {

// Every file under folder by its relative path, with its bytes.
std::map<QString, QByteArray> Tree(const QString& folder)
{
    std::map<QString, QByteArray> tree;
    // QDir::Hidden takes in dot-named files too, so anything a restore leaves under a hidden name
    // inside the folder changes the map; folders themselves are never entries, so an empty folder
    // adds nothing to it.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The key drops the folder and its slash: with folder ".../Base1" the file
        // ".../Base1/Debt/debt1" is stored under "Debt/debt1", the same form the archive's entry
        // names take.
        tree[path.mid(folder.size() + 1)] = ReadText(path);
    }
    return tree;
}

QByteArray TableFile(const QList<QStringList>& rows)
{
    // The rows go through a real table's own save, so the bytes are exactly what the program
    // writes for such a table; the temporary folder and its file are removed on return, after the
    // bytes have been read.
    auto t = MakeRef<TMemTable>();
    Fill(t.get(), rows);
    QTemporaryDir dir;
    t->SaveToFile(dir.path() + QStringLiteral("/t"));
    return ReadText(dir.path() + QStringLiteral("/t"));
}

QStringList ColumnOf(const QList<QStringList>& rows, int col)
{
    // QStringList::value gives an empty string for a row shorter than col, so a short row keeps
    // its place in the result as a blank instead of failing.
    QStringList out;
    for (const QStringList& r : rows)
        out << r.value(col);
    return out;
}

// A zip made by Python's zipfile from names and contents: archives of our
// own making that the program did not write.
void MakeZip(const QString& zip, const std::map<QString, QByteArray>& entries)
{
    // Python reads the zip's path from the first line, then one entry per line with name and bytes
    // each base64-encoded, so neither can hold the space or newline that split() relies on;
    // std::map hands the entries over in name order.
    QByteArray input = zip.toUtf8() + '\n';
    for (const auto& [name, bytes] : entries)
        input += name.toUtf8().toBase64() + ' ' + bytes.toBase64() + '\n';
    testutil::RunPython("import sys,zipfile,base64\n"
                        "z=zipfile.ZipFile(sys.stdin.readline().strip(),'w',zipfile.ZIP_DEFLATED)\n"
                        "for line in sys.stdin:\n"
                        "    n,b=line.split()\n"
                        "    z.writestr(base64.b64decode(n).decode(),base64.b64decode(b))\n"
                        "z.close()\n",
                        input);
}

// Records the host's calls: each callback appends a short text to Calls, so a test checks which
// host steps a restore or backup took, for example "reloaded 0" after TablesReloaded(0).
struct TRecordingHost : IArhiveHost {
    QStringList Calls;
    void ClearFilters() override { Calls << QStringLiteral("filters"); }
    void ShowWaitPanel(const QString& text) override { Calls << QStringLiteral("wait ") + text; }
    void HideWaitPanel() override { Calls << QStringLiteral("unwait"); }
    void ShowPage(int page) override { Calls << QStringLiteral("page %1").arg(page); }
    void SetUserCaption(const QString& name) override { Calls << QStringLiteral("caption ") + name; }
    void ShowChangeUserForm() override { Calls << QStringLiteral("change user"); }
    void TablesReloaded(int page) override { Calls << QStringLiteral("reloaded %1").arg(page); }
    // The names a restore as a new base is given, one per question; none left: cancelled.
    bool AskNewBaseName(QString& name) override
    {
        // An empty list answers the question as a cancel, which the restore must treat as no name
        // given.
        if (Names.isEmpty())
            return false;
        // takeFirst consumes one name per question, so a test that expects to be asked twice
        // supplies two names.
        name = Names.takeFirst();
        return true;
    }
    QStringList Names;
};

class TArhiveTest : public TUiStateTest {
protected:
    // XDG_DATA_HOME points into the temporary folder for the fixture's lifetime, so automatic
    // copies land under CopyFolder(); FDir is declared before FXdg, so its path exists when used
    // here.
    TArhiveTest() : FXdg("XDG_DATA_HOME", FDir.path() + QStringLiteral("/xdg"))
    {
        // Both units are initialised before the host is installed, and the destructor removes the
        // host before finalising them, in the reverse order.
        SaveLoadBase_Initialize();
        ArhiveUnit_Initialize();
        FHostInstalled.Install(&FHost);
        // DataRoot is the temporary root and Root() adds "/BASE" to it, so every base and shared
        // table below lives inside FDir and goes with it.
        My().DataRoot = FDir.path() + QStringLiteral("/root");
        My().BaseName = QStringLiteral("Base1");
        My().BaseFolder = Base();
        My().UserName = QStringLiteral("Иван");
        CreateFolderPath(Base() + QStringLiteral("/Debt"));
        CreateFolderPath(FDir.path() + QStringLiteral("/DATA"));
        SetDefaultTablesFolder(FDir.path() + QStringLiteral("/DATA"));
        // The shared users table: Иван and Пётр belong to Base1, Анна to Base2; the last field
        // (d1, d2, d3), which the tests call the password, shows whether an account kept its own
        // value after a restore.
        WriteText(Shared(QStringLiteral("user")),
                  TableFile({{"Иван", "Base1", "Администратор", "d1"},
                             {"Пётр", "Base1", "Обычный пользователь", "d2"},
                             {"Анна", "Base2", "Обычный пользователь", "d3"}}));
        // Only Base1 is listed at first; tests that need more bases rewrite this table and call
        // LoadBaseList.
        WriteText(Shared(QStringLiteral("baseuser")), TableFile({{"Base1"}}));
        // Column 2 holds the item and column 6 the user; the tests read these two columns to see
        // which rows came back and under which user names.
        WriteText(Base(QStringLiteral("rashod")),
                  TableFile({{"01.03.2024", "Еда", "Хлеб", "50", "рубль", "", "Иван"},
                             {"02.03.2024", "Еда", "Сыр", "300", "рубль", "", "Пётр"}}));
        WriteText(Base(QStringLiteral("purse")), TableFile({{"рубль", "1", "1000", "1"}}));
        WriteText(Base(QStringLiteral("vidrashod")), TableFile({{"Еда", "Хлеб", "Сыр"}}));
        WriteText(Base(QStringLiteral("viddohod")), TableFile({{"Работа", "Зарплата"}}));
        WriteText(Base(QStringLiteral("Debt/debt1")), TableFile({{"05.03.2024", "10", "рубль", "90"}}));
        // The load reads all of the above into the model; RashodView becomes current so that
        // Column(RashodView...) shows what a restore put in place.
        SaveLoadBase().LoadDatabase();
        My().SwitchCurrentView(&My().RashodView);
    }
    ~TArhiveTest() override
    {
        FHostInstalled.Remove();
        ArhiveUnit_Finalize();
        SaveLoadBase_Finalize();
    }

    // My2() is the const accessor these const helpers need to read DataRoot; My() is used wherever
    // the model is changed.
    QString Root() const { return My2().DataRoot + QStringLiteral("/BASE"); }
    QString Base(const QString& name = QString()) const
    {
        const QString base = Root() + QStringLiteral("/Base1");
        // An empty name gives the base folder itself; otherwise "Debt/debt1" gives
        // <root>/BASE/Base1/Debt/debt1.
        return name.isEmpty() ? base : base + QLatin1Char('/') + name;
    }
    QString Shared(const QString& name) const { return Root() + QLatin1Char('/') + name; }
    QString Archive() const { return FDir.path() + QStringLiteral("/arch/copy.zip"); }
    // Follows from the XDG_DATA_HOME set in the constructor: Base1's automatic copies are expected
    // in their own folder under that data home.
    QString CopyFolder() const { return FDir.path() + QStringLiteral("/xdg/HestovarCopy/Base1"); }
    static const TMyType& My2() { return MyType(); }

    // The base backed up through the menu into Archive().
    void Backup()
    {
        // The archive's folder is created first, and the scripted dialog answers the save question
        // with Archive().
        CreateFolderPath(ExtractFolder(Archive()));
        TScriptedFileDialog dialogs;
        dialogs.Choose(Archive());
        ArhiveType().BackupBase();
        ASSERT_TRUE(IsExistingFile(Archive()));
    }

    // The menu's restore of file with the confirmations answered.
    void Restore(const QString& file, std::initializer_list<bool> answers)
    {
        // Answers are queued for the confirmation boxes in order: the first says whether to
        // restore over the open base (false asks the host for a new base name), the second
        // confirms a replace, and a third, where asked, answers the cut-archive question.
        TScriptedFileDialog dialogs;
        dialogs.Choose(file);
        for (bool a : answers)
            FMessages.Answer(a);
        ArhiveType().RestoreFromMenu();
    }

    QStringList NoSiblings() const
    {
        // Collects what a restore or backup may leave behind: any dot-named entry in the data root
        // other than Corvello.ini, and any file beside the archive whose name starts with
        // MyArviveInfo; an empty list means nothing was left.
        QStringList odd;
        for (const QString& e : testutil::Entries(Root()))
            if (e.contains(u'.') && e != u"Corvello.ini")
                odd << e;
        for (const QString& e : testutil::Entries(ExtractFolder(Archive())))
            if (e.startsWith(u"MyArviveInfo"))
                odd << e;
        return odd;
    }

    // Declared first, so it is also destroyed last, after the guard, the host and its installation
    // are gone.
    QTemporaryDir FDir;
    testutil::TEnvGuard FXdg;
    TRecordingHost FHost;
    THostInstallation<IArhiveHost> FHostInstalled;
};

// ---------------------------------------------------------------------------
// Backup and restore over the current base

TEST_F(TArhiveTest, BackupThenRestoreGivesTheSameTreeAndKeepsOtherFiles)
{
    // Administrator, so that the rights checked at the end are ones the restore had to keep.
    My().Administrator = true;
    Backup();
    const auto before = Tree(Base());
    ASSERT_TRUE(before.count(QStringLiteral("Debt/debt1")));
    // The backup writes the info table into the base folder itself, so it appears both in the tree
    // and in the archive.
    ASSERT_TRUE(before.count(QStringLiteral("arviveInfo")));

    // An outside reader sees every file of the base under its relative name.
    const QByteArray names = testutil::RunPython(
        "import sys,zipfile\n"
        "z=zipfile.ZipFile(sys.stdin.readline().strip())\n"
        "assert z.testzip() is None\n"
        "print('\\n'.join(sorted(i.filename for i in z.infolist() if not i.is_dir())))\n",
        Archive().toUtf8() + '\n');
    // The names are sorted here too, so this list and Python's sorted() output are compared in the
    // same order.
    QStringList expected;
    for (const auto& [name, bytes] : before)
        expected << name;
    expected.sort();
    // trimmed() drops print's final newline, so split gives exactly one name per entry and no
    // trailing blank.
    EXPECT_EQ(QString::fromUtf8(names).trimmed().split(u'\n'), expected);

    // The info table: the base's users, then who saved it.
    EXPECT_EQ(FileRows(Base(QStringLiteral("arviveInfo"))),
              (QList<QStringList>{{"Иван", "Base1", "Администратор", "d1"},
                                  {"Пётр", "Base1", "Обычный пользователь", "d2"},
                                  {"Save", "Иван", "Base1", ""}}));

    // Changes after the backup: a new rashod, and a repayment file the archive does not hold.
    WriteText(Base(QStringLiteral("rashod")), TableFile({{"09.03.2024", "Еда", "Чай", "1", "рубль", "", "Иван"}}));
    WriteText(Base(QStringLiteral("Debt/debt2")), "later");
    // Take() empties the recorded boxes, so the contains check below sees only this restore's
    // messages.
    FMessages.Take();
    Restore(Archive(), {true, true});

    EXPECT_TRUE(FMessages.Lines().contains(QStringLiteral("info: ") + T(ModelTexts::BaseReplaced)))
        << FMessages.Lines().join(u'\n').toStdString();
    auto after = Tree(Base());
    // erase returns the number removed, so 1 proves debt2 survived; it is then out of the map and
    // the loop compares only archived names.
    EXPECT_EQ(after.erase(QStringLiteral("Debt/debt2")), 1u);  // files the archive lacks stay
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after[name], bytes) << name.toStdString();
    EXPECT_TRUE(NoSiblings().isEmpty()) << NoSiblings().join(u' ').toStdString();
    // The restored rows are what the program shows now.
    EXPECT_EQ(Column(My().RashodView.Table.get(), 2, false), (QStringList{"Хлеб", "Сыр"}));
    EXPECT_EQ(My().UserName, QStringLiteral("Иван"));
    EXPECT_TRUE(My().Administrator);
    // The host was told to reload with page 0, so the view shows the restored tables.
    EXPECT_TRUE(FHost.Calls.contains(QStringLiteral("reloaded 0")));
}

// A base whose folder could not be read is held, nothing of it written; a
// restore over it puts readable files there, and those are read and written
// again like any base's.
TEST_F(TArhiveTest, ARestoreOverABaseThatCouldNotBeReadReadsAndWritesItAgain)
{
    My().Administrator = true;
    Backup();
    {
        // ClosedFolder makes the disk refuse the base folder while the guard holds; the guard ends
        // with the block, so the restore and save below run on the normal file API.
        auto api = MakeRef<TFaultyDisk>();
        api->ClosedFolder = Base();
        testutil::TApiGuard guard(api);
        SaveLoadBase().LoadDatabase();
    }
    // The failed load leaves the base held: nothing of it may be written until it is read again.
    ASSERT_TRUE(BaseNotRead());
    FMessages.Take();
    Restore(Archive(), {true, true});
    EXPECT_FALSE(BaseNotRead());
    EXPECT_EQ(Column(My().RashodView.Table.get(), 2, false), (QStringList{"Хлеб", "Сыр"}));
    // An edit and a save after the restore must reach the file, which a still-held base would not
    // allow.
    WriteField(My().RashodView.Table->GetRow(0), 2, QStringLiteral("Булка"));
    SaveLoadBase().SaveAllTables();
    EXPECT_EQ(ColumnOf(FileRows(Base(QStringLiteral("rashod"))), 2), (QStringList{"Булка", "Сыр"}));
}

// Damaged files set aside beside their tables are in no backup and no
// automatic copy (30 copies of a large damaged table would fill the disk);
// a file that only looks alike goes in as any other.
TEST_F(TArhiveTest, DamagedFilesSetAsideStayOutOfEveryArchive)
{
    // Two names in the set-aside form, a timestamp after .damaged- and one with a -2 suffix; the
    // third only shares the .damaged- prefix.
    WriteText(Base(QStringLiteral("rashod.damaged-20240301-101010")), "lost rows");
    WriteText(Base(QStringLiteral("Debt/debt1.damaged-20240301-101010-2")), "lost repayments");
    WriteText(Base(QStringLiteral("rashod.damaged-notes")), "mine");
    Backup();
    // Writes today's automatic copy, so both the menu's archive and the automatic copy are checked
    // below.
    ASSERT_TRUE(ArhiveType().AutoCopyOnClose(false));
    for (const QString& archive : {Archive(), JoinPath(CopyFolder(), QStringLiteral("2024-03-15.zip"))}) {
        const QString names = QString::fromUtf8(
            testutil::RunPython("import sys,zipfile\n"
                                "print(' '.join(sorted(zipfile.ZipFile(sys.stdin.readline().strip()).namelist())))\n",
                                archive.toUtf8() + '\n'));
        // The .damaged- prefix followed by digits matches both set-aside names and not
        // rashod.damaged-notes.
        EXPECT_FALSE(names.contains(QStringLiteral(".damaged-2024"))) << names.toStdString();
        EXPECT_TRUE(names.contains(QStringLiteral("rashod.damaged-notes"))) << names.toStdString();
        // The trailing space matches debt1 as a whole name in the space-joined list, not as the
        // start of a longer name beginning the same way.
        EXPECT_TRUE(names.contains(QStringLiteral("Debt/debt1 "))) << names.toStdString();
    }
    // Left out of every archive, yet neither moved nor deleted.
    EXPECT_EQ(ReadText(Base(QStringLiteral("rashod.damaged-20240301-101010"))), "lost rows") << "kept where it was";
}

TEST_F(TArhiveTest, BadArchivesAreRefusedWithTheBaseUntouched)
{
    Backup();
    QByteArray zip = ReadText(Archive());
    // Data of the first entry damaged: its checksum no longer matches.
    int at = -1;
    int nameLen = 0;
    // Walks the local file headers by their PK\x03\x04 signature until the one named rashod is
    // found; the name length is the little-endian 16-bit field at offset 26, and the name itself
    // starts at offset 30.
    for (int p = zip.indexOf("PK\x03\x04"); p >= 0 && at < 0; p = zip.indexOf("PK\x03\x04", p + 4)) {
        nameLen = uchar(zip[p + 26]) | uchar(zip[p + 27]) << 8;
        if (zip.mid(p + 30, nameLen) == "rashod")
            at = p;
    }
    ASSERT_GE(at, 0);
    // The extra field's length sits at offset 28; the entry's data begins after the 30-byte
    // header, the name and the extra field.
    const int extraLen = uchar(zip[at + 28]) | uchar(zip[at + 29]) << 8;
    // One byte, two bytes into rashod's stored data, is XORed with a fixed mask, so the file still
    // parses as a zip but that entry no longer passes its checksum.
    zip[at + 30 + nameLen + extraLen + 2] = char(zip[at + 30 + nameLen + extraLen + 2] ^ 0x5a);
    const QString corrupt = FDir.path() + QStringLiteral("/arch/corrupt.zip");
    WriteText(corrupt, zip);

    // A sound zip that is not one of ours: no info table.
    const QString foreign = FDir.path() + QStringLiteral("/arch/foreign.zip");
    // Written by Python without an info table, so the zip is sound but not one the program made.
    testutil::RunPython("import sys,zipfile\n"
                        "z=zipfile.ZipFile(sys.stdin.readline().strip(),'w')\n"
                        "z.writestr('rashod','x')\n"
                        "z.close()\n",
                        foreign.toUtf8() + '\n');
    ASSERT_TRUE(IsExistingFile(foreign));

    const auto before = Tree(Base());
    // Both bad archives get the same two confirmations, and after each the base must match the
    // snapshot taken before either.
    for (const QString& file : {corrupt, foreign}) {
        SCOPED_TRACE(file.toStdString());
        FMessages.Take();
        Restore(file, {true, true});
        // One box, and it says why.
        EXPECT_EQ(FMessages.Take().mid(2),
                  (QStringList{QStringLiteral("info: ") + T(ModelTexts::ArchiveWasNotRestored) + u'\n' +
                               T(ModelTexts::NotProgramArchive) + u'\n' + T(ModelTexts::OrArchiveDamaged)}));
        EXPECT_EQ(Tree(Base()), before);
        EXPECT_TRUE(NoSiblings().isEmpty()) << NoSiblings().join(u' ').toStdString();
    }
}

TEST_F(TArhiveTest, ACutArchiveIsToldAndRestoresOnlyItsWholeFilesWhenTheUserAgrees)
{
    // Named to sort after every other entry, so the rewrite below puts it last.
    WriteText(Base(QStringLiteral("zz-notes")), "backed up");  // the archive's last entry
    Backup();
    // The archive written again with its info table first, then cut inside
    // its last entry: the end record and that entry's data are gone.
    const QString cut = FDir.path() + QStringLiteral("/arch/cut.zip");
    // The sort key puts arviveInfo first (False sorts before True), then the rest by name; the
    // file is cut three bytes before the central directory's PK\x01\x02 signature, so the central
    // directory, its end record and the tail of the last entry's data are gone.
    const QString last = QString::fromUtf8(testutil::RunPython(
                             "import sys,zipfile\n"
                             "src,dst=sys.stdin.readline().strip(),sys.stdin.readline().strip()\n"
                             "z=zipfile.ZipFile(src)\n"
                             "names=[i.filename for i in z.infolist() if not i.is_dir()]\n"
                             "names.sort(key=lambda n:(n!='arviveInfo',n))\n"
                             "o=zipfile.ZipFile(dst,'w',zipfile.ZIP_DEFLATED)\n"
                             "for n in names: o.writestr(n,z.read(n))\n"
                             "o.close()\n"
                             "b=open(dst,'rb').read()\n"
                             "open(dst,'wb').write(b[:b.find(b'PK\\x01\\x02')-3])\n"
                             "print(names[-1])\n",
                             Archive().toUtf8() + '\n' + cut.toUtf8() + '\n'))
                             .trimmed();
    // The whole test relies on the lost entry being zz-notes.
    ASSERT_EQ(last, QStringLiteral("zz-notes"));
    WriteText(Base(QStringLiteral("rashod")), TableFile({{"09.03.2024", "Еда", "Чай", "1", "рубль", "", "Иван"}}));
    // Content in the lost file's place that a restore of whole files only must leave alone.
    WriteText(Base(last), "kept");
    const auto changed = Tree(Base());

    // Told what the cut took; "Нет" (the default) restores nothing.
    FMessages.Take();
    // The third answer is No to the question about the cut archive.
    Restore(cut, {true, true, false});
    const QStringList told = FMessages.Take();
    const QString question = QStringLiteral("confirm: ") + T(ModelTexts::ArchiveCutShort) + u'\n' +
                             T(ModelTexts::ArchiveLostFiles) + last + u'\n' + T(ModelTexts::ArchiveRestoreWhatIsLeft);
    EXPECT_TRUE(told.contains(question)) << told.join(u'\n').toStdString();
    // With No, the changed rashod and zz-notes stay exactly as written after the backup.
    EXPECT_EQ(Tree(Base()), changed);
    EXPECT_TRUE(NoSiblings().isEmpty()) << NoSiblings().join(u' ').toStdString();

    // "Да": the whole files come back, the lost one stays as it was.
    Restore(cut, {true, true, true});
    auto after = Tree(Base());
    // zz-notes was not whole in the cut archive, so the base keeps its own content for it while
    // rashod comes back from the archive.
    EXPECT_EQ(after[last], QByteArray("kept"));
    EXPECT_EQ(Column(My().RashodView.Table.get(), 2, false), (QStringList{"Хлеб", "Сыр"}));
    EXPECT_TRUE(NoSiblings().isEmpty()) << NoSiblings().join(u' ').toStdString();
}

TEST_F(TArhiveTest, ARestoreThatFailsWhileSwappingLeavesTheBaseAsItWas)
{
    Backup();
    WriteText(Base(QStringLiteral("rashod")), TableFile({{"09.03.2024", "Еда", "Чай", "1", "рубль", "", "Иван"}}));
    const auto before = Tree(Base());
    // One EIO on a rename whose target is the base path: the restored folder cannot take the
    // base's place, and the old base must be what remains.
    auto api = MakeRef<TFaultyDisk>();
    api->RenameError = EIO;
    api->RenameTarget = Base();  // the new folder cannot take the base's place
    api->RenameFailures = 1;
    {
        testutil::TApiGuard guard(api);
        Restore(Archive(), {true, true});
    }
    // The system's reason comes with it, in Russian.
    EXPECT_TRUE(FMessages.Lines().contains(QStringLiteral("info: ") + T(ModelTexts::ArchiveWasNotRestored) +
                                           QStringLiteral("\nПричина: ошибка чтения или записи на диске")))
        << FMessages.Lines().join(u'|').toStdString();
    // The base is byte for byte the changed one, not the archive's, and no work folder is left in
    // the root.
    EXPECT_EQ(Tree(Base()), before);
    EXPECT_TRUE(NoSiblings().isEmpty()) << NoSiblings().join(u' ').toStdString();
}

// ---------------------------------------------------------------------------
// Automatic copies

TEST_F(TArhiveTest, AutoCopyKeepsThirtyPlusTodaysAndPrunesOnlyAfterASuccess)
{
    CreateFolderPath(CopyFolder());
    QStringList old;
    // Thirty-five distinct older names: month is day/28+1 and day of month day%28+1, so day 27
    // gives month 1, day 28, and day 28 gives month 2, day 1; both are zero-padded to two digits
    // so names sort by age.
    for (int day = 1; day <= 35; ++day) {
        const QString name = QStringLiteral("2023-%1-%2.zip").arg(day / 28 + 1, 2, 10, QChar(u'0'))
                                 .arg(day % 28 + 1, 2, 10, QChar(u'0'));
        WriteText(JoinPath(CopyFolder(), name), "old");
        old << name;
    }
    // Sorted oldest first, so mid(5) below drops the five oldest names.
    old.sort();
    // A file not named as a copy, which both closes must leave in place.
    WriteText(JoinPath(CopyFolder(), QStringLiteral("notes.txt")), "mine");

    // Today's copy cannot be written (a folder is in its place): nothing goes.
    CreateFolderPath(JoinPath(CopyFolder(), QStringLiteral("2024-03-15.zip")));
    EXPECT_FALSE(ArhiveType().AutoCopyOnClose(false));
    // 35 old copies, notes.txt and the folder make 37, so a failed copy pruned nothing.
    EXPECT_EQ(testutil::Entries(CopyFolder()).size(), 37);
    DeleteFolderTree(JoinPath(CopyFolder(), QStringLiteral("2024-03-15.zip")));

    // The first close of a day keeps the 30 newest older copies beside
    // today's new one: 31 copies.
    EXPECT_TRUE(ArhiveType().AutoCopyOnClose(false));
    // 35 - 5 = 30 older copies stay, then today's copy and notes.txt, in the order Entries lists
    // them.
    QStringList expected = old.mid(5);
    expected << QStringLiteral("2024-03-15.zip") << QStringLiteral("notes.txt");
    EXPECT_EQ(testutil::Entries(CopyFolder()), expected);
    // A second close that day replaces today's copy, which then counts among
    // the 30 kept.
    EXPECT_TRUE(ArhiveType().AutoCopyOnClose(true));
    // Today's copy now counts among the 30 kept, so the oldest remaining older copy goes: 29 older
    // plus today's.
    expected.removeFirst();
    EXPECT_EQ(testutil::Entries(CopyFolder()), expected);
    int code = -1;
    // unzip -tq tests every entry quietly and exits with 0 only when it finds no errors.
    testutil::RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), JoinPath(CopyFolder(), "2024-03-15.zip")},
                      &code);
    EXPECT_EQ(code, 0);
}

// ---------------------------------------------------------------------------
// Dialog flows

TEST_F(TArhiveTest, BackupDialogAsksAndNeverLosesTheOldArchive)
{
    CreateFolderPath(ExtractFolder(Archive()));
    {
        TScriptedFileDialog dialogs;
        // A cancelled dialog still records its request, which shows what the backup asked for
        // before anything was written.
        dialogs.Cancel();
        ArhiveType().BackupBase();
        ASSERT_EQ(dialogs.Records().size(), 1u);
        const TFileDialogRequest& r = dialogs.Records()[0].Request;
        EXPECT_EQ(r.Mode, TFileDialogMode::Save);
        EXPECT_EQ(r.Title, T(ModelTexts::BackupTitle) + QStringLiteral("\"Base1\""));
        // Today's date, without a suffix: the dialog adds "zip" through DefaultSuffix.
        EXPECT_EQ(r.FileName, QStringLiteral("2024-03-15"));
        EXPECT_EQ(NormalizeDefaultSuffix(r.DefaultSuffix), QStringLiteral("zip"));
        EXPECT_EQ(r.NameFilters, QStringList{QStringLiteral("Archive files (*.zip)")});
    }
    EXPECT_FALSE(IsExistingFile(Archive()));

    // An archive already in the chosen place, so the backup must ask before replacing it.
    WriteText(Archive(), "older archive");
    {
        TScriptedFileDialog dialogs;
        dialogs.Choose(Archive());
        // No to the replace question: the old archive must stay as it was.
        FMessages.Answer(false);
        ArhiveType().BackupBase();
    }
    EXPECT_EQ(FMessages.Take().last(), QStringLiteral("confirm: ") + T(ModelTexts::ArchiveExists) + u'\n' +
                                           T(ModelTexts::ReplaceQuestion));
    EXPECT_EQ(ReadText(Archive()), "older archive");

    // Yes, but the archive cannot be written: the older one stays.
    {
        TScriptedFileDialog dialogs;
        dialogs.Choose(Archive());
        FMessages.Answer(true);
        auto api = MakeRef<TFaultyDisk>();
        // ENOSPC on every write: after the failed backup the older archive must still hold its
        // bytes, and the user gets an error box.
        api->WriteError = ENOSPC;
        testutil::TApiGuard guard(api);
        ArhiveType().BackupBase();
    }
    EXPECT_EQ(ReadText(Archive()), "older archive");
    EXPECT_TRUE(FMessages.Take().last().startsWith(QStringLiteral("error: ") + T(ModelTexts::ArchiveWriteFailed)));
}

// A backup writes every table once before the archive is made, and flushes
// each folder once for all the files in it (not once per file).
TEST_F(TArhiveTest, ABackupWritesEachTableOnceAndFlushesEachFolderOnce)
{
    CreateFolderPath(ExtractFolder(Archive()));
    // No fault is set on this disk; the test reads its call log.
    auto api = MakeRef<TFaultyDisk>();
    {
        testutil::TApiGuard guard(api);
        TScriptedFileDialog dialogs;
        dialogs.Choose(Archive());
        ArhiveType().BackupBase();
    }
    ASSERT_TRUE(IsExistingFile(Archive()));
    // Tables are written through a rename into place, so one rename per table name means each was
    // written once.
    const QStringList renames = api->Log.filter(QRegularExpression(QStringLiteral("^rename ")));
    for (const char* table : {"rashod", "purse", "vidrashod", "user"})
        EXPECT_EQ(renames.count(QStringLiteral("rename ") + QLatin1String(table)), 1) << table;
    // One flush per file before its rename, then one per folder written:
    // the shared folder, the base, its repayments and the archive's folder.
    const qsizetype flushes = api->Log.count(QStringLiteral("flush"));
    // A bound, not an exact count: one flush per renamed file plus at most the four folder flushes
    // named above.
    EXPECT_LE(flushes, renames.size() + 4) << api->Log.join(u'\n').toStdString();
    EXPECT_TRUE(FMessages.Take().isEmpty());
}

TEST_F(TArhiveTest, RestoreRefusalsChangeNothing)
{
    Backup();
    const auto before = Tree(Base());
    // A dot-leading name formed like a restore's work folder, which must not be accepted as a base
    // name.
    const QString hidden = QStringLiteral(".Base1.unzip-01234567-89AB-CDEF-0123-456789ABCDEF");
    // Each case: what it is, the file to restore, the box answers, the names the host gives, and
    // the last box expected.
    struct Case {
        const char* What;
        QString File;
        std::initializer_list<bool> Answers;
        QStringList Names;
        QString Last;
    } cases[] = {
        {"missing file", FDir.path() + QStringLiteral("/nope.zip"), {}, {}, T(ModelTexts::ArchiveMissing)},
        {"second answer No", Archive(), {true, false}, {}, T(ModelTexts::RestoreCancelled)},
        {"blank new name", Archive(), {false}, {QStringLiteral("  ")},
         T(ModelTexts::RestoredNameEmpty) + u'\n' + T(ModelTexts::ArchiveNotRestored)},
        {"existing new name, No", Archive(), {false, false}, {QStringLiteral("Base1")}, T(ModelTexts::RestoreCancelled)},
        {"hidden new name", Archive(), {false}, {hidden},
         T(ModelTexts::BaseNameLeadingDot) + u'\n' + T(ModelTexts::ArchiveNotRestored)},
        // It would look like Base1 in every list.
        {"new name with a zero-width space", Archive(), {false}, {QStringLiteral("Base1\u200B")},
         T(ModelTexts::BaseNameInvisibleChars) + u'\n' + T(ModelTexts::ArchiveNotRestored)},
    };
    // Boxes are cleared and host names set anew for each case, so one case's leftover answer or
    // name cannot serve the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FMessages.Take();
        FHost.Names = c.Names;
        Restore(c.File, c.Answers);
        ASSERT_FALSE(FMessages.Lines().isEmpty());
        EXPECT_EQ(FMessages.Lines().last(), QStringLiteral("info: ") + c.Last);
        // Each refusal leaves the base byte for byte as the backup left it.
        EXPECT_EQ(Tree(Base()), before);
    }
    // No folder was made for the refused names, and the base list still holds only Base1.
    EXPECT_FALSE(IsExistingFolder(Root() + QStringLiteral("/  ")));
    EXPECT_FALSE(IsExistingFolder(Root() + QStringLiteral("/Base1\u200B")));
    EXPECT_EQ(FileRows(Shared(QStringLiteral("baseuser"))), (QList<QStringList>{{"Base1"}}));
}

TEST_F(TArhiveTest, RestoreAsNewBaseAddsTheBaseAndRenamesClashingUsers)
{
    My().Administrator = true;  // Иван's rights
    Backup();
    // The host gives the new name; {false} says not over the open base.
    FHost.Names = {QStringLiteral("Копия")};
    Restore(Archive(), {false});

    const QString copy = Root() + QStringLiteral("/Копия");
    EXPECT_EQ(ReadText(copy + QStringLiteral("/Debt/debt1")), ReadText(Base(QStringLiteral("Debt/debt1"))));
    EXPECT_EQ(FileRows(Shared(QStringLiteral("baseuser"))), (QList<QStringList>{{"Base1"}, {"Копия"}}));
    // Both users exist in Base1: they come as "(1)", in the users table and
    // in the rows of the restored base.
    const auto users = FileRows(Shared(QStringLiteral("user")));
    // Clashing names get "(1)"; the rest of the row, rights and last field, comes from the archive
    // as it is.
    EXPECT_TRUE(users.contains(QStringList{"Иван(1)", "Копия", "Администратор", "d1"}));
    EXPECT_TRUE(users.contains(QStringList{"Пётр(1)", "Копия", "Обычный пользователь", "d2"}));
    EXPECT_TRUE(users.contains(QStringList{"Иван", "Base1", "Администратор", "d1"}));
    // The renamed users appear in column 6 of the restored rows too, while Base1's own rows keep
    // the old names.
    EXPECT_EQ(ColumnOf(FileRows(copy + QStringLiteral("/rashod")), 6), (QStringList{"Иван(1)", "Пётр(1)"}));
    EXPECT_EQ(ColumnOf(FileRows(Base(QStringLiteral("rashod"))), 6), (QStringList{"Иван", "Пётр"}));
    EXPECT_EQ(FMessages.Lines().last(), QStringLiteral("info: ") + T(ModelTexts::BaseRestored));
    // After a new base is made, the host is asked to show the change-user form.
    EXPECT_TRUE(FHost.Calls.contains(QStringLiteral("change user")));
}

// A base an older version let begin with a dot, named as a restore names its
// work folders: listed, it is a base to the restore's clean-up too.
TEST_F(TArhiveTest, AListedBaseNamedLikeARestoresWorkFolderOutlivesEveryRestore)
{
    My().Administrator = true;
    Backup();
    const QString odd = QStringLiteral(".Base1.unzip-01234567-89AB-CDEF-0123-456789ABCDEF");
    // A real base folder under that name, with a rashod of its own, listed in baseuser and loaded
    // into the base list.
    CreateFolderPath(Shared(odd));
    WriteText(Shared(odd + QStringLiteral("/rashod")),
              TableFile({{"01.03.2024", "Еда", "Хлеб", "7", "рубль", "", "Анна"}}));
    WriteText(Shared(QStringLiteral("baseuser")), TableFile({{"Base1"}, {odd}}));
    PathBase().LoadBaseList(QStringLiteral("baseuser"));
    // Its tree must come through both restore roads, as a new base and over the open one,
    // unchanged.
    const auto kept = Tree(Shared(odd));

    FHost.Names = {QStringLiteral("Копия")};
    Restore(Archive(), {false});
    EXPECT_EQ(FMessages.Lines().last(), QStringLiteral("info: ") + T(ModelTexts::BaseRestored));
    EXPECT_EQ(Tree(Shared(odd)), kept);
    Restore(Archive(), {true, true});
    EXPECT_EQ(FMessages.Lines().last(), QStringLiteral("info: ") + T(ModelTexts::BaseReplaced));
    EXPECT_EQ(Tree(Shared(odd)), kept);
}

TEST_F(TArhiveTest, AnArchiveWithoutTheSaveRowNamesTheLoggedInUser)
{
    Backup();
    // An older archive: the info table without its last "Save" row.
    const QString old = FDir.path() + QStringLiteral("/old");
    CreateFolderPath(old);
    // Unpacked whole, so the info table can be rewritten and everything packed back.
    testutil::RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), Archive(), QStringLiteral("-d"), old});
    // Only user rows, Пётр first, and no Save row at the end.
    WriteText(old + QStringLiteral("/arviveInfo"), TableFile({{"Пётр", "Base1", "Обычный пользователь", "d2"},
                                                               {"Иван", "Base1", "Администратор", "d1"}}));
    const QString older = FDir.path() + QStringLiteral("/arch/older.zip");
    int code = -1;
    // cd first, so zip stores the entries under names relative to the base, as the program's
    // archives do.
    testutil::RunTool(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cd '%1' && zip -qr '%2' .").arg(old, older)},
                      &code);
    ASSERT_EQ(code, 0);
    // Without a Save row the logged-in user is taken as the saver, so Пётр stays logged in with
    // ordinary rights.
    My().UserName = QStringLiteral("Пётр");
    Restore(older, {true, true});
    EXPECT_EQ(My().UserName, QStringLiteral("Пётр"));
    EXPECT_FALSE(My().Administrator);
    // The info table's rows but the last are the restored base's users.
    const auto users = FileRows(Shared(QStringLiteral("user")));
    EXPECT_TRUE(users.contains(QStringList{"Пётр", "Base1", "Обычный пользователь", "d2"}));
    EXPECT_TRUE(users.contains(QStringList{"Иван", "Base1", "Администратор", "d1"}));
    EXPECT_TRUE(users.contains(QStringList{"Анна", "Base2", "Обычный пользователь", "d3"}));
}

// ---------------------------------------------------------------------------
// What a restore may not do: give rights, take accounts, replace the base
// with tables that do not load

TEST_F(TArhiveTest, ARestoreKeepsTheUserHisRightsAndEveryAccount)
{
    // An ordinary user is logged in; "Ольга" was made after the archive.
    WriteText(Shared(QStringLiteral("user")), TableFile({{"Иван", "Base1", "Администратор", "d1"},
                                                         {"Пётр", "Base1", "Обычный пользователь", "d2"},
                                                         {"Анна", "Base2", "Обычный пользователь", "d3"},
                                                         {"Ольга", "Base1", "Обычный пользователь", "d4"}}));
    // Ольга is loaded into the model before the restore, so her account is one the restore must
    // keep.
    SaveLoadBase().LoadDatabase();
    // An ordinary user is logged in, set after the load so the load cannot change it.
    My().UserName = QStringLiteral("Пётр");
    My().Administrator = false;
    // A crafted info table: the administrator's password replaced, a new
    // administrator who "saved" the archive, nobody of the base's present users.
    const QString crafted = FDir.path() + QStringLiteral("/arch/crafted.zip");
    CreateFolderPath(ExtractFolder(crafted));
    // Иван's last field differs from the shared table's d1, a second administrator is added and
    // named as saver, and the one rashod row names only that new user.
    MakeZip(crafted,
            {{QStringLiteral("arviveInfo"), TableFile({{"Иван", "Base1", "Администратор", "known"},
                                                       {"Хакер", "Base1", "Администратор", "d9"},
                                                       {"Save", "Хакер", "Base1", ""}})},
             {QStringLiteral("rashod"), TableFile({{"07.03.2024", "Еда", "Чай", "5", "рубль", "", "Хакер"}})}});
    FHost.Calls.clear();
    // {true, true}: over the open base, replace confirmed.
    Restore(crafted, {true, true});

    EXPECT_TRUE(FMessages.Lines().contains(QStringLiteral("info: ") + T(ModelTexts::BaseReplaced)))
        << FMessages.Lines().join(u'\n').toStdString();
    // The archive's rows do replace the base's; only accounts and rights are held back.
    EXPECT_EQ(Column(My().RashodView.Table.get(), 2, false), QStringList{"Чай"});
    EXPECT_EQ(My().UserName, QStringLiteral("Пётр"));
    EXPECT_FALSE(My().Administrator);
    // No caption change means the logged-in user was never switched.
    for (const QString& call : FHost.Calls)
        EXPECT_FALSE(call.startsWith(u"caption")) << call.toStdString();
    // Every account stays as it was; the new one comes with no more rights
    // than the user who brought it.
    const auto users = FileRows(Shared(QStringLiteral("user")));
    // The existing rows keep d1 to d4 and their rights; the new account is appended with the
    // ordinary right and its own last field.
    EXPECT_EQ(users, (QList<QStringList>{{"Иван", "Base1", "Администратор", "d1"},
                                         {"Пётр", "Base1", "Обычный пользователь", "d2"},
                                         {"Анна", "Base2", "Обычный пользователь", "d3"},
                                         {"Ольга", "Base1", "Обычный пользователь", "d4"},
                                         {"Хакер", "Base1", "Обычный пользователь", "d9"}}));

    // An administrator's restore of the same archive as a new base brings
    // its accounts as they are.
    My().Administrator = true;
    // An administrator's new base: the name clashes with Base1's Хакер, so it comes as Хакер(1)
    // and keeps Администратор.
    FHost.Names = {QStringLiteral("Копия")};
    Restore(crafted, {false});
    EXPECT_TRUE(
        FileRows(Shared(QStringLiteral("user"))).contains(QStringList{"Хакер(1)", "Копия", "Администратор", "d9"}));
    My().Administrator = false;
    // An ordinary user's new base from the same archive: numbered (2) and given only the ordinary
    // right.
    FHost.Names = {QStringLiteral("Копия2")};
    Restore(crafted, {false});
    EXPECT_TRUE(FileRows(Shared(QStringLiteral("user")))
                    .contains(QStringList{"Хакер(2)", "Копия2", "Обычный пользователь", "d9"}));
}

// After a damaged load both restore dialogs open in the automatic copies'
// folder proposing every file there; the menu's otherwise proposes nothing.
TEST_F(TArhiveTest, TheAutomaticCopiesDialogsOpenOnEveryCopy)
{
    // damaged sets the load state, fromMenu picks the entry point, and folder and name are what
    // the dialog must propose.
    struct TCase {
        bool damaged, fromMenu;
        QString folder, name;
    };
    for (const TCase& c :
         {TCase{true, true, CopyFolder(), QStringLiteral("*.*")},
          TCase{true, false, CopyFolder(), QStringLiteral("*.*")}, TCase{false, true, QString(), QString()}}) {
        // DamagedTableFound is shared load state, set per case and reset at the end of the test so
        // later tests see a normal load.
        LoadState().DamagedTableFound = c.damaged;
        TScriptedFileDialog dialogs;
        dialogs.Cancel();
        if (c.fromMenu)
            ArhiveType().RestoreFromMenu();
        else
            ArhiveType().RestoreFromAutoCopy();
        ASSERT_EQ(dialogs.Records().size(), 1u);
        const TFileDialogRequest& r = dialogs.Records()[0].Request;
        // After a normal load from the menu no folder is checked, only that no name is proposed.
        if (!c.folder.isEmpty()) {
            EXPECT_EQ(r.Folder, c.folder) << c.fromMenu;
        }
        EXPECT_EQ(r.FileName, c.name) << c.damaged << c.fromMenu;
    }
    // With copies there, the newest day's whole copy is proposed, though a
    // copy beside it that lacks tables comes before it by name.
    for (const char16_t* name :
         {u"2026-12-12.zip", u"2026-12-13 неполная.zip", u"2026-12-13.zip", u"2026-12-14 неполная.zip"})
        WriteText(JoinPath(CopyFolder(), QString::fromUtf16(name)), "copy");
    // Two days have both a whole copy and one marked неполная, the newest day only a partial one;
    // notes.txt is part of FileOrder's check below.
    LoadState().DamagedTableFound = true;
    for (bool fromMenu : {true, false}) {
        TScriptedFileDialog dialogs;
        dialogs.Cancel();
        if (fromMenu)
            ArhiveType().RestoreFromMenu();
        else
            ArhiveType().RestoreFromAutoCopy();
        ASSERT_EQ(dialogs.Records().size(), 1u);
        const TFileDialogRequest& r = dialogs.Records()[0].Request;
        // The newest day that has a whole copy is proposed, not the newest file by name.
        EXPECT_EQ(r.FileName, QStringLiteral("2026-12-13.zip")) << fromMenu;
        // And lists each day's whole copy first, the newest day on top.
        ASSERT_TRUE(r.FileOrder);
        QStringList listed{"notes.txt", "2026-12-12.zip", "2026-12-13 неполная.zip", "2026-12-13.zip",
                           "2026-12-14 неполная.zip"};
        // FileOrder is a comparator: sorting with it puts the newest day first, a day's whole copy
        // before its partial one, and a file not named as a copy last.
        std::sort(listed.begin(), listed.end(), r.FileOrder);
        EXPECT_EQ(listed, (QStringList{"2026-12-14 неполная.zip", "2026-12-13.zip", "2026-12-13 неполная.zip",
                                       "2026-12-12.zip", "notes.txt"}));
    }
    LoadState().DamagedTableFound = false;
}

// After a fault a folder may stand where a table's file belongs: the
// archive's tables take those places, and what stood there is kept aside
// and named, never lost. Twice: the second keeps aside under a new name.
TEST_F(TArhiveTest, WhatStandsInATablesPlaceIsKeptAsideAndTheArchivesTableGoesIn)
{
    My().Administrator = true;
    Backup();
    const auto archived = Tree(Base());
    // Run twice, so the second run meets the first run's set-aside names and has to pick new ones.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // debt1 becomes a folder holding a file, and vidrashod an empty folder, each in its
        // table's place.
        ASSERT_TRUE(QFile::remove(Base(QStringLiteral("Debt/debt1"))));
        ASSERT_TRUE(QDir().mkpath(Base(QStringLiteral("Debt/debt1"))));
        WriteText(Base(QStringLiteral("Debt/debt1/mine")), "under the folder");
        ASSERT_TRUE(QFile::remove(Base(QStringLiteral("vidrashod"))));
        ASSERT_TRUE(QDir().mkpath(Base(QStringLiteral("vidrashod"))));
        FMessages.Take();
        Restore(Archive(), {true, true});
        // The last box: a header, the kept-aside line, then one "old" as "new" line per item set
        // aside.
        const QString box = FMessages.Lines().value(FMessages.Lines().size() - 1);
        const QStringList lines = box.split(u'\n');
        ASSERT_EQ(lines.size(), 4) << box.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("info: ") + T(ModelTexts::BaseReplaced));
        EXPECT_EQ(lines[1], T(ModelTexts::RestoreKeptAside));
        // Captures the old path between the first quotes and the new path between the last ones.
        const QRegularExpression aside(QStringLiteral("^\"(.+)\"") + T(ModelTexts::RestoreKeptAsideAs) +
                                       QStringLiteral("\"(.+)\"$"));
        QStringList kept;
        for (const QString& line : lines.mid(2)) {
            const QRegularExpressionMatch m = aside.match(line);
            ASSERT_TRUE(m.hasMatch()) << line.toStdString();
            // The new path is the old one followed by .damaged- and a suffix, and its last name
            // passes IsKeptAsideName.
            EXPECT_TRUE(m.captured(2).startsWith(m.captured(1) + QStringLiteral(".damaged-"))) << line.toStdString();
            EXPECT_TRUE(IsKeptAsideName(ExtractLastName(m.captured(2)))) << line.toStdString();
            kept << m.captured(1);
        }
        // Items are told in this order, debt1 before vidrashod, so lines[2] below is debt1's.
        EXPECT_EQ(kept, (QStringList{Base(QStringLiteral("Debt/debt1")), Base(QStringLiteral("vidrashod"))}));
        const QString keptFolder = aside.match(lines[2]).captured(2);
        // The file under the folder moved with it.
        EXPECT_EQ(ReadText(keptFolder + QStringLiteral("/mine")), "under the folder");
        auto after = Tree(Base());
        // Only archived names are compared; the set-aside entries are extra in the tree after the
        // restore.
        for (const auto& [name, bytes] : archived)
            EXPECT_EQ(after[name], bytes) << name.toStdString();
        EXPECT_EQ(Column(My().RashodView.Table.get(), 2, false), (QStringList{"Хлеб", "Сыр"}));
        EXPECT_TRUE(NoSiblings().isEmpty()) << NoSiblings().join(u' ').toStdString();
    }
}

// An archive with a file where the repayments' folder belongs is refused the
// same way over the base and as a new base, and the box says why.
TEST_F(TArhiveTest, AFileWhereTheRepaymentsFolderBelongsIsRefusedOnBothRoadsWithTheReason)
{
    My().Administrator = true;
    const QString bad = FDir.path() + QStringLiteral("/arch/debt-file.zip");
    CreateFolderPath(ExtractFolder(bad));
    // Debt holds bytes instead of being the repayments' folder.
    MakeZip(bad, {{QStringLiteral("arviveInfo"),
                   TableFile({{"Иван", "Base1", "Администратор", "d1"}, {"Save", "Иван", "Base1", ""}})},
                  {QStringLiteral("rashod"), TableFile({{"09.03.2024", "Еда", "Чай", "1", "рубль", "", "Иван"}})},
                  {QStringLiteral("Debt"), "not a folder"}});
    const QString refused = QStringLiteral("info: ") + T(ModelTexts::ArchiveWasNotRestored) + u'\n' +
                            T(ModelTexts::ArchiveFileInFolderPlace) + QStringLiteral("\"Debt\"") +
                            T(ModelTexts::ArchiveFileInFolderPlace2);
    // The whole data root, not only the base, since the new-base road would add a folder there.
    const auto before = Tree(Root());
    FMessages.Take();
    Restore(bad, {true, true});
    // mid(2) skips the two confirmations before the refusal; below, mid(1) skips the single
    // answer, the name coming from the host.
    EXPECT_EQ(FMessages.Take().mid(2), QStringList{refused});
    FHost.Names = {QStringLiteral("Копия")};
    Restore(bad, {false});
    EXPECT_EQ(FMessages.Take().mid(1), QStringList{refused});
    EXPECT_EQ(Tree(Root()), before);
    EXPECT_FALSE(IsExistingFolder(Root() + QStringLiteral("/Копия")));
    EXPECT_TRUE(NoSiblings().isEmpty()) << NoSiblings().join(u' ').toStdString();
}

// A copy made without some tables (those its debts name among them) says
// which, and what the base will hold for each instead: a folder, a file
// that does not load, or an empty table. A table the base holds whole is
// kept and no news.
TEST_F(TArhiveTest, ARestoredCopyThatLacksTablesNamesThemWithWhatTheBaseHolds)
{
    My().Administrator = true;
    // dolg and dohod are written and loaded before the backup, so both are part of the archive.
    WriteText(Base(QStringLiteral("dolg")), TableFile({{"дано в долг", "01.03.2024", "01.05.2024", "Петр", "100",
                                                        "рубль", "", "отображать", "Иван", "1"}}));
    WriteText(Base(QStringLiteral("dohod")), TableFile({{"01.03.2024", "Зарплата", "5000", "рубль", "", "Иван"}}));
    SaveLoadBase().LoadDatabase();
    Backup();
    const QString partial = FDir.path() + QStringLiteral("/arch/partial.zip");
    // The partial copy leaves out rashod, Debt/debt1, dohod and purse, and keeps everything else.
    testutil::RunPython("import sys,zipfile\n"
                        "src,dst=sys.stdin.readline().strip(),sys.stdin.readline().strip()\n"
                        "z=zipfile.ZipFile(src)\n"
                        "o=zipfile.ZipFile(dst,'w',zipfile.ZIP_DEFLATED)\n"
                        "for n in z.namelist():\n"
                        "    if n not in ('rashod','Debt/debt1','dohod','purse'): o.writestr(n,z.read(n))\n"
                        "o.close()\n",
                        Archive().toUtf8() + '\n' + partial.toUtf8() + '\n');
    // In the base debt1 becomes a folder, dohod is removed, and rashod becomes 64 bytes that do
    // not load; purse stays whole, so it is kept and not told.
    ASSERT_TRUE(QFile::remove(Base(QStringLiteral("Debt/debt1"))));
    ASSERT_TRUE(QDir().mkpath(Base(QStringLiteral("Debt/debt1"))));
    ASSERT_TRUE(QFile::remove(Base(QStringLiteral("dohod"))));
    WriteText(Base(QStringLiteral("rashod")), QByteArray(64, '\xff'));
    // Builds the expected box: the result line, the lacking line, one line per table with what
    // stays, and the closing advice.
    const auto told = [](const char16_t* restored, const QStringList& held) {
        return QStringLiteral("info: ") + (QStringList{T(restored), T(ModelTexts::RestoredCopyLacks)} + held +
                                           QStringList{T(ModelTexts::RestoreCopyThatHoldsThem)})
                                              .join(u'\n');
    };
    FMessages.Take();
    Restore(partial, {true, true});
    // Over the base each lacking table is told by what the base holds for it, in name order.
    EXPECT_EQ(FMessages.Lines().value(FMessages.Lines().size() - 1),
              told(ModelTexts::BaseReplaced, {QStringLiteral("\"Debt/debt1\" — ") + T(ModelTexts::LackingFolderStays),
                                              QStringLiteral("\"dohod\" — ") + T(ModelTexts::LackingMadeEmpty),
                                              QStringLiteral("\"rashod\" — ") + T(ModelTexts::LackingUnreadableStays)}))
        << FMessages.Lines().join(u'|').toStdString();

    FHost.Names = {QStringLiteral("Копия")};
    FMessages.Take();
    Restore(partial, {false});
    // As a new base nothing is held, so all four, purse included, are made empty tables.
    EXPECT_EQ(FMessages.Lines().value(FMessages.Lines().size() - 1),
              told(ModelTexts::BaseRestored, {QStringLiteral("\"Debt/debt1\" — ") + T(ModelTexts::LackingMadeEmpty),
                                              QStringLiteral("\"dohod\" — ") + T(ModelTexts::LackingMadeEmpty),
                                              QStringLiteral("\"purse\" — ") + T(ModelTexts::LackingMadeEmpty),
                                              QStringLiteral("\"rashod\" — ") + T(ModelTexts::LackingMadeEmpty)}))
        << FMessages.Lines().join(u'|').toStdString();
}

TEST_F(TArhiveTest, ARestoreFromTheAutomaticCopiesLogsNobodyInWithoutAPassword)
{
    My().Administrator = true;
    Backup();
    My().UserName = QStringLiteral("Пётр");
    My().Administrator = false;
    // The automatic copies' restore runs while a damaged load is flagged, and the flag is reset
    // right after.
    LoadState().DamagedTableFound = true;
    FHost.Calls.clear();
    FHost.Names = {QStringLiteral("Копия")};
    {
        TScriptedFileDialog dialogs;
        dialogs.Choose(Archive());
        FMessages.Answer(false);  // as a new base
        ArhiveType().RestoreFromAutoCopy();
    }
    LoadState().DamagedTableFound = false;
    EXPECT_EQ(FMessages.Lines().last(), QStringLiteral("info: ") + T(ModelTexts::BaseRestored));
    // The restored user is offered in the change-user form, which asks his password.
    EXPECT_EQ(RestoredUserName(), QStringLiteral("Пётр(1)"));
    EXPECT_EQ(FHost.Calls.filter(QStringLiteral("change user")).size(), 1) << FHost.Calls.join(u'|').toStdString();
    EXPECT_EQ(My().UserName, QStringLiteral("Пётр"));
    EXPECT_EQ(My().BaseName, QStringLiteral("Base1"));
    EXPECT_FALSE(My().Administrator);
}

TEST_F(TArhiveTest, AnArchivedAccountNowInAnotherBaseComesBackNumberedInARestoreOverTheBase)
{
    My().Administrator = true;
    Backup();
    // Since the backup Пётр has moved to Base2.
    WriteText(Shared(QStringLiteral("user")), TableFile({{"Иван", "Base1", "Администратор", "d1"},
                                                         {"Пётр", "Base2", "Обычный пользователь", "d2"},
                                                         {"Анна", "Base2", "Обычный пользователь", "d3"}}));
    // Reloaded so the model knows Пётр is now in Base2.
    SaveLoadBase().LoadDatabase();
    FMessages.Take();
    Restore(Archive(), {true, true});

    // The box names the clash, the base holding the name, and the new name Пётр(1).
    EXPECT_TRUE(FMessages.Lines().contains(QStringLiteral("info: ") + T(ModelTexts::UserWord) +
                                           QStringLiteral("\"Пётр\"\n") + T(ModelTexts::ExistsInBase) +
                                           QStringLiteral("\"Base2\".\n") + T(ModelTexts::UserNameWord) +
                                           QStringLiteral("\"Пётр\"") + T(ModelTexts::InRestored) + u'\n' +
                                           T(ModelTexts::BaseRenamedTo) + QStringLiteral("\"Пётр(1)\".")))
        << FMessages.Lines().join(u'|').toStdString();
    // Пётр's Base2 account stays; the archived account is appended as Пётр(1) with the archive's
    // rights and last field.
    EXPECT_EQ(FileRows(Shared(QStringLiteral("user"))),
              (QList<QStringList>{{"Иван", "Base1", "Администратор", "d1"},
                                  {"Пётр", "Base2", "Обычный пользователь", "d2"},
                                  {"Анна", "Base2", "Обычный пользователь", "d3"},
                                  {"Пётр(1)", "Base1", "Обычный пользователь", "d2"}}));
    // The restored rows follow the renamed account, while Иван, with no clash, keeps his name.
    EXPECT_EQ(ColumnOf(FileRows(Base(QStringLiteral("rashod"))), 6), (QStringList{"Иван", "Пётр(1)"}));
}

TEST_F(TArhiveTest, OnlyAnAdministratorReplacesABaseThatIsNotTheUsersOwn)
{
    // Анна's base Base2, and Дача, listed with no folder yet.
    const QString base2 = Root() + QStringLiteral("/Base2");
    // Base2 has a folder and a rashod of its own; Дача is listed without a folder.
    CreateFolderPath(base2);
    WriteText(base2 + QStringLiteral("/rashod"), TableFile({{"04.03.2024", "Еда", "Мёд", "70", "рубль", "", "Анна"}}));
    WriteText(Shared(QStringLiteral("baseuser")), TableFile({{"Base1"}, {"Base2"}, {"Дача"}}));
    PathBase().LoadBaseList(QStringLiteral("baseuser"));
    Backup();
    const auto users = FileRows(Shared(QStringLiteral("user")));
    const auto base2Before = Tree(base2);

    // Пётр, an ordinary user of Base1: his own base's archive over another's.
    My().UserName = QStringLiteral("Пётр");
    My().Administrator = false;
    // For an ordinary user an existing other base and a listed one without a folder are refused
    // alike, with no folder, account or form change.
    for (const QString& name : {QStringLiteral("Base2"), QStringLiteral("Дача")}) {
        SCOPED_TRACE(name.toStdString());
        FMessages.Take();
        FHost.Calls.clear();
        FHost.Names = {name};
        Restore(Archive(), {false});  // not over the current base: asked for a name, never "Заменить?"
        EXPECT_EQ(FMessages.Lines().last(), QStringLiteral("info: ") + T(ModelTexts::OthersBaseReplaced1) + u'"' +
                                                name + u'"' + T(ModelTexts::OthersBaseReplaced2) + u'\n' +
                                                T(ModelTexts::ArchiveNotRestored));
        EXPECT_EQ(Tree(base2), base2Before);
        EXPECT_FALSE(IsExistingFolder(Root() + QStringLiteral("/Дача")));
        EXPECT_EQ(FileRows(Shared(QStringLiteral("user"))), users);
        EXPECT_FALSE(FHost.Calls.contains(QStringLiteral("change user")));
    }

    // The administrator may; Base2 keeps its own accounts and no account of
    // Base1 gets it.
    My().UserName = QStringLiteral("Иван");
    My().Administrator = true;
    FMessages.Take();
    FHost.Names = {QStringLiteral("Base2")};
    // {false, true}: a new base named Base2, then Yes to replacing it.
    Restore(Archive(), {false, true});
    EXPECT_EQ(FMessages.Lines().last(), QStringLiteral("info: ") + T(ModelTexts::BaseRestored));
    // Base2 now holds Base1's archived rashod.
    EXPECT_EQ(Tree(base2)[QStringLiteral("rashod")], ReadText(Base(QStringLiteral("rashod"))));
    EXPECT_EQ(FileRows(Shared(QStringLiteral("user"))), users);

    // Another base's archive: a user who is no administrator may not restore
    // it; over the administrator's own base it brings none of its accounts.
    const QString other = FDir.path() + QStringLiteral("/arch/other-base.zip");
    // An archive whose info table names Base2 as its base and adds an administrator.
    MakeZip(other, {{QStringLiteral("arviveInfo"), TableFile({{"Анна", "Base2", "Обычный пользователь", "d3"},
                                                              {"Хакер", "Base2", "Администратор", "d9"},
                                                              {"Save", "Анна", "Base2", ""}})},
                    {QStringLiteral("rashod"), TableFile({{"07.03.2024", "Еда", "Чай", "5", "рубль", "", "Анна"}})}});
    My().UserName = QStringLiteral("Пётр");
    My().Administrator = false;
    FMessages.Take();
    const auto base1Before = Tree(Base());
    // An ordinary user over his own Base1: refused with the other base's name, Base1 unchanged.
    Restore(other, {true, true});
    EXPECT_TRUE(FMessages.Lines().last().startsWith(QStringLiteral("info: ") + T(ModelTexts::ArchiveWasNotRestored) +
                                                    u'\n' + T(ModelTexts::ReasonWord) +
                                                    T(ModelTexts::ArchiveOfOtherBase) + QStringLiteral("\"Base2\".")))
        << FMessages.Lines().join(u'|').toStdString();
    EXPECT_EQ(Tree(Base()), base1Before);
    My().UserName = QStringLiteral("Иван");
    My().Administrator = true;
    FMessages.Take();
    // The administrator over his own base: replaced, and the users table still matches its
    // snapshot, with none of the archive's accounts.
    Restore(other, {true, true});
    EXPECT_EQ(FMessages.Lines().last(), QStringLiteral("info: ") + T(ModelTexts::BaseReplaced));
    EXPECT_EQ(FileRows(Shared(QStringLiteral("user"))), users);
}

TEST_F(TArhiveTest, ArchivesWhoseTablesDoNotLoadAreRefusedBeforeAnythingIsReplaced)
{
    // Base64 keeps the info table's bytes on one stdin line for Python.
    const QString info = QString::fromLatin1(
        TableFile({{"Иван", "Base1", "Администратор", "d1"}, {"Save", "Иван", "Base1", ""}}).toBase64());
    CreateFolderPath(FDir.path() + QStringLiteral("/arch"));
    // 1 GiB of zeros packs to about a megabyte; the check must not unpack it.
    const QString huge = FDir.path() + QStringLiteral("/arch/huge.zip");
    // The rashod entry is 1024 blocks of 1 MiB of zeros, written with Zip64 records, so it unpacks
    // to 1 GiB.
    testutil::RunPython("import sys,zipfile,base64\n"
                        "z=zipfile.ZipFile(sys.stdin.readline().strip(),'w',zipfile.ZIP_DEFLATED)\n"
                        "z.writestr('arviveInfo',base64.b64decode(sys.stdin.readline()))\n"
                        "with z.open('rashod','w',force_zip64=True) as f:\n"
                        "    block=bytes(1<<20)\n"
                        "    for i in range(1024): f.write(block)\n"
                        "z.close()\n",
                        huge.toUtf8() + '\n' + info.toLatin1() + '\n');
    ASSERT_TRUE(IsExistingFile(huge));
    const QString damaged = FDir.path() + QStringLiteral("/arch/damaged.zip");
    // Debt/debt3 is 64 bytes of 0xff, which do not load as a table.
    MakeZip(damaged, {{QStringLiteral("arviveInfo"), QByteArray::fromBase64(info.toLatin1())},
                      {QStringLiteral("Debt/debt3"), QByteArray(64, '\xff')}});
    // A main table of the base, well within the size bound.
    const QString damagedMain = FDir.path() + QStringLiteral("/arch/damaged-main.zip");
    MakeZip(damagedMain, {{QStringLiteral("arviveInfo"), QByteArray::fromBase64(info.toLatin1())},
                          {QStringLiteral("rashod"), QByteArray(64, '\xff')}});
    const auto before = Tree(Base());
    // Each archive with the reason the box must give.
    const struct {
        QString File;
        QString Told;
    } cases[] = {{huge, T(ModelTexts::ArchiveTooLarge)},
                 {damaged, T(ModelTexts::ArchiveTableUnreadable) + QStringLiteral("\"Debt/debt3\"")},
                 {damagedMain, T(ModelTexts::ArchiveTableUnreadable) + QStringLiteral("\"rashod\"")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        FMessages.Take();
        // A time bound: the refusal must come without unpacking the 1 GiB entry.
        QElapsedTimer clock;
        clock.start();
        Restore(c.File, {true, true});
        EXPECT_LT(clock.elapsed(), 5000) << "nothing of the archive was unpacked";
        // mid(2) skips the two confirmations: one refusal box, and the base and root as before.
        EXPECT_EQ(FMessages.Take().mid(2),
                  (QStringList{QStringLiteral("info: ") + T(ModelTexts::ArchiveWasNotRestored) + u'\n' + c.Told}));
        EXPECT_EQ(Tree(Base()), before);
        EXPECT_TRUE(NoSiblings().isEmpty()) << NoSiblings().join(u' ').toStdString();
    }
}

TEST_F(TArhiveTest, ANewBaseNamedAsTheOpenOneIsRestoredOverItAndOneDifferingInCaseIsRefused)
{
    Backup();
    // Дача is listed, so a name differing only in case from either listed base is checked.
    WriteText(Shared(QStringLiteral("baseuser")), TableFile({{"Base1"}, {"Дача"}}));
    PathBase().LoadBaseList(QStringLiteral("baseuser"));
    const auto before = Tree(Base());
    // Names that differ from a base's only in case: no second base.
    for (const QString& name : {QStringLiteral("base1"), QStringLiteral("ДАЧА")}) {
        SCOPED_TRACE(name.toStdString());
        FMessages.Take();
        FHost.Names = {name};
        Restore(Archive(), {false});
        // section(u'\n', 1) is everything after the box's first line.
        EXPECT_EQ(FMessages.Lines().last().section(u'\n', 1), T(ModelTexts::ArchiveNotRestored));
        EXPECT_TRUE(FMessages.Lines().last().startsWith(QStringLiteral("info: ") + T(ModelTexts::BaseNameCaseTaken)));
        EXPECT_FALSE(IsExistingFolder(Root() + u'/' + name));
        EXPECT_EQ(FileRows(Shared(QStringLiteral("baseuser"))), (QList<QStringList>{{"Base1"}, {"Дача"}}));
        EXPECT_EQ(Tree(Base()), before);
    }

    // The open base's own name, "Заменить?" Да: the archive's rows are what
    // the program shows and keeps, under the users' own names.
    WriteText(Base(QStringLiteral("rashod")), TableFile({{"09.03.2024", "Еда", "Чай", "1", "рубль", "", "Иван"}}));
    SaveLoadBase().LoadDatabase();
    FMessages.Take();
    FHost.Calls.clear();
    FHost.Names = {QStringLiteral("Base1")};
    // {false, true}: named as the open base, then Yes to replacing it.
    Restore(Archive(), {false, true});
    EXPECT_EQ(FMessages.Lines().last(), QStringLiteral("info: ") + T(ModelTexts::BaseRestored));
    EXPECT_EQ(Column(My().RashodView.Table.get(), 2, false), (QStringList{"Хлеб", "Сыр"}));
    EXPECT_TRUE(FHost.Calls.contains(QStringLiteral("reloaded 0")));
    // SaveBase writes the model back; the files then hold the archive's rows with users
    // unnumbered, and the users table keeps its three names.
    SaveLoadBase().SaveBase();
    EXPECT_EQ(ColumnOf(FileRows(Base(QStringLiteral("rashod"))), 2), (QStringList{"Хлеб", "Сыр"}));
    EXPECT_EQ(ColumnOf(FileRows(Base(QStringLiteral("rashod"))), 6), (QStringList{"Иван", "Пётр"}));
    EXPECT_EQ(ColumnOf(FileRows(Shared(QStringLiteral("user"))), 0), (QStringList{"Иван", "Пётр", "Анна"}));
}

TEST_F(TArhiveTest, TheCheckIsMadeInOurTemporaryFolderAndABackupFailureTellsWhy)
{
    Backup();
    // Nothing is made beside the archive: its folder may be one we may only read.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, ExtractFolder(Archive()).toLocal8Bit().constData(), IN_CREATE), 0);
    Restore(Archive(), {true, true});
    EXPECT_TRUE(FMessages.Lines().contains(QStringLiteral("info: ") + T(ModelTexts::BaseReplaced)));
    char events[4096];
    // With no event a non-blocking read fails and returns -1, so a positive count means something
    // was created there.
    EXPECT_LE(read(watch, events, sizeof events), 0) << "something was made beside the archive";
    close(watch);

    // A backup into a folder we may not write to says so.
    FMessages.Take();
    {
        TScriptedFileDialog dialogs;
        dialogs.Choose(FDir.path() + QStringLiteral("/arch/other.zip"));
        auto api = MakeRef<TFaultyDisk>();
        // EACCES on creating any file whose path starts with arch/.
        api->CreateError = EACCES;
        api->CreatePrefix = FDir.path() + QStringLiteral("/arch/");
        testutil::TApiGuard guard(api);
        ArhiveType().BackupBase();
    }
    // The error box names the chosen path and the system's reason in Russian.
    EXPECT_EQ(FMessages.Lines().last(), QStringLiteral("error: ") + T(ModelTexts::ArchiveWriteFailed) +
                                            QStringLiteral("\"") + FDir.path() + QStringLiteral("/arch/other.zip\"\n") +
                                            T(ModelTexts::ReasonWord) + RussianSystemReason(EACCES));
}

// ---------------------------------------------------------------------------
// The new-name form

TEST(TArhiveNameFormTest, ForbiddenCharactersAreRefusedWithAWarningThatGoesAway)
{
    TRecordedMessages messages;
    // A form with no parent.
    TArhiveNameForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), T(ModelTexts::NewBaseNameCaption));
    EXPECT_EQ(form.Edit()->text(), T(ModelTexts::NewBaseNameDefault));
    // The whole default text is selected, so typing replaces it.
    EXPECT_EQ(form.Edit()->selectedText(), form.Edit()->text());
    EXPECT_EQ(form.Bevel()->geometry(), QRect(8, 12, 400 - 24, form.Bevel()->height()));
    // Equal gaps around the two buttons.
    const int gap = form.AcceptButton()->x();
    EXPECT_EQ(form.CancelButton()->x() - form.AcceptButton()->geometry().right() - 1, gap);
    // Two 100-wide buttons on a 400-wide form leave 200 for three gaps; 200 % 3 = 2, so the right
    // gap is two pixels wider than the other two.
    EXPECT_EQ(form.width() - form.CancelButton()->geometry().right() - 1, gap + (400 - 2 * 100) % 3);

    form.show();
    form.Edit()->clear();
    QTest::keyClicks(form.Edit(), QStringLiteral("a>b<c*d?e/f|g\\h:i\"j"));
    EXPECT_EQ(form.Edit()->text(), QStringLiteral("abcdefghij"));
    // One beep per refused character: 9.
    EXPECT_EQ(messages.Lines().count(QStringLiteral("beep")), 9);
    EXPECT_TRUE(form.Warning()->isVisible());
    EXPECT_EQ(form.Warning()->text(), T(ModelTexts::BaseNameBadChars));
    EXPECT_TRUE(form.WarningTimer()->isActive());
    EXPECT_EQ(form.WarningTimer()->interval(), 1000);
    // Emits timeout directly instead of waiting the 1000 ms, which hides the warning.
    QMetaObject::invokeMethod(form.WarningTimer(), "timeout", Qt::DirectConnection);
    EXPECT_FALSE(form.Warning()->isVisible());
    form.hide();
}

} // namespace
