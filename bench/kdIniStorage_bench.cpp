// The ini storage on a settings file of 5 000 lines (200 sections of grid
// settings: widths, flags, filters with Russian text, paths, comments and
// blank lines): loading it against reading the same bytes raw, changing 100
// values, and saving against writing the bytes raw (no fsync), plus the
// atomic save with its fsync and the whole load-change-save cycle. A summary
// with the ratios follows the benchmark table (the medians when run with
// --benchmark_repetitions).
#include "kdIniFile.h"
#include "kdStartup.h"
#include "kdUTF8.h"
#include "wpFileStream.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int SectionCount = 200;
constexpr int KeysPerSection = 22;  // + header, comment and blank line: 25 lines a section
constexpr int ChangedValues = 100;

// Set by main before RunSpecifiedBenchmarks, then only read by the benchmarks.
QString GPath;
QString GOutPath;
QByteArray GFileBytes;
int GLineCount = 0;
// Pairs are drawn with replacement, so the same section and key may appear more than once.
std::vector<std::pair<QString, QString>> GChanges;  // section, key

QByteArray GenerateSettings()
{
    static const char* const words[] = {"Продукты", "Транспорт", "рубль", "карта", "Иван", "за", "месяц",
                                        "аптека", "Коммунальные", "услуги", "подарок", "обед"};
    // A fixed seed makes the file identical on every run, so timings from different runs compare.
    std::mt19937 rng(5000);
    auto word = [&] { return QString::fromUtf8(words[rng() % std::size(words)]); };
    QString text;
    for (int s = 0; s < SectionCount; ++s) {
        // QString::arg fills every %1, so the comment and the header both carry the section number
        // s.
        text += QStringLiteral("; таблица %1\n[Grid_%1]\n").arg(s);
        for (int w = 0; w < 10; ++w)
            text += QStringLiteral("ColWidth%1=%2\n").arg(w).arg(40 + rng() % 200);
        text += QStringLiteral("Visible=%1\n").arg(rng() % 2);
        text += QStringLiteral("SortColumn = %1\n").arg(rng() % 8);
        text += QStringLiteral("SortDown = %1\n").arg(rng() % 2);
        text += QStringLiteral("TopRow=%1\n").arg(rng() % 5000);
        text += QStringLiteral("Caption=") + word() + u' ' + word() + u'\n';
        text += QStringLiteral("Filter=") + word() + u'\t' + word() + QStringLiteral("\t\t") + word() + u'\n';
        text += QStringLiteral("NameCols=date;kind;amount;purse;comment;\n");
        text += QStringLiteral("Path=/home/user/.local/share/Corvello/BASE/base%1/table%2.dat\n").arg(s % 7).arg(s);
        // Leading blanks and blanks around '=' are kept in the file; the round-trip check in main
        // needs the saver to reproduce them byte for byte.
        text += QStringLiteral("  Search = ") + word() + u'\n';
        text += QStringLiteral("Rate=%1,%2\n").arg(rng() % 100).arg(rng() % 100);
        text += QStringLiteral("LastUser=") + word() + u'\n';
        text += QStringLiteral("Panel=%1\n").arg(rng() % 4);
        text += u'\n';
    }
    // Adds a UTF-8 byte order mark and turns every line end into CRLF, both of which must also
    // survive the round trip in main.
    return QByteArray("\xEF\xBB\xBF") + WideToUtf8(text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
}

void ChangeValues(TIniFile& ini, int round)
{
    for (int i = 0; i < ChangedValues; ++i) {
        const auto& [section, key] = GChanges[size_t(i)];
        // Values depend on round + i, so each round writes values that differ from those of the
        // round before.
        ini.WriteString(section, key, QStringLiteral("значение %1").arg(round + i));
    }
}

QByteArray RawRead(const QString& path)
{
    const int fd = ::open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    QByteArray bytes;
    char buffer[65536];
    // Reads in 64 KiB chunks until read returns zero or less.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

void RawWrite(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const char* p = bytes.constData();
    // write may take fewer bytes than asked, so the pointer and the count left advance by what it
    // returned.
    for (qsizetype left = bytes.size(); left > 0;) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
    ::close(fd);
}

void BM_RawRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RawRead(GPath));
    state.SetBytesProcessed(int64_t(state.iterations()) * GFileBytes.size());
}

void BM_LoadFromFile(benchmark::State& state)
{
    for (auto _ : state) {
        RefPtr<TIniFile> ini = TIniFile::Create();
        if (!ini->LoadFromFile(GPath))
            state.SkipWithError("load failed");
        // Dropping the tree is paused, so only the load is timed; BM_FreeTree times the release by
        // itself.
        state.PauseTiming();
        ini = nullptr;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * GFileBytes.size());
}

// The release of the whole tree, which every reload and shut-down pays.
void BM_FreeTree(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        RefPtr<TIniFile> ini = TIniFile::CreateFromFile(GPath);
        state.ResumeTiming();
        // The timed step: setting ini to nullptr gives up this reference to the freshly loaded
        // tree.
        ini = nullptr;
    }
}

void BM_Change100Values(benchmark::State& state)
{
    // One tree serves every iteration, so after the first round the keys already hold earlier
    // values.
    RefPtr<TIniFile> ini = TIniFile::CreateFromFile(GPath);
    int round = 0;
    for (auto _ : state)
        ChangeValues(*ini, round++);
    state.SetItemsProcessed(int64_t(state.iterations()) * ChangedValues);
}

void BM_RawWrite(benchmark::State& state)
{
    for (auto _ : state)
        RawWrite(GOutPath, GFileBytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * GFileBytes.size());
}

void BM_SaveToFileStream(benchmark::State& state)
{
    RefPtr<TIniFile> ini = TIniFile::CreateFromFile(GPath);
    for (auto _ : state) {
        // The file is opened with CREATE_ALWAYS inside the timed loop, so the open and truncate
        // count toward the save.
        RefPtr<TFileStream> stream = TFileStream::CreateWithMode(GOutPath, CREATE_ALWAYS, 0, GENERIC_WRITE);
        if (!ini->SaveToStream(stream))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * GFileBytes.size());
}

void BM_SaveToFileAtomic(benchmark::State& state)
{
    RefPtr<TIniFile> ini = TIniFile::CreateFromFile(GPath);
    for (auto _ : state)
        if (!ini->SaveToFile(GOutPath))
            state.SkipWithError("save failed");
}

// Load, change 100 values, save (through a file stream, no fsync).
void BM_LoadChangeSave(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        RefPtr<TIniFile> ini = TIniFile::CreateFromFile(GPath);
        ChangeValues(*ini, round++);
        RefPtr<TFileStream> stream = TFileStream::CreateWithMode(GOutPath, CREATE_ALWAYS, 0, GENERIC_WRITE);
        if (!ini->SaveToStream(stream))
            state.SkipWithError("save failed");
    }
}

BENCHMARK(BM_RawRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Change100Values)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveToFileStream)->Unit(benchmark::kMicrosecond);
// The fixed count limits the number of fsync calls; it also adds /iterations:20 to the name the
// summary looks up.
BENCHMARK(BM_SaveToFileAtomic)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_LoadChangeSave)->Unit(benchmark::kMicrosecond);

// Keeps the wall and CPU time of one iteration of each benchmark for the
// summary: the mean of a single run, or the median of repetitions.
class TSummaryReporter : public benchmark::ConsoleReporter {
public:
    struct TTimes {
        double Wall = 0;
        double Cpu = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Runs with no iterations are skipped, which also keeps the divisions below from
            // dividing by zero.
            if (run.iterations <= 0)
                continue;
            // The median aggregate has the same run name as the single repetitions, so both write
            // to the same entry in Times.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median)
                Times[run.run_name.str()] = {run.real_accumulated_time / double(run.iterations),
                                             run.cpu_accumulated_time / double(run.iterations)};
        }
        // After storing the times, the base class prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }
    // Converts the library's seconds to milliseconds; a name never reported gives zeros.
    TTimes Ms(const std::string& name) const
    {
        const auto it = Times.find(name);
        return it == Times.end() ? TTimes{} : TTimes{it->second.Wall * 1000.0, it->second.Cpu * 1000.0};
    }
    std::map<std::string, TTimes> Times;
};

} // namespace

int main(int argc, char** argv)
{
    TCoreUnits units(argc, argv);
    QTemporaryDir dir;
    GPath = dir.filePath("Corvello.ini");
    GOutPath = dir.filePath("out.ini");
    GFileBytes = GenerateSettings();
    GLineCount = int(GFileBytes.count('\n'));
    // Written raw so the file holds exactly GFileBytes, which the round-trip check compares
    // against.
    RawWrite(GPath, GFileBytes);
    {
        // The file is its own fixed point: loading and saving gives it back.
        RefPtr<TIniFile> ini = TIniFile::CreateFromFile(GPath);
        RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
        // The round trip must succeed before any timing, or main stops with status 1.
        if (ini->LastLoadResult() != TIniLoadResult::Loaded || !ini->SaveToStream(s) || s->Bytes() != GFileBytes) {
            std::fprintf(stderr, "the settings file does not round-trip\n");
            return 1;
        }
    }
    // 100 keys spread over the sections.
    std::mt19937 rng(100);
    static const char* const keys[] = {"ColWidth3", "Visible", "SortColumn", "Filter", "Caption", "Path", "Search"};
    for (int i = 0; i < ChangedValues; ++i)
        GChanges.emplace_back(QStringLiteral("grid_%1").arg(rng() % SectionCount),
                              QString::fromLatin1(keys[rng() % std::size(keys)]));

    // Called after the globals are ready; it consumes flags such as --benchmark_repetitions and
    // --benchmark_filter.
    benchmark::Initialize(&argc, argv);
    TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto rawRead = reporter.Ms("BM_RawRead");
    const auto load = reporter.Ms("BM_LoadFromFile");
    const auto change = reporter.Ms("BM_Change100Values");
    const auto rawWrite = reporter.Ms("BM_RawWrite");
    const auto save = reporter.Ms("BM_SaveToFileStream");
    // Carries the /iterations:20 suffix that Iterations(20) adds to the benchmark's name.
    const auto atomic = reporter.Ms("BM_SaveToFileAtomic/iterations:20");
    const auto cycle = reporter.Ms("BM_LoadChangeSave");
    // A zero divisor, such as a benchmark left out by a filter, yields ratio 0 instead of a
    // division by zero.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };

    // Writes into the page cache of some file systems cost far more wall
    // time than CPU time and vary from run to run: both are shown.
    std::printf("\nSummary (%d lines, %d sections), ms wall / ms CPU\n", GLineCount, SectionCount);
    std::printf("  file bytes                     %lld\n", static_cast<long long>(GFileBytes.size()));
    std::printf("  load          %7.3f / %7.3f   raw read  %7.3f / %7.3f   ratio %.0f / %.0f\n", load.Wall,
                load.Cpu, rawRead.Wall, rawRead.Cpu, ratio(load.Wall, rawRead.Wall), ratio(load.Cpu, rawRead.Cpu));
    // Milliseconds times 1000 over 100 values gives microseconds per value; for example, 0.5 ms
    // gives 5 us a value.
    std::printf("  change %d values %7.3f / %7.3f   (%.2f us a value)\n", ChangedValues, change.Wall, change.Cpu,
                change.Wall * 1000.0 / ChangedValues);
    std::printf("  save          %7.3f / %7.3f   raw write %7.3f / %7.3f   ratio %.1f / %.1f, no fsync\n",
                save.Wall, save.Cpu, rawWrite.Wall, rawWrite.Cpu, ratio(save.Wall, rawWrite.Wall),
                ratio(save.Cpu, rawWrite.Cpu));
    std::printf("  atomic save (temporary file, fsync, rename)   %7.3f / %7.3f\n", atomic.Wall, atomic.Cpu);
    std::printf("  load + change %d + save (no fsync)           %7.3f / %7.3f\n", ChangedValues, cycle.Wall,
                cycle.Cpu);
    return 0;
}
