// The running program on a generated 20-year household base (30 000
// expenses, 3 000 incomes, 200 debts with their repayments, 10 purses,
// plans): the load sequence of the main window's first activation, the
// close's saves and its automatic copy, and the resident memory after the
// load. Each figure is printed beside what it is compared with and its goal:
//  - load sequence <= 2x reading the same table files alone;
//  - a base with 10x the rows loads in <= 11x the time;
//  - the close's saves <= 1.3x writing the same bytes with fsync and rename;
//  - a backup into a file <= 1.3x those plain writes followed by
//    `zip -r -5 -q` of the base folder and `sync` (`--close` runs these
//    two figures alone);
//  - resident memory after the load, less the same program with an empty
//    base, <= 8x the size of the table files.
// What a person does on that base, each step beside the same step on a base
// of a tenth the size (goal: every step <= 11x for 10x the data): start to
// the first page shown with the base loaded, a page switch (expenses to
// incomes and back), the analysis page computed on entry, a commit of a sum
// in the expenses table, a sort by a click on the amount title, a filter
// preset chosen and dropped, a search with two hits, a backup into a file,
// the close's saves with the automatic copy.
// On a base of 100 000 expenses, a switch to the expenses page against the
// filter pass that switch runs again (goal <= 1.3x: nothing else on a switch
// grows with the table).
// A small program that prints its figures (medians of several runs); the
// memory is measured in child processes, one per base.

#include "mainwindow_bench.h"

#include "ArhiveUnit.h"
#include "CorvelloSession.h"
#include "Dantrel.h"
#include "MyTypeUnit.h"
#include "SaveLoadBase.h"
#include "uiFileDialogSeam.h"

#include "kdMemTable.h"
#include "kdStartup.h"
#include "kdUiStartup.h"
#include "vclApplication.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

QString TwoDigits(int v)
{
    return QString::number(v).rightJustified(2, u'0');
}

void WriteRows(const QString& path, const std::vector<QStringList>& rows)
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

// A household base under dataHome, its sizes divided by `divide`.
void GenerateBase(const QString& dataHome, int divide, int expenses = 30000)
{
    const QString shared = dataHome + QStringLiteral("/Hestovar/BASE");
    const QString base = shared + QStringLiteral("/Base1");
    std::mt19937 rng(2024);
    const QStringList purses = {"рубль", "доллар", "евро", "карта", "копилка", "наличные", "вклад", "кошелек жены",
                                "фунт", "юань"};
    QStringList kinds;
    for (int k = 0; k < 20; ++k)
        kinds << QStringLiteral("Вид расходов %1").arg(k + 1);
    auto date = [&rng] {
        return TwoDigits(1 + int(rng() % 28)) + u'.' + TwoDigits(1 + int(rng() % 12)) + u'.' +
               QString::number(2005 + int(rng() % 20));
    };
    auto amount = [&rng] { return QString::number(1 + rng() % 20000) + u',' + TwoDigits(int(rng() % 100)); };
    auto purse = [&] { return purses[int(rng() % unsigned(purses.size()))]; };

    // A program of this version ran here before: no first-start questions.
    WriteRows(dataHome + QStringLiteral("/Hestovar/path"), {{"1"}});
    WriteRows(shared + QStringLiteral("/user"), {{"Иван", "Base1", "1", "0"}});
    WriteRows(shared + QStringLiteral("/baseuser"), {{"Base1"}});
    std::vector<QStringList> rows;
    for (int i = 0; i < purses.size(); ++i)
        rows.push_back({purses[i], i == 0 ? "1" : QString::number(1 + rng() % 100), "100000", i == 0 ? "1" : "0"});
    WriteRows(base + QStringLiteral("/purse"), rows);
    rows.clear();
    for (const QString& kind : kinds) {
        QStringList names = {kind};
        for (int n = 0; n < 10; ++n)
            names << QStringLiteral("Название %1").arg(n + 1);
        rows.push_back(names);
    }
    WriteRows(base + QStringLiteral("/vidrashod"), rows);
    WriteRows(base + QStringLiteral("/viddohod"), {{"Зарплата"}, {"Подработка"}, {"Проценты"}, {"Подарки"}});
    rows.clear();
    for (int i = 0; i < expenses / divide; ++i) {
        const QString kind = kinds[int(rng() % 20)];
        rows.push_back({date(), kind, QStringLiteral("Название %1").arg(1 + rng() % 10), amount(), purse(),
                        QStringLiteral("заметка %1").arg(rng() % 1000), "Иван"});
    }
    WriteRows(base + QStringLiteral("/rashod"), rows);
    rows.clear();
    for (int i = 0; i < 3000 / divide; ++i)
        rows.push_back({date(), "Зарплата", amount(), purse(), "", "Иван"});
    WriteRows(base + QStringLiteral("/dohod"), rows);
    rows.clear();
    for (int i = 0; i < 200 / divide; ++i) {
        rows.push_back({i % 2 ? "дано в долг" : "взято в долг", date(), date(), QStringLiteral("Должник %1").arg(i),
                        amount(), "рубль", "", "отображать", "Иван", QString::number(i)});
        std::vector<QStringList> repayments;
        for (int r = 0; r < 5; ++r)
            repayments.push_back({date(), QString::number(1 + rng() % 100), "рубль", "0"});
        WriteRows(base + QStringLiteral("/Debt/debt%1").arg(i), repayments);
    }
    WriteRows(base + QStringLiteral("/dolg"), rows);
    rows.clear();
    for (int i = 0; i < 2400 / divide; ++i)
        rows.push_back({kinds[int(rng() % 20)], "Название 1", date(), date(), amount(), "рубль", "", "Иван"});
    WriteRows(base + QStringLiteral("/planrashod"), rows);
    rows.clear();
    for (int i = 0; i < 240 / divide; ++i)
        rows.push_back({"Зарплата", date(), date(), amount(), "рубль", "", "Иван"});
    WriteRows(base + QStringLiteral("/plandohod"), rows);
    WriteRows(base + QStringLiteral("/transfer_purse"), {});
    QFile ini(base + QStringLiteral("/Corvello.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("\xEF\xBB\xBF[MainForm]\r\nMaximized=0\r\nWidth=1100\r\nHeight=800\r\nLeft=40\r\nTop=30\r\n");
}

// The table files of a base (what a load reads) and their bytes.
QStringList TableFiles(const QString& dataHome, qint64* bytes)
{
    QStringList files;
    *bytes = 0;
    QDirIterator it(dataHome + QStringLiteral("/Hestovar/BASE"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral(".ini")))
            continue;
        files << path;
        *bytes += QFileInfo(path).size();
    }
    return files;
}

double LoadSequenceMs(const QString& dataHome, int runs)
{
    TLoadedSession s(dataHome);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        s.Session->MainWindow()->RunLoadSequence();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return Median(times);
}

// The same tables loaded by the model alone, without the window.
double LoadDatabaseMs(const QString& dataHome, int runs)
{
    TLoadedSession s(dataHome);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        SaveLoadBase().LoadDatabase();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return Median(times);
}

double ReadTablesMs(const QStringList& files, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        for (const QString& path : files) {
            auto table = MakeRef<TMemTable>();
            table->LoadFromFile(path);
        }
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return Median(times);
}

// Writing bytes the plain way: a temporary file, fsync, rename.
double PlainWriteMs(const QStringList& files, int runs)
{
    std::vector<QByteArray> bytes;
    for (const QString& path : files) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        bytes.push_back(f.readAll());
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        for (size_t k = 0; k < size_t(files.size()); ++k) {
            const QByteArray target = files[int(k)].toUtf8();
            const QByteArray temp = target + ".plain";
            const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            const ssize_t written = ::write(fd, bytes[k].constData(), size_t(bytes[k].size()));
            (void)written;
            ::fsync(fd);
            ::close(fd);
            ::rename(temp.constData(), target.constData());
        }
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return Median(times);
}

struct TCloseTimes {
    double Saves = 0;
    double Copy = 0;
    QStringList Written;
};

TCloseTimes CloseMs(const QString& dataHome, int runs)
{
    TLoadedSession s(dataHome);
    std::vector<double> saves, copies;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        s.Session->MainWindow()->SaveTables();
        saves.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        ArhiveType().AutoCopyOnClose(false);
        copies.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    TCloseTimes out{Median(saves), Median(copies), {}};
    QDirIterator it(dataHome + QStringLiteral("/Hestovar/BASE"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.Written << it.next();
    return out;
}

// The close's saves and "Резервное копирование" into a file, each beside what
// the plain tools do with the same base in the same round, so that both meet
// the same state of the disk: the table files written plainly with fsync, and
// those writes followed by `zip -r -5 -q` of the base folder and `sync` (ms,
// medians of the rounds).
struct TCloseBackupTimes {
    double Saves = 0;
    double PlainSaves = 0;
    double Backup = 0;
    double PlainZip = 0;
    int Files = 0;
};

TCloseBackupTimes CloseAndBackupMs(const QString& dataHome, int runs)
{
    TLoadedSession s(dataHome);
    THestovarForm* main = s.Session->MainWindow();
    main->SaveTables();
    QStringList written;
    QDirIterator it(dataHome + QStringLiteral("/Hestovar/BASE"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << it.next();
    const QString baseFolder = dataHome + QStringLiteral("/Hestovar/BASE/Base1");
    QTemporaryDir archives;
    std::vector<double> saves, plainSaves, backups, plainZips;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        main->SaveTables();
        saves.push_back(double(t.nsecsElapsed()) / 1e6);
        plainSaves.push_back(PlainWriteMs(written, 1));

        TScriptedFileDialog dialog;
        dialog.Choose(archives.filePath(QStringLiteral("copy%1.zip").arg(i)));
        t.restart();
        ArhiveType().BackupBase();
        backups.push_back(double(t.nsecsElapsed()) / 1e6);

        const double writes = PlainWriteMs(written, 1);
        t.restart();
        QProcess zip;
        zip.setWorkingDirectory(baseFolder);
        zip.start(QStringLiteral("zip"),
                  {QStringLiteral("-r"), QStringLiteral("-5"), QStringLiteral("-q"),
                   archives.filePath(QStringLiteral("plain%1.zip").arg(i)), QStringLiteral(".")});
        zip.waitForFinished(-1);
        QProcess::execute(QStringLiteral("sync"), {});
        plainZips.push_back(writes + double(t.nsecsElapsed()) / 1e6);
    }
    return {Median(saves), Median(plainSaves), Median(backups), Median(plainZips), int(written.size())};
}

long ResidentKb(const char* key = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toLong();
    return 0;
}

// The child's resident memory once loaded; *peak: its highest mark.
long ChildResidentKb(const QString& dataHome, long* peak = nullptr)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--resident"), dataHome});
    child.waitForFinished(120000);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (peak)
        *peak = figures.value(1).toLong();
    return figures.value(0).toLong();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TCoreUnits units(argc, argv);
    SetApplicationArguments(argc, argv);
    TVclQtApplication qt(argc, argv);
    TUiUnits uiUnits;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QStringLiteral("--resident")) {
        TLoadedSession s(args[2]);
        std::printf("%ld %ld\n", ResidentKb(), ResidentKb("VmHWM:"));
        return 0;
    }

    QTemporaryDir root;
    if (args.size() == 2 && args[1] == QStringLiteral("--close")) {
        // The close's saves and a backup alone, each beside the plain tools.
        const QString base = root.path() + QStringLiteral("/full");
        qputenv("TMPDIR", root.path().toUtf8());
        GenerateBase(base, 1);
        const TCloseBackupTimes t = CloseAndBackupMs(base, 15);
        std::printf("close: saves %8.2f ms; the same %d files written plainly with fsync %8.2f ms; ratio %.2f "
                    "(goal <= 1.3)\n",
                    t.Saves, t.Files, t.PlainSaves, t.PlainSaves > 0 ? t.Saves / t.PlainSaves : 0.0);
        std::printf("backup into a file %8.2f ms; plain writes, zip -r -5 -q and sync %8.2f ms; ratio %.2f "
                    "(goal <= 1.3)\n",
                    t.Backup, t.PlainZip, t.PlainZip > 0 ? t.Backup / t.PlainZip : 0.0);
        return 0;
    }
    const QString full = root.path() + QStringLiteral("/full");
    const QString tenth = root.path() + QStringLiteral("/tenth");
    const QString empty = root.path() + QStringLiteral("/empty");
    qputenv("TMPDIR", root.path().toUtf8());
    GenerateBase(full, 1);
    GenerateBase(tenth, 10);
    GenerateBase(empty, 1000000);
    const QString large = root.path() + QStringLiteral("/large");
    GenerateBase(large, 1, 100000);
    qint64 fullBytes = 0, tenthBytes = 0;
    const QStringList fullFiles = TableFiles(full, &fullBytes);
    const QStringList tenthFiles = TableFiles(tenth, &tenthBytes);
    const int runs = 7;

    const double load = LoadSequenceMs(full, runs);
    const double read = ReadTablesMs(fullFiles, runs);
    const double model = LoadDatabaseMs(full, runs);
    const double loadTenth = LoadSequenceMs(tenth, runs);
    const TCloseTimes close = CloseMs(full, runs);
    QStringList written = close.Written;
    const double plain = PlainWriteMs(written, runs);
    const TUserSteps steps = UserStepsMs(full, runs);
    const TUserSteps stepsTenth = UserStepsMs(tenth, runs);
    const TSwitchAgainstFilter switchLarge = PageSwitchAgainstFilterMs(large, runs);
    long peakFull = 0, peakTenth = 0;
    ChildResidentKb(tenth, &peakTenth);
    const long residentEmpty = ChildResidentKb(empty);
    const long residentFull = ChildResidentKb(full, &peakFull);

    std::printf("Base: %d table files, %lld bytes (a tenth of it: %lld bytes)\n", int(fullFiles.size()),
                static_cast<long long>(fullBytes), static_cast<long long>(tenthBytes));
    std::printf("  load sequence            %8.2f ms; loading the same tables alone (the model's LoadDatabase) "
                "%8.2f ms; ratio %.2f (goal <= 2)\n",
                load, model, model > 0 ? load / model : 0.0);
    std::printf("  (reading the table files into row stores only: %.2f ms)\n", read);
    std::printf("  load sequence, 10x rows  %8.2f ms against %8.2f ms; ratio %.2f (goal <= 11)\n", load, loadTenth,
                loadTenth > 0 ? load / loadTenth : 0.0);
    std::printf("  close: saves             %8.2f ms; the same %d files written plainly with fsync %8.2f ms; "
                "ratio %.2f (goal <= 1.3)\n",
                close.Saves, int(written.size()), plain, plain > 0 ? close.Saves / plain : 0.0);
    std::printf("  close: automatic copy    %8.2f ms\n", close.Copy);
    std::printf("  resident memory: %ld kB loaded, %ld kB with an empty base; %ld kB more for %lld kB of tables, "
                "ratio %.2f (goal <= 8)\n",
                residentFull, residentEmpty, residentFull - residentEmpty, static_cast<long long>(fullBytes / 1024),
                fullBytes > 0 ? double(residentFull - residentEmpty) * 1024.0 / double(fullBytes) : 0.0);
    std::printf("A person's steps on the base against a tenth of it (goal: ratio <= 11 each):\n");
    const struct {
        const char* Name;
        double Full;
        double Tenth;
    } lines[] = {{"start to the first page", steps.Start, stepsTenth.Start},
                 {"page switch and back", steps.PageSwitch, stepsTenth.PageSwitch},
                 {"analysis page", steps.Analysis, stepsTenth.Analysis},
                 {"commit of a sum", steps.Commit, stepsTenth.Commit},
                 {"sort by the amount title", steps.Sort, stepsTenth.Sort},
                 {"a filter preset and back", steps.Filter, stepsTenth.Filter},
                 {"a search and two hits", steps.Search, stepsTenth.Search},
                 {"a backup into a file", steps.Backup, stepsTenth.Backup},
                 {"close-save with the copy", steps.Close, stepsTenth.Close}};
    for (const auto& l : lines)
        std::printf("  %-26s %9.2f ms against %9.2f ms; ratio %.2f\n", l.Name, l.Full, l.Tenth,
                    l.Tenth > 0 ? l.Full / l.Tenth : 0.0);
    std::printf("  peak resident memory of the loaded program: %ld kB (a tenth of the base: %ld kB)\n", peakFull,
                peakTenth);
    std::printf("A page switch on %d expenses: %.2f ms; the filter pass it runs again, alone: %.2f ms; "
                "ratio %.2f (goal <= 1.3)\n",
                switchLarge.Rows, switchLarge.Switch, switchLarge.Filter,
                switchLarge.Filter > 0 ? switchLarge.Switch / switchLarge.Filter : 0.0);
    return 0;
}
