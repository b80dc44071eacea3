// Copying a folder shaped like a database (40 row-store-sized files of 1 MB,
// a Debt subfolder of small files) with the copier, against cp -r without
// and with flushing each file (the copier flushes every file it writes).
// Also listing a folder of 2000 entries.
#include "kdAtomicFile.h"
#include "kdFileCopyUtils.h"
#include "kdStartup.h"
#include "winExec.h"
#include "wpFileUtils.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

namespace {

void StartUnits()
{
    static TCoreUnits units(0, nullptr);
}

// Fills the file with bytes from a generator seeded per file, so every run builds the same tree;
// WriteFileAtomic writes each source file whole.
void WriteRandom(const QString& path, int size, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(gen() % 64 + 32);  // text-like, as the tables are
    WriteFileAtomic(path, bytes);
}

// Source tree shared by the three copy benchmarks: 40 files of 1 << 20 bytes plus 20 of 4000 in
// Debt, so Bytes ends at 40 * 1048576 + 20 * 4000 = 42023040.
struct TDatabase {
    QTemporaryDir Dir;
    QString Source;
    int64_t Bytes = 0;
    TDatabase()
    {
        StartUnits();
        Source = Dir.path() + QStringLiteral("/BASE");
        CreateFolderPath(Source + QStringLiteral("/Debt"));
        for (int i = 0; i < 40; ++i) {
            WriteRandom(Source + QStringLiteral("/table%1").arg(i), 1 << 20, unsigned(i));
            Bytes += 1 << 20;
        }
        for (int i = 0; i < 20; ++i) {
            WriteRandom(Source + QStringLiteral("/Debt/debt%1").arg(i), 4000, unsigned(100 + i));
            Bytes += 4000;
        }
    }
};

TDatabase& Database()
{
    // Built on the first call, so only the first copy benchmark pays for writing the tree, and it
    // does so before its timed loop starts.
    static TDatabase db;
    return db;
}

template <class Copy>
void RunCopies(benchmark::State& state, Copy copy)
{
    TDatabase& db = Database();
    const QString target = db.Dir.path() + QStringLiteral("/copy");
    for (auto _ : state) {
        if (!copy(db.Source, target))
            state.SkipWithError("copy failed");
        // The target is removed with the clock stopped so each copy starts with no target;
        // otherwise a second cp -r would copy BASE into the existing copy folder instead of beside
        // it.
        state.PauseTiming();
        DeleteFolderTree(target);
        state.ResumeTiming();
    }
    // Counts only file contents, not folders or metadata.
    state.SetBytesProcessed(state.iterations() * db.Bytes);
}

void BM_CopyFolderTree(benchmark::State& state)
{
    RunCopies(state, [](const QString& s, const QString& t) { return CopyFolderTree(s, t, false, false, false); });
}

void BM_CpR(benchmark::State& state)
{
    RunCopies(state, [](const QString& s, const QString& t) {
        return RunProgram(QStringLiteral("/bin/cp"), {QStringLiteral("-r"), s, t}, true, 0);
    });
}

void BM_CpRThenSyncEachFile(benchmark::State& state)
{
    RunCopies(state, [](const QString& s, const QString& t) {
        // The shell gets s as $0 and t as $1; the quotes keep paths with spaces whole, and find
        // hands the copied files to sync in batches.
        return RunProgram(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("cp -r \"$0\" \"$1\" && find \"$1\" -type f -exec sync {} +"), s, t},
                          true, 0);
    });
}

void BM_ListFolder2000(benchmark::State& state)
{
    StartUnits();
    QTemporaryDir dir;
    for (int i = 0; i < 2000; ++i) {
        // 7919 shares no factor with 2000, so i * 7919 % 2000 visits every number 0..1999 once (i
        // = 1 gives 1919, i = 2 gives 1838), creating 2000 distinct names out of order.
        const int fd = ::open(QStringLiteral("%1/copy%2.zip").arg(dir.path()).arg(i * 7919 % 2000).toUtf8().constData(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ::close(fd);
    }
    RefPtr<TList> list = MakeRef<TList>();
    for (auto _ : state) {
        ListFolder(dir.path(), list.get());
        // Cleared inside the timed loop so the list does not grow across iterations; clearing is
        // part of what is measured.
        list->Clear();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}

} // namespace

// Five real-time iterations: each copies about 42 MB, and the work is mostly waiting on the disk,
// not CPU.
BENCHMARK(BM_CopyFolderTree)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CpR)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CpRThenSyncEachFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ListFolder2000)->Unit(benchmark::kMicrosecond);
