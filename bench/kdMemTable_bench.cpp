// The row store on a table of 100 000 rows of 8 realistic fields (dates,
// kinds, amounts, purses, Russian comments): load against reading the same
// bytes raw, save against writing them raw (neither flushed to disk), reading
// every field, and SetField on one field of every row. A summary with the
// ratios follows the benchmark table.
#include "kdMemTable.h"
#include "kdStartup.h"
#include "wpFileStream.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

// Every generated table has exactly this many rows, and main divides the measured times by it to
// print the per-row and per-field figures.
constexpr int32_t RowCount = 100000;
// Each generated row is sized to this many fields, indices 0 to 7. BM_GetEveryField reads this
// many from each row.
constexpr int32_t FieldsPerRow = 8;

// Points at main's QTemporaryDir for the whole run. Benchmarks that write put their files beside
// the table file, so all of them are removed with the folder when main returns.
QTemporaryDir* GDir = nullptr;
// Written once in main before any benchmark runs. Every load, and every LoadedTable call, reads
// this same file.
QString GPath;
// The table in its stream form. Its size is the byte count of every load and save benchmark, and
// BM_RawWrite writes exactly these bytes, so raw and table rates cover the same amount of data.
QByteArray GFileBytes;

QString TwoDigits(int v)
{
    // Pads on the left to two digits: 7 gives "07", and 12 stays "12".
    return QString::number(v).rightJustified(2, u'0');
}

RefPtr<TMemTable> GenerateTable()
{
    static const char* const kinds[] = {"Продукты", "Транспорт", "Коммунальные услуги", "Одежда", "Здоровье",
                                        "Связь", "Развлечения", "Подарки", "Ремонт квартиры", "Кафе"};
    static const char* const purses[] = {"рубль", "доллар", "евро", "карта"};
    static const char* const users[] = {"Иван", "Мария", "Пётр Сергеевич"};
    static const char* const words[] = {"молоко", "хлеб", "проезд", "за", "месяц", "подарок", "маме", "аптека",
                                        "бензин", "на", "дачу", "обед", "с", "коллегами", "интернет", "счёт"};
    // A fixed seed, so every run builds the same table and the figures from different runs can be
    // compared.
    std::mt19937 rng(2024);
    // Picks one entry of any of the string arrays by rng() modulo the array's length and converts
    // it from UTF-8, since the literals are Cyrillic.
    auto pick = [&](auto& list) { return QString::fromUtf8(list[rng() % std::size(list)]); };

    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    for (int32_t r = 0; r < RowCount; ++r) {
        TTableRow* row = table->AddRow();
        // The row is sized for all eight fields before any SetField call.
        row->SetFieldCount(FieldsPerRow);
        // A date as DD.MM.YYYY, with day 1 to 28, month 1 to 12 and year 2015 to 2024. For
        // example, draws of 4, 0 and 9 give "05.01.2024".
        const QString date = TwoDigits(1 + int(rng() % 28)) + u'.' + TwoDigits(1 + int(rng() % 12)) + u'.' +
                             QString::number(2015 + int(rng() % 10));
        // The whole part is 1 to 99999. When rng() % 3 is 0, a comma and 1 to 99 follow, as in
        // "4312,7".
        QString amount = QString::number(1 + rng() % 99999);
        if (rng() % 3 == 0)
            amount += QStringLiteral(",") + QString::number(1 + rng() % 99);
        QString comment;
        // One to six words, joined by single spaces. The first word gets no leading space.
        for (int w = 0, n = 1 + int(rng() % 6); w < n; ++w)
            comment += (w ? QStringLiteral(" ") : QString()) + pick(words);
        row->SetField(0, date);
        row->SetField(1, pick(kinds));
        row->SetField(2, amount);
        row->SetField(3, pick(purses));
        row->SetField(4, comment);
        row->SetField(5, pick(users));
        // Empty whenever rng() % 4 is nonzero, so about three rows in four carry an empty field
        // here. The rest carry a kind.
        row->SetField(6, rng() % 4 ? QString() : pick(kinds));
        // Always "0" or "1".
        row->SetField(7, QString::number(rng() % 2));
    }
    return table;
}

RefPtr<TMemTable> LoadedTable()
{
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    // Aborts rather than return an empty table, so no benchmark times work on a table that failed
    // to load.
    if (!table->LoadFromFile(GPath))
        std::abort();
    return table;
}

// Converts the Qt path through PathToNative into the byte form that the POSIX calls below take.
QByteArray Native(const QString& path)
{
    QByteArray native;
    PathToNative(path, native);
    return native;
}

// The bytes of the file into fresh memory: open, size, one read, close.
void RawRead(const QByteArray& native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    ::fstat(fd, &st);
    // The buffer is sized from fstat, so a single read normally fills it. The loop goes on after a
    // short read and stops at end of file or on an error.
    std::unique_ptr<char[]> buffer(new char[size_t(st.st_size)]);
    size_t done = 0;
    while (done < size_t(st.st_size)) {
        const ssize_t got = ::read(fd, buffer.get() + done, size_t(st.st_size) - done);
        if (got <= 0)
            break;
        done += size_t(got);
    }
    ::close(fd);
    // Keeps the read from being optimised away. The buffer is freed on return, so each iteration
    // also pays for its allocation.
    benchmark::DoNotOptimize(buffer.get());
}

void RawWrite(const QByteArray& native, const char* data, size_t size)
{
    // O_TRUNC empties the file on each call, so every iteration writes the whole content afresh,
    // as a save does. There is no fsync.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put <= 0)
            break;
        done += size_t(put);
    }
    ::close(fd);
}

void BM_RawRead(benchmark::State& state)
{
    const QByteArray native = Native(GPath);
    for (auto _ : state)
        RawRead(native);
    // Counts the table's serialized size per iteration, the same as BM_LoadFromFile, so the two
    // throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * GFileBytes.size());
}

void BM_LoadFromFile(benchmark::State& state)
{
    // One table object serves every iteration, so its construction stays outside the timing.
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    for (auto _ : state) {
        if (!table->LoadFromFile(GPath))
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * GFileBytes.size());
}

void BM_RawWrite(benchmark::State& state)
{
    // Writes to its own "raw" file, so the table file that the load benchmarks read is never
    // overwritten.
    const QByteArray native = Native(GDir->filePath("raw"));
    for (auto _ : state)
        RawWrite(native, GFileBytes.constData(), size_t(GFileBytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * GFileBytes.size());
}

// SaveToFile without its fsync: the rows into memory, then one raw write.
void BM_SaveViaMemory(benchmark::State& state)
{
    RefPtr<TMemTable> table = LoadedTable();
    const QByteArray native = Native(GDir->filePath("saved"));
    for (auto _ : state) {
        // A fresh stream each iteration: every save starts from an empty buffer, and that buffer's
        // growth is timed.
        RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
        table->SaveToStream(*s);
        // Writes exactly the stream's size, that is, the bytes SaveToStream produced.
        RawWrite(native, reinterpret_cast<const char*>(s->Memory()), size_t(s->GetSize()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * GFileBytes.size());
}

// Straight into a file stream (no fsync).
void BM_SaveToFileStream(benchmark::State& state)
{
    RefPtr<TMemTable> table = LoadedTable();
    const QString path = GDir->filePath("saved2");
    for (auto _ : state) {
        // CREATE_ALWAYS recreates the file on each iteration, so every save starts from an empty
        // file.
        RefPtr<TFileStream> file = TFileStream::CreateWithMode(path, CREATE_ALWAYS, 1, GENERIC_WRITE);
        table->SaveToStream(*file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * GFileBytes.size());
}

// The real thing, for information: temporary file, fsync, rename.
void BM_SaveToFileAtomic(benchmark::State& state)
{
    RefPtr<TMemTable> table = LoadedTable();
    const QString path = GDir->filePath("saved3");
    for (auto _ : state) {
        // A failed save stops this benchmark with an error rather than reporting a time.
        if (!table->SaveToFile(path))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * GFileBytes.size());
}

void BM_GetEveryField(benchmark::State& state)
{
    RefPtr<TMemTable> table = LoadedTable();
    for (auto _ : state) {
        // Summing the field lengths makes the result depend on every read, so DoNotOptimize keeps
        // the whole loop.
        int64_t units = 0;
        for (int32_t r = 0; r < table->RowCount(); ++r) {
            const TTableRow* row = table->GetRow(r);
            for (int32_t i = 0; i < FieldsPerRow; ++i)
                units += row->GetField(i).size();
        }
        benchmark::DoNotOptimize(units);
    }
    // Items are fields, 800 000 per iteration. main's per-field figure divides by the same
    // product.
    state.SetItemsProcessed(int64_t(state.iterations()) * RowCount * FieldsPerRow);
}

// One field of every row: arg 0 the same length (stays in place), arg 1
// longer than the record's room (every record moves to the end).
void BM_SetFieldEveryRow(benchmark::State& state)
{
    // Argument 0 rewrites the date in place, and argument 1 writes the long text into field 4.
    const bool grow = state.range(0) != 0;
    const QString value = grow ? QStringLiteral("оплачено наличными в магазине у дома, с чеком") : QString();
    for (auto _ : state) {
        // Each iteration loads a fresh table outside the timing, so every pass starts from the
        // file's layout rather than from records an earlier pass has already moved.
        state.PauseTiming();
        RefPtr<TMemTable> table = LoadedTable();
        state.ResumeTiming();
        for (int32_t r = 0; r < table->RowCount(); ++r) {
            TTableRow* row = table->GetRow(r);
            if (grow) {
                row->SetField(4, value);
            } else {
                // Replaces the date's first character with '0', '1' or '2' by r % 3, keeping the
                // length. For example, row 5 turns "15.03.2020" into "25.03.2020".
                QString date = row->GetField(0);
                date[0] = QChar(u'0' + (r % 3));
                row->SetField(0, date);
            }
        }
        state.PauseTiming();
        // Releasing the table is left out of the timing as well.
        table = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * RowCount);
}

// Medians of 5 runs: the figures are compared with each other, and a busy
// machine disturbs single runs.
#define KD_BENCH(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
KD_BENCH(BM_RawRead);
KD_BENCH(BM_LoadFromFile);
KD_BENCH(BM_RawWrite);
KD_BENCH(BM_SaveViaMemory);
KD_BENCH(BM_SaveToFileStream);
// No repetitions, so the reporter keeps the iteration row. Its figure is the time per save
// averaged over ten saves, not a median.
BENCHMARK(BM_SaveToFileAtomic)->Unit(benchmark::kMillisecond)->Iterations(10);
KD_BENCH(BM_GetEveryField);
// Registers the names with "/0" and "/1" that main looks up.
KD_BENCH(BM_SetFieldEveryRow)->Arg(0)->Arg(1);

// Keeps the median wall time (ms) of each benchmark for the summary.
class TSummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // The key is the function name plus "/args" when there are arguments, for example
            // "BM_SetFieldEveryRow/1". This matches the names main passes to Ms.
            const std::string name =
                run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            // For repeated benchmarks, only the median aggregate is kept, and mean and stddev are
            // ignored. A benchmark run once keeps its plain iteration row.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                Median[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                Median[name] = run.GetAdjustedRealTime();
        }
        // Forwards the runs so the usual console table still prints.
        ConsoleReporter::ReportRuns(runs);
    }
    // Returns 0 for a benchmark that did not run, for example one filtered out on the command
    // line. ratio in main then yields 0 instead of dividing by zero.
    double Ms(const std::string& name) const
    {
        const auto it = Median.find(name);
        return it == Median.end() ? 0.0 : it->second;
    }
    // Maps each benchmark name to its real time per iteration in that benchmark's unit, which is
    // milliseconds for every registration here.
    std::map<std::string, double> Median;
};

} // namespace

int main(int argc, char** argv)
{
    TCoreUnits units(argc, argv);
    QTemporaryDir dir;
    GDir = &dir;
    GPath = dir.filePath("table");
    {
        RefPtr<TMemTable> table = GenerateTable();
        // Exits with status 1, running no benchmark, if the table file cannot be written.
        if (!table->SaveToFile(GPath))
            return 1;
        // Serializes the same table into memory to obtain GFileBytes.
        RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
        table->SaveToStream(*s);
        GFileBytes = s->Bytes();
    }

    benchmark::Initialize(&argc, argv);
    TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double rawRead = reporter.Ms("BM_RawRead");
    const double load = reporter.Ms("BM_LoadFromFile");
    const double rawWrite = reporter.Ms("BM_RawWrite");
    const double save = reporter.Ms("BM_SaveViaMemory");
    const double saveStream = reporter.Ms("BM_SaveToFileStream");
    const double fields = reporter.Ms("BM_GetEveryField");
    const double setSame = reporter.Ms("BM_SetFieldEveryRow/0");
    const double setGrow = reporter.Ms("BM_SetFieldEveryRow/1");
    const double atomic = reporter.Ms("BM_SaveToFileAtomic");
    // Returns 0 instead of dividing by zero.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };

    std::printf("\nSummary (%d rows x %d fields)\n", RowCount, FieldsPerRow);
    std::printf("  file bytes                     %lld\n", static_cast<long long>(GFileBytes.size()));
    std::printf("  load %8.2f ms   raw read  %8.2f ms   ratio %.2f (goal <= 3)\n", load, rawRead,
                ratio(load, rawRead));
    std::printf("  save %8.2f ms   raw write %8.2f ms   ratio %.2f (goal <= 3), via memory, no fsync\n", save,
                rawWrite, ratio(save, rawWrite));
    std::printf("  save %8.2f ms   into a file stream, no fsync: ratio %.2f\n", saveStream,
                ratio(saveStream, rawWrite));
    std::printf("  SaveToFile  %8.2f ms   (temporary file, fsync, rename)\n", atomic);
    // Milliseconds times 1e6 gives nanoseconds. For example, 40 ms over 800 000 fields is 50.0 ns
    // per field.
    std::printf("  reading every field once       %.1f ns per field\n",
                fields * 1e6 / (double(RowCount) * FieldsPerRow));
    // For example, 20 ms over 100 000 rows is 200.0 ns per row.
    std::printf("  SetField, one field a row      %.1f ns per row in place, %.1f ns per row moving\n",
                setSame * 1e6 / RowCount, setGrow * 1e6 / RowCount);
    return 0;
}
