// Zipping and unzipping a database-sized folder: our folder zipper and
// unzipper side by side with Info-ZIP (zip -5, unzip) and Python's zipfile
// (DEFLATE level 5), in one run. Prints the best of several runs of each and
// the ratios ours / theirs.
//
// The folder is made like a large database: a few dozen row-store table files
// (records of length-prefixed UTF-8 fields: dates, kinds, amounts, notes),
// about 100 MB in all.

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

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr int Runs = 3;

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
        PutVarint(record, 5);
        for (const QByteArray& f : fields) {
            PutVarint(record, uint32_t(f.size()));
            record += f;
        }
        PutVarint(out, uint32_t(record.size()));
        out += record;
    }
    return out;
}

void MakeDatabase(const QString& folder)
{
    // 36 files: a few large operation tables, their plans, debts, kinds.
    std::mt19937 rng(42);
    int64_t total = 0;
    for (int i = 0; i < 36; ++i) {
        const size_t size = i < 6 ? 9u << 20 : i < 16 ? 3u << 20 : (300u << 10) + rng() % (400u << 10);
        const QString name = i < 20 ? QStringLiteral("%1/table%2").arg(folder).arg(i)
                                    : QStringLiteral("%1/Debt/debt%2").arg(folder).arg(i - 20);
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        const QByteArray bytes = TableFile(size, uint32_t(i + 1));
        f.write(bytes);
        total += bytes.size();
    }
    std::printf("database: 36 files, %.1f MB in %s\n", double(total) / (1 << 20), qPrintable(folder));
}

bool RunTool(const QString& program, const QStringList& args, const QString& folder = QString())
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Best wall time of Runs runs, in seconds; prepare runs untimed before each.
double Best(const char* name, const std::function<void()>& prepare, const std::function<bool()>& body)
{
    double best = 1e9;
    for (int i = 0; i < Runs; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        if (!body()) {
            std::printf("%-34s FAILED\n", name);
            return -1;
        }
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
    }
    std::printf("%-34s %8.3f s\n", name, best);
    std::fflush(stdout);
    return best;
}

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

} // namespace

int main(int argc, char** argv)
{
    TCoreUnits units(argc, argv);
    QTemporaryDir work(QDir::tempPath() + "/kdZip_bench-XXXXXX");
    const QString db = work.path() + "/Base";
    MakeDatabase(db);
    std::printf("processors: %u\n\n", std::thread::hardware_concurrency());

    const QString ours = work.path() + "/ours.zip";
    const QString ours1 = work.path() + "/ours1.zip";
    const QString infozip = work.path() + "/infozip.zip";
    const QString python = work.path() + "/python.zip";
    auto remove = [](const QString& path) { return [path] { QFile::remove(path); }; };
    auto removeTree = [](const QString& path) { return [path] { QDir(path).removeRecursively(); }; };

    const double zipOurs = Best("zip: folder zipper", remove(ours), [&] {
        RefPtr<TFileZipper> z = MakeRef<TFileZipper>();
        return z->ZipFolder(ours, db, false);
    });
    const double zipOurs1 = Best("zip: folder zipper, one thread", remove(ours1), [&] {
        RefPtr<TFileZipper> z = MakeRef<TFileZipper>();
        z->PackThreads = 1;
        return z->ZipFolder(ours1, db, false);
    });
    const double zipInfo =
        Best("zip: Info-ZIP zip -q -r -5", remove(infozip), [&] { return RunTool("zip", {"-q", "-r", "-5", infozip, "."}, db); });
    const double zipPython = Best("zip: Python zipfile level 5", remove(python), [&] {
        return RunTool("/usr/bin/python3", {"-c", PythonZip, db, python});
    });
    std::printf("archive sizes: ours %lld, Info-ZIP %lld, Python %lld bytes\n\n", (long long)QFileInfo(ours).size(),
                (long long)QFileInfo(infozip).size(), (long long)QFileInfo(python).size());

    const QString outOurs = work.path() + "/out-ours";
    const QString outInfo = work.path() + "/out-unzip";
    const double unzipOurs = Best("unzip: folder unzipper", removeTree(outOurs), [&] {
        return TFileUnzipper::UnzipToFolder(infozip, outOurs);
    });
    const double unzipOursNoSync = Best("unzip: folder unzipper, no fsync", removeTree(outOurs), [&] {
        RefPtr<TFileUnzipper> u = MakeRef<TFileUnzipper>();
        u->SyncToDisk = false;
        return u->Unzip(infozip, outOurs);
    });
    const double unzipInfo =
        Best("unzip: Info-ZIP unzip -q", removeTree(outInfo), [&] { return RunTool("unzip", {"-q", infozip, "-d", outInfo}); });

    std::printf("\nratios (ours / theirs; goal: zip <= 1.0 against Info-ZIP, unzip <= 1.2)\n");
    std::printf("zip   against Info-ZIP zip -5:       %.2f (one thread: %.2f)\n", zipOurs / zipInfo, zipOurs1 / zipInfo);
    std::printf("zip   against Python zipfile 5:      %.2f (one thread: %.2f)\n", zipOurs / zipPython,
                zipOurs1 / zipPython);
    std::printf("unzip against Info-ZIP unzip:        %.2f (without fsync: %.2f)\n", unzipOurs / unzipInfo,
                unzipOursNoSync / unzipInfo);
    return 0;
}
