// Rows that lose nothing: a row with a field that cannot be read is kept
// with its stored bytes by the load, the filter presets and the save, and
// the user hears of it once; a named purse without a rate is saved with
// the rate 1. On a real temporary folder.

#include "ModelStateFixture.h"

#include "FilterUnit.h"
#include "GeneralUnit.h"
#include "ModelTexts.h"
#include "SaveLoadBase.h"
#include "TableSortUnit.h"

#include "../common/TestUtils.h"

#include "kdTextLiteral.h"
#include "kdUTF8.h"
#include "wpFileUtils.h"

#include <QTemporaryDir>

using namespace modeltest;
using testutil::ReadText;
using testutil::WriteText;

namespace {

// One record as the table file holds it: the length, the field count, each
// field's length and bytes (every count below 128: one byte each).
QByteArray Record(const QList<QByteArray>& fields, int count = -1)
{
    QByteArray body;
    body.append(char(count < 0 ? fields.size() : count));
    for (const QByteArray& f : fields) {
        body.append(char(f.size()));
        body.append(f);
    }
    return char(body.size()) + body;
}

QList<QByteArray> Utf8(const QStringList& fields)
{
    QList<QByteArray> out;
    for (const QString& f : fields)
        out.append(WideToUtf8(f));
    return out;
}

const QByteArray Bad("\xff\xfe", 2);  // no UTF-8

class TDamagedRowsTest : public TBaseFolderTest {};

// One damaged byte in a row of the expenses: in the date, the kind or the
// name (bytes that are no UTF-8), or in the record's field count. The row
// shows "Ошибка", the user is told once, and neither a filter preset nor the
// save drops it: the file gets its bytes back exactly.
TEST_F(TDamagedRowsTest, ARowWithAnUnreadableFieldIsKeptWithItsBytes)
{
    const QList<QByteArray> good = Utf8({"02.03.2024", "Еда", "сыр", "5", "рубль", "", "Иван"});
    const struct {
        const char* what;
        int field;        // the field made unreadable; -1: the field count
        QByteArray file;  // the damaged row as stored
        QByteArray kept;  // the record the save must write
    } cases[] = {
        {"date", 0, {}, {}},
        {"kind", 1, {}, {}},
        {"name", 2, {}, {}},
        {"count", -1, {}, {}},
        {"name of a long row", 2, {}, {}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        QList<QByteArray> fields = good;
        if (c.field >= 0)
            fields[c.field] = Bad;
        if (QByteArray(c.what).startsWith("name of a long")) {
            // Nine fields: the load cuts it to seven, keeping their bytes.
            c.file = Record(fields + QList<QByteArray>{"x", "y"});
            c.kept = Record(fields);
        } else {
            c.file = Record(fields, c.field < 0 ? 100 : -1);
            c.kept = c.file;
        }
        FMessages.Take();
        WriteText(Base("purse"), QByteArray());
        WriteText(Base("rashod"), Record(Utf8({"01.03.2024", "Еда", "хлеб", "10", "рубль", "", "Иван"})) + c.file);
        SaveLoadBase().LoadDatabase();

        TDataGrid& view = My().RashodView;
        ASSERT_EQ(view.Table->RowCount(), 3);
        int damagedRow = -1;
        for (int r = 1; r <= 2; ++r)
            if (GeneralClass().CellText(TagRashod, c.field < 0 ? 0 : c.field, false, r) == u"Ошибка")
                damagedRow = r;
        EXPECT_GE(damagedRow, 1) << "the cell shows the error";
        EXPECT_EQ(FMessages.Lines(),
                  QStringList{QStringLiteral("info: ") + T(ModelTexts::BaseWord) + T(ModelTexts::TableNameRashod) +
                              T(ModelTexts::HoldsDamagedRows) + QStringLiteral("1\n") + T(ModelTexts::DamagedRowsKept)})
            << FMessages.Lines().join('|').toStdString();

        // Every filter preset starts by showing every row.
        FilterShowAllRows(view, false);
        EXPECT_EQ(view.Table->RowCount(), 3) << "a preset keeps it";

        SaveLoadBase().SaveBase();
        const QByteArray saved = ReadText(Base("rashod"));
        EXPECT_EQ(FileRows(Base("rashod")).size(), 2);
        EXPECT_TRUE(saved.contains(c.kept)) << saved.toHex().toStdString();
    }
}

// Sorting either way moves a record whose field count cannot be read with
// its bytes; the other rows get padded as a swap leaves them.
TEST_F(TDamagedRowsTest, SortingMovesADamagedRecordWithItsBytes)
{
    const QByteArray damaged = Record(Utf8({"03.03.2024", "Еда", "сыр"}), 100);
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        auto stream = MakeRef<TMemoryStream>();
        const QByteArray bytes = Record(Utf8({"02.03.2024", "Дом"})) + damaged + Record(Utf8({"01.03.2024"})) +
                                 Record(Utf8({""}));  // the view's input row
        stream->WriteBytes(bytes);
        stream->SetPosition(0);
        auto table = MakeRef<TMemTable>();
        ASSERT_TRUE(table->LoadFromStream(*stream));
        TTableSortert& sorter = TableSortert();
        sorter.Table = table;
        sorter.SortColumn = 0;
        sorter.Kind = CompareDate;
        sorter.Descending = descending;
        sorter.SortAllButLast();
        sorter.Table = nullptr;
        // The unreadable date counts as none: first going up, last going down.
        EXPECT_TRUE(FieldUnreadable(table->GetRow(descending ? 2 : 0), 0));
        auto out = MakeRef<TMemoryStream>();
        table->SaveToStream(*out);
        EXPECT_TRUE(out->Bytes().contains(damaged)) << out->Bytes().toHex().toStdString();
    }
}

// A purse typed with a balance and no rate, and one stored so: each is a
// purse with the rate 1, in memory and in the file, with its balance. A
// purse whose name cannot be read stays too, with its bytes.
TEST_F(TDamagedRowsTest, ANamedPurseWithoutARateIsSavedWithRateOne)
{
    const QByteArray unnamed = Record({Bad, "2", "30", "0"});
    WriteText(Base("purse"),
              Record(Utf8({"рубль", "1", "100", "1"})) + Record(Utf8({"евро", "", "500", "0"})) + unnamed);
    SaveLoadBase().LoadDatabase();
    EXPECT_EQ(FMessages.Lines(),
              QStringList{QStringLiteral("info: ") + T(ModelTexts::PurseBaseTitle) + T(ModelTexts::HoldsDamagedRows) +
                          QStringLiteral("1\n") + T(ModelTexts::DamagedRowsKept)});
    TDataGrid& purses = My().PurseView;
    const int typed = purses.GridRowCount() - 1;  // the empty input row
    GeneralClass().SetPurseCell(QStringLiteral("доллар"), purses, 0, typed);
    GeneralClass().SetPurseCell(QStringLiteral("70"), purses, PurseBalanceField, typed);
    EXPECT_EQ(ReadField(purses.RowOf(typed), PurseRateField), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(double(My().PursesTotal), 100.0 + 2 * 30.0 + 70.0);

    ASSERT_TRUE(SaveLoadBase().SavePurseTable(QStringLiteral("purse")));
    EXPECT_EQ(
        FileRows(Base("purse")),
        (QList<QStringList>{
            {"рубль", "1", "100", "1"}, {"евро", "1", "500", "0"}, {"", "2", "30", "0"}, {"доллар", "1", "70", ""}}));
    EXPECT_TRUE(ReadText(Base("purse")).contains(unnamed));
}

} // namespace
