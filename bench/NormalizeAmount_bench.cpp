// The stored amount text of 100 000 typed amounts and formulas: plain sums,
// formulas with "=" and parentheses, decimal ties, and a few refused ones.
#include "ModelMessages.h"
#include "OperationsWithNumbers_Unit.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>

namespace {

// The same count sizes the generated list and the items-per-second figure, so one item is one
// typed text.
constexpr int kCount = 100000;

// The refused formulas tell the user; the benchmark does not listen.
class TSilentMessages final : public IModelMessages {
public:
    void ShowError(const QString&) override {}
    void ShowInfo(const QString&) override {}
    // Any question is answered with its default, so no dialog can stop the loop.
    bool Confirm(const QString&, bool defaultYes) override { return defaultYes; }
    void Beep() override {}
};

// Integer part 0 to 99999. Half the time it gets a comma and one to three decimals cut from a
// zero-padded three-digit number: 7 becomes "007", and left(2) gives "00", as in "1234,00".
QString Amount(std::mt19937& rng)
{
    QString a = QString::number(rng() % 100000);
    if (rng() % 2)
        a += u',' + QString::number(rng() % 1000).rightJustified(3, u'0').left(1 + int(rng() % 3));
    return a;
}

QStringList TypedTexts()
{
    // The fixed seed makes every run normalize the same 100 000 texts.
    std::mt19937 rng(42);
    QStringList texts;
    texts.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        // Three of eight draws give plain sums; each other case gets one in eight.
        switch (rng() % 8) {
        case 0: case 1: case 2:
            texts << Amount(rng);
            break;
        case 3:
            texts << u'=' + Amount(rng) + u'*' + Amount(rng) + u'+' + Amount(rng);
            break;
        case 4:
            texts << u'(' + Amount(rng) + u'+' + Amount(rng) + QStringLiteral(")/") + QString::number(1 + rng() % 12);
            break;
        case 5:
            // Two fraction digits and then a 5: 12 and 34 give "12,345".
            texts << QString::number(rng() % 1000) + QStringLiteral(",") + QString::number(rng() % 100).rightJustified(2, u'0') + u'5';
            break;
        case 6:
            texts << Amount(rng) + u'-' + Amount(rng) + u'+';
            break;
        default:
            // These two texts are meant to be refused; whatever they report goes to the silent
            // host.
            texts << (rng() % 2 ? QStringLiteral("12345678901234567890") : QStringLiteral("5/0"));
            break;
        }
    }
    return texts;
}

void BM_NormalizeAmount(benchmark::State& state)
{
    OperationsWithNumbers_Unit_Initialize();
    TSilentMessages silent;
    // SetHost returns the host it replaces. It is put back below, so nothing keeps pointing at the
    // local `silent` once the function returns.
    IModelMessages* previous = SetHost<IModelMessages>(&silent);
    const QStringList texts = TypedTexts();
    const TOperationsWithNumbers& ops = OperationsWithNumbers();
    QString result;
    for (auto _ : state) {
        for (const QString& t : texts) {
            // `result` is reused on every call. DoNotOptimize on its data keeps the call from
            // being dropped.
            ops.NormalizeAmount(t, result);
            benchmark::DoNotOptimize(result.constData());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    SetHost<IModelMessages>(previous);
    OperationsWithNumbers_Unit_Finalize();
}
BENCHMARK(BM_NormalizeAmount)->Unit(benchmark::kMillisecond);

} // namespace
