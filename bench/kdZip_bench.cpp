// Zipping and unzipping folders: our folder zipper and unzipper side by side
// with Info-ZIP (zip -r -5 -q, unzip -q) and Python's zipfile (DEFLATE level
// 5), in one run, on two folders:
// - a large database: 36 row-store table files (records of length-prefixed
//   UTF-8 fields: dates, kinds, amounts, notes), about 100 MB in all;
// - many small files: 20 000 files of about 2 KB (40 MB) in 100 folders.
// Prints the best of several runs of each and the ratios ours / theirs. Our
// unzipper flushes what it wrote to disk before it reports success, so it is
// set against "unzip -q" followed by "sync"; the figures without the flush
// are printed beside.
//
//   kdZip_bench [large|small]   (both by default)

#include "kdFileUnzipper.h"
#include "kdFileZipper.h"
#include "kdStartup.h"
#include "wpFileUtils.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace {

// Each measurement runs this many times, and Best keeps the fastest.
constexpr int Runs = 3;

// Seven bits per byte, lowest first, with the top bit set on every byte but the last. For example,
// 300 gives 0xAC 0x02.
void PutVarint(QByteArray& out, uint32_t v)
{
    while (v >= 0x80) {
        out.append(char((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// One table file: rows of a date, a kind, an amount, a purse, a note.
QByteArray TableFile(size_t size, uint32_t seed)
{
    static const char* const Kinds[] = {"Продукты", "Транспорт", "Квартира", "Связь", "Кафе",
                                        "Подарки", "Здоровье", "Зарплата", "Одежда", "Отпуск"};
    static const char* const Notes[] = {"", "магазин у дома", "по карте", "наличными", "долг Ивану",
                                        "за два месяца", "скидка", ""};
    std::mt19937 rng(seed);
    QByteArray out;
    // Extra room, because the last record runs past size before the truncation below.
    out.reserve(qsizetype(size + 256));
    QByteArray record;
    while (size_t(out.size()) < size) {
        const QByteArray fields[] = {
            QByteArray::number(int(rng() % 28 + 1)).rightJustified(2, '0') + '.' +
                QByteArray::number(int(rng() % 12 + 1)).rightJustified(2, '0') + '.' +
                QByteArray::number(int(2015 + rng() % 10)),
            QByteArray(Kinds[rng() % 10]),
            QByteArray::number(int(rng() % 50000)) + (rng() % 3 ? "," + QByteArray::number(int(rng() % 100)) : ""),
            QByteArray::number(int(rng() % 4)),
            QByteArray(Notes[rng() % 8]),
        };
        record.clear();
        // Each record starts with its field count, 5, then gives each field as a length followed
        // by its bytes.
        PutVarint(record, 5);
        for (const QByteArray& f : fields) {
            PutVarint(record, uint32_t(f.size()));
            record += f;
        }
        // The record is prefixed by its own total length.
        PutVarint(out, uint32_t(record.size()));
        out += record;
    }
    // Cuts the last record short, so the file is exactly size bytes and its tail is an incomplete
    // record.
    out.truncate(qsizetype(size));
    return out;
}

void WriteOut(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    // Aborts if the file cannot be opened or the write is short.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
}

void MakeDatabase(const QString& folder)
{
    // 36 files: a few large operation tables, their plans, debts, kinds.
    std::mt19937 rng(42);
    int64_t total = 0;
    QDir().mkpath(folder + "/Debt");
    for (int i = 0; i < 36; ++i) {
        // Files 0 to 5 are 9 MiB and files 6 to 15 are 3 MiB. The remaining 20 files are 300 KiB
        // plus a random part below 400 KiB.
        const size_t size = i < 6 ? 9u << 20 : i < 16 ? 3u << 20 : (300u << 10) + rng() % (400u << 10);
        // Files 0 to 19 go in the top folder as table0 to table19. Files 20 to 35 go in Debt as
        // debt0 to debt15.
        const QString name = i < 20 ? QStringLiteral("%1/table%2").arg(folder).arg(i)
                                    : QStringLiteral("%1/Debt/debt%2").arg(folder).arg(i - 20);
        const QByteArray bytes = TableFile(size, uint32_t(i + 1));
        WriteOut(name, bytes);
        total += bytes.size();
    }
    std::printf("large: 36 table files, %.1f MB in %s\n", double(total) / (1 << 20), qPrintable(folder));
}

void MakeSmallFiles(const QString& folder)
{
    std::mt19937 rng(7);
    int64_t total = 0;
    for (int d = 0; d < 100; ++d) {
        // Folder numbers are padded to three digits: 7 gives "Папка 007".
        const QString sub = QStringLiteral("%1/Папка %2").arg(folder).arg(d, 3, 10, QLatin1Char('0'));
        QDir().mkpath(sub);
        for (int i = 0; i < 200; ++i) {
            // Each file is 1024 to 3071 bytes and is generated from its own seed drawn from rng.
            const QByteArray bytes = TableFile(1024 + rng() % 2048, rng());
            WriteOut(QStringLiteral("%1/запись%2.tbl").arg(sub).arg(i), bytes);
            total += bytes.size();
        }
    }
    std::printf("small: 20000 files, %.1f MB in %s\n", double(total) / (1 << 20), qPrintable(folder));
}

bool RunTool(const QString& program, const QStringList& args, const QString& folder = QString())
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, args);
    // Waits up to 600 000 ms. A timeout, a crash or a nonzero exit code all count as failure.
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Best wall time of Runs runs, in seconds; prepare runs untimed before each
// and ends with a sync, so no run pays for the dirty pages of the one before.
double Best(const char* name, const std::function<void()>& prepare, const std::function<bool()>& body)
{
    // Starts at 1e9 seconds, so the first run's time replaces it.
    double best = 1e9;
    for (int i = 0; i < Runs; ++i) {
        prepare();
        ::sync();
        QElapsedTimer t;
        t.start();
        // A failed run prints FAILED and returns -1 at once, skipping the remaining runs.
        if (!body()) {
            std::printf("  %-38s FAILED\n", name);
            return -1;
        }
        // nsecsElapsed divided by 1e9 gives seconds.
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
    }
    std::printf("  %-38s %8.3f s\n", name, best);
    std::fflush(stdout);
    return best;
}

// Passed to python3 -c, with argv[1] as the source folder and argv[2] as the archive. Folders and
// files are walked in sorted order, and names are stored relative to the source folder.
const char* const PythonZip = R"(
import sys, os, zipfile
src, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=5) as zf:
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for f in sorted(files):
            p = os.path.join(root, f)
            zf.write(p, os.path.relpath(p, src))
)";

void RunSet(const char* title, const QString& work, const std::function<void(const QString&)>& make,
            const char* goals)
{
    const QString db = work + "/Base";
    make(db);
    const QString ours = work + "/ours.zip";
    const QString ours1 = work + "/ours1.zip";
    const QString infozip = work + "/infozip.zip";
    const QString python = work + "/python.zip";
    // Both helpers return closures that capture the path by value. Best runs them as prepare, so
    // each run starts without the previous run's output.
    auto remove = [](const QString& path) { return [path] { QFile::remove(path); }; };
    auto removeTree = [](const QString& path) { return [path] { QDir(path).removeRecursively(); }; };

    const double zipOurs = Best("zip: folder zipper", remove(ours), [&] {
        RefPtr<TFileZipper> z = MakeRef<TFileZipper>();
        return z->ZipFolder(ours, db, false);
    });
    const double zipOurs1 = Best("zip: folder zipper, one thread", remove(ours1), [&] {
        RefPtr<TFileZipper> z = MakeRef<TFileZipper>();
        // Limits packing to one thread, for the single-thread figure.
        z->PackThreads = 1;
        return z->ZipFolder(ours1, db, false);
    });
    const double zipInfo = Best("zip: Info-ZIP zip -r -5 -q", remove(infozip),
                                [&] { return RunTool("zip", {"-r", "-5", "-q", infozip, "."}, db); });
    const double zipPython = Best("zip: Python zipfile level 5", remove(python), [&] {
        return RunTool("/usr/bin/python3", {"-c", PythonZip, db, python});
    });
    std::printf("  archive sizes: ours %lld, Info-ZIP %lld, Python %lld bytes\n", (long long)QFileInfo(ours).size(),
                (long long)QFileInfo(infozip).size(), (long long)QFileInfo(python).size());

    const QString outOurs = work + "/out-ours";
    const QString outInfo = work + "/out-unzip";
    // Our unzipper and Info-ZIP both extract the same Info-ZIP archive, so they read identical
    // input.
    const double unzipOurs = Best("unzip: folder unzipper (flushed)", removeTree(outOurs),
                                  [&] { return TFileUnzipper::UnzipToFolder(infozip, outOurs); });
    const double unzipOursNoSync = Best("unzip: folder unzipper, no flush", removeTree(outOurs), [&] {
        RefPtr<TFileUnzipper> u = MakeRef<TFileUnzipper>();
        // Turns off the flush to disk, for the unflushed figure.
        u->SyncToDisk = false;
        return u->Unzip(infozip, outOurs);
    });
    const double unzipInfoSync = Best("unzip: Info-ZIP unzip -q, then sync", removeTree(outInfo), [&] {
        const bool ok = RunTool("unzip", {"-q", infozip, "-d", outInfo});
        ::sync();
        return ok;
    });
    const double unzipInfo = Best("unzip: Info-ZIP unzip -q", removeTree(outInfo),
                                  [&] { return RunTool("unzip", {"-q", infozip, "-d", outInfo}); });
    // Removes the extracted trees. The archives remain until the temporary folder goes.
    removeTree(outOurs)();
    removeTree(outInfo)();

    std::printf("  ratios, ours / theirs (%s):\n", goals);
    // A ratio below 1 means our side was faster. For example, 0.5 s against 2.0 s gives 0.25.
    std::printf("    zip   all threads / zip -r -5 -q:        %.2f\n", zipOurs / zipInfo);
    std::printf("    zip   one thread  / zip -r -5 -q:        %.2f\n", zipOurs1 / zipInfo);
    std::printf("    zip   all threads / one thread:          %.2f\n", zipOurs / zipOurs1);
    std::printf("    zip   all threads / Python zipfile 5:    %.2f\n", zipOurs / zipPython);
    std::printf("    unzip flushed / unzip -q + sync:         %.2f\n", unzipOurs / unzipInfoSync);
    std::printf("    unzip no flush / unzip -q:               %.2f\n\n", unzipOursNoSync / unzipInfo);
    std::fflush(stdout);
    (void)title;
}

} // namespace

int main(int argc, char** argv)
{
    TCoreUnits units(argc, argv);
    // With no argument, both sets run. "large" or "small" runs one, and any other value runs
    // neither.
    const std::string only = argc > 1 ? argv[1] : "";
    std::printf("processors: %u\n\n", std::thread::hardware_concurrency());
    if (only.empty() || only == "large") {
        // Each set gets its own temporary folder, removed when its block ends, so the large set's
        // files are gone before the small set is built.
        QTemporaryDir work(QDir::tempPath() + "/kdZip_bench-XXXXXX");
        RunSet("large", work.path(), MakeDatabase,
               "goals: zip 0.14-0.27, never slower than one thread; unzip flushed <= 1.0");
    }
    if (only.empty() || only == "small") {
        QTemporaryDir work(QDir::tempPath() + "/kdZip_bench-XXXXXX");
        RunSet("small", work.path(), MakeSmallFiles,
               "goals: zip <= 0.8, never slower than one thread; unzip flushed <= 1.5");
    }
    return 0;
}
