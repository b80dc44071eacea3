// The row store on hostile bytes: load, read every field of every row, edit,
// save, and load the saved bytes again. Beyond the sanitizers it checks that
// - the load result agrees with the boolean,
// - whatever loaded saves into a file that loads whole, with the same rows
//   (damaged records included, as the same errors), and saves to the same
//   bytes again,
// - data errors are the only exceptions a field read raises, and no report
//   (assertion box) is ever made.
#include "kdMemTable.h"
#include "kdStartup.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "memtable_fuzz: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what)
{
    if (!condition)
        Fail(what);
}

void NoReports(TReportKind, const std::string& text)
{
    std::fprintf(stderr, "report: %s\n", text.c_str());
    Fail("a report was made");
}

QString ErrorText(const EDataError& e)
{
    return QStringLiteral("!") + QString::fromUtf8(e.className()) + QString::fromUtf8(e.what());
}

// Every field of every row as text, errors as their class and message. A
// whole record is read once with ReadFields and each field decoded from
// that, and GetField must agree; GetField walks from the record's start, so
// it is asked for the first and last fields only (all of them would make a
// row of 4000 one-byte fields cost 8 million steps).
std::vector<QString> Texts(const TMemTable& table)
{
    constexpr int32_t Walked = 64;
    std::vector<QString> out;
    for (int32_t r = 0; r < table.RowCount(); ++r) {
        const TTableRow* row = table.GetRow(r);
        int32_t n = 0;
        try {
            n = row->FieldCount();
        } catch (const EDataError& e) {
            out.push_back(QStringLiteral("!count ") + ErrorText(e));
            continue;
        }
        out.push_back(QStringLiteral("#") + QString::number(n));
        Check(row->GetField(-1).isEmpty() && row->GetField(n).isEmpty(), "fields outside the record");

        QList<QByteArray> raw;
        bool whole = true;
        try {
            Check(row->ReadFields(raw, n) == n && raw.size() == n, "ReadFields count");
            const int32_t size = row->RecordSize();
            Check(size > 0 && size <= row->Capacity(), "RecordSize within the capacity");
        } catch (const EDataError& e) {
            whole = false;
            out.push_back(ErrorText(e));
        }
        for (int32_t i = 0; i < n; ++i) {
            const bool walk = i < Walked || i >= n - 4;
            if (!whole && !walk)
                continue;
            QString text;
            try {
                text = whole ? Utf8ToWide(raw[i], 0, int32_t(raw[i].size())) : row->GetField(i);
            } catch (const EDataError& e) {
                text = ErrorText(e);
            }
            if (whole && walk) {
                QString direct;
                try {
                    direct = row->GetField(i);
                } catch (const EDataError& e) {
                    direct = ErrorText(e);
                }
                Check(direct == text, "GetField agrees with ReadFields");
            }
            out.push_back(text);
        }
    }
    return out;
}

QByteArray Saved(TMemTable& table)
{
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    table.SaveToStream(*s);
    return s->Bytes();
}

RefPtr<TMemTable> Loaded(const QByteArray& bytes, bool* ok)
{
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    s->WriteBytes(bytes);
    s->SetPosition(0);
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    *ok = table->LoadFromStream(*s);
    Check(*ok == (table->LastLoadResult() == TTableLoadResult::Loaded), "result and boolean agree");
    Check(table->LastLoadResult() != TTableLoadResult::Unreadable, "a memory stream is always readable");
    return table;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Started once for the whole run and never finished (the process ends).
    static TCoreUnits* units = new TCoreUnits(*argc, *argv);
    (void)units;
    SetReportSink(&NoReports);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    bool ok = false;
    RefPtr<TMemTable> table = Loaded(input, &ok);
    const std::vector<QString> texts = Texts(*table);

    // What loaded, saved, loads whole and the same; saving again gives the
    // same bytes.
    const QByteArray saved = Saved(*table);
    if (ok)
        Check(saved.size() <= input.size(), "a whole load saves no more than it read");
    bool again = false;
    RefPtr<TMemTable> reloaded = Loaded(saved, &again);
    Check(again, "a saved table loads whole");
    Check(reloaded->RowCount() == table->RowCount(), "row count after a save");
    Check(Texts(*reloaded) == texts, "rows after a save");
    Check(Saved(*reloaded) == saved, "saving is a fixed point");

    // Edits on every readable row: add a field from the input's own bytes,
    // rewrite the first one, and read them back; no other row changes.
    const QString extra = QString::fromLatin1(input.left(40));
    for (int32_t r = 0; r < reloaded->RowCount(); ++r) {
        TTableRow* row = reloaded->GetRow(r);
        int32_t n;
        try {
            n = row->FieldCount();
            row->RecordSize();
        } catch (const EDataError&) {
            continue;
        }
        row->SetFieldCount(n + 1);
        row->SetField(n, extra);
        Check(row->GetField(n) == extra, "a new field reads back");
        row->SetField(0, QStringLiteral("Ж😀"));
        Check(row->GetField(0) == QStringLiteral("Ж😀"), "a rewritten field reads back");
        Check(row->FieldCount() == n + 1, "field count after edits");
    }
    if (reloaded->RowCount() > 1) {
        reloaded->SwapRows(0, reloaded->RowCount() - 1);
        reloaded->DeleteRow(0);
    }
    bool edited = false;
    RefPtr<TMemTable> final = Loaded(Saved(*reloaded), &edited);
    Check(edited, "an edited table saves whole");
    Check(Texts(*final) == Texts(*reloaded), "edits survive a save");
    return 0;
}
