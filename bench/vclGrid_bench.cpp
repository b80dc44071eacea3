// Repainting the grid over a table of 100 rows and one of 100 000 rows: a
// full 1280 x 1024 client area, 8 columns, a page further down each time.
// The paint cost must not depend on the row count (goal: ratio <= 1.1, a
// repaint well under 16 ms). Runs on the offscreen platform.
//
// The cells are read from a row store (one memory block per table), field by
// field, as the program's grids do.
#include "kdMemTable.h"
#include "kdStartup.h"
#include "vclGrids.h"

#include <QApplication>
#include <QPainter>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCols = 8;
constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int kRowHeight = 18;

// The cells come from a row store, as the program's grids do: the draw
// callback reads one field per cell on demand.
class TTextTable {
public:
    explicit TTextTable(int rows) : FTable(MakeRef<TMemTable>())
    {
        static const char16_t* const names[] = {u"Продукты", u"Транспорт", u"Квартплата", u"Связь", u"Одежда"};
        static const char16_t* const purses[] = {u"Наличные", u"Карта", u"Вклад"};
        for (int r = 0; r < rows; ++r) {
            const int day = 1 + r % 28;
            const int month = 1 + (r / 28) % 12;
            const QString cells[kCols] = {
                QStringLiteral("%1.%2.2024").arg(day, 2, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')),
                QString::fromUtf16(names[r % 5]),
                QStringLiteral("Покупка номер %1").arg(r),
                QString::number(100 + (r * 37) % 9000) + QStringLiteral(",50"),
                QString::fromUtf16(purses[r % 3]),
                QString::number(r % 17),
                QStringLiteral("Примечание к строке %1").arg(r),
                QStringLiteral("Администратор"),
            };
            TTableRow* row = FTable->AddRow();
            row->SetFieldCount(kCols);
            for (int c = 0; c < kCols; ++c)
                row->SetField(c, cells[c]);
        }
    }

    int Rows() const { return FTable->RowCount(); }
    QString Cell(int row, int col) const { return FTable->GetRow(row)->GetField(col); }

private:
    RefPtr<TMemTable> FTable;
};

QStringList Captions()
{
    return {QStringLiteral("Дата"),       QStringLiteral("Вид"),         QStringLiteral("Наименование"),
            QStringLiteral("Сумма"),      QStringLiteral("Кошелек"),     QStringLiteral("Количество"),
            QStringLiteral("Примечания"), QStringLiteral("Пользователь")};
}

struct TFixture {
    std::unique_ptr<TTextTable> table;
    std::unique_ptr<TDrawGrid> grid;
    std::unique_ptr<long> painted = std::make_unique<long>(0);
};

TFixture MakeGrid(int rows)
{
    TFixture f;
    f.table = std::make_unique<TTextTable>(rows);
    f.grid = std::make_unique<TDrawGrid>();
    TDrawGrid* grid = f.grid.get();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    grid->setFont(font);
    grid->SetBorderStyle(bsNone);
    grid->SetScrollBars(ssNone);
    grid->SetFixedCols(0);
    grid->SetColCount(kCols);
    grid->SetRowCount(rows + 1);
    grid->SetDefaultRowHeight(kRowHeight);
    grid->SetDefaultColWidth(kWidth / kCols - 1);
    grid->SetFixedColor(QColor(0xDC, 0xE8, 0xF4));
    const TTextTable* table = f.table.get();
    long* painted = f.painted.get();
    grid->OnDrawCell = [table, painted, captions = Captions()](TDrawGrid* g, QPainter& canvas, int col, int row, const QRect& rect,
                                        TGridDrawState state) {
        ++*painted;
        // As the table views paint: colours by state, opaque text at (+2, +2).
        if (row == 0) {
            canvas.setBrush(g->FixedColor());
            canvas.setPen(Qt::black);
            TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, captions[col]);
            return;
        }
        canvas.setBrush((state & gdSelected) ? QColor(0x99, 0xC9, 0xEF) : QColor(Qt::white));
        canvas.setPen(row % 7 == 0 ? QColor(128, 128, 128) : QColor(Qt::black));
        TextRect(canvas, rect, rect.left() + 2, rect.top() + 2, table->Cell(row - 1, col));
    };
    grid->resize(kWidth, kHeight);
    grid->show();
    return f;
}

// Each iteration scrolls a page down (back to the top at the end) and
// repaints the whole client area.
void BM_GridPageRepaint(benchmark::State& state)
{
    TFixture f = MakeGrid(int(state.range(0)));
    TDrawGrid* grid = f.grid.get();
    QApplication::processEvents();
    const int page = grid->VisibleRowCount();
    auto scrollAndRepaint = [&] {
        const int top = grid->TopRow();
        grid->SetTopRow(top + page);
        if (grid->TopRow() == top)
            grid->SetTopRow(grid->FixedRows());
        grid->Viewport()->repaint();
    };
    for (int i = 0; i < 10; ++i)  // glyph caches and backing store warmed up alike for both sizes
        scrollAndRepaint();
    *f.painted = 0;
    for (auto _ : state)
        scrollAndRepaint();
    state.counters["cells/repaint"] = double(*f.painted) / double(state.iterations());
}
BENCHMARK(BM_GridPageRepaint)->Arg(100)->Arg(100000)->Iterations(100)->Repetitions(5)->Unit(benchmark::kMillisecond);

// Keeps the median time per repaint of each table size for the summary.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    TRatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name != "median")
                continue;
            const std::string name = run.benchmark_name();
            const int rows = name.find("/100000") != std::string::npos ? 100000 : 100;
            FMillis[rows] = run.GetAdjustedRealTime();
        }
    }
    const std::map<int, double>& Millis() const { return FMillis; }

private:
    std::map<int, double> FMillis;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    TCoreUnits units(argc, argv);
    QApplication app(argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& ms = reporter.Millis();
    if (ms.count(100) && ms.count(100000) && ms.at(100) > 0) {
        const double ratio = ms.at(100000) / ms.at(100);
        std::printf("\nFull repaint, 1280x1024, %d columns: 100 rows %.3f ms, 100000 rows %.3f ms, ratio %.3f "
                    "(goal <= 1.1, well under 16 ms)\n",
                    kCols, ms.at(100), ms.at(100000), ratio);
    }
    benchmark::Shutdown();
    return 0;
}
