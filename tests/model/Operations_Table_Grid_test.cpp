#include "Operations_Table_Grid_Unit.h"

#include "ModelTestUnits.h"

#include "kdMemTable.h"
#include "kdUTF8.h"

#include <gtest/gtest.h>

namespace {

class FindRowTest : public ::testing::Test {
protected:
    // Rows given as fields; a row of fewer fields simply lacks the column.
    static RefPtr<TMemTable> Table(const QList<QStringList>& rows)
    {
        RefPtr<TMemTable> table = MakeRef<TMemTable>();
        for (const QStringList& fields : rows) {
            TTableRow* row = table->AddRow();
            row->SetFieldCount(int32_t(fields.size()));
            for (qsizetype i = 0; i < fields.size(); ++i)
                row->SetField(int32_t(i), fields[i]);
        }
        return table;
    }

    TModelUnits FUnits;
};

} // namespace

TEST_F(FindRowTest, FirstExactMatchInTheColumn)
{
    const RefPtr<TMemTable> table = Table({
        {"01.02.2024", "Еда", ""},
        {"02.02.2024", "еда", "x"},
        {"03.02.2024", "Еда ", "x"},
        {"04.02.2024"},              // too short for column 1
        {"05.02.2024", "Еда", "y"},
    });
    const TOperations_Table_Grid& grid = Operations_Table_Grid();
    EXPECT_EQ(grid.FindRow("Еда", table.get(), 1), 0);
    EXPECT_EQ(grid.FindRow("еда", table.get(), 1), 1);   // case counts
    EXPECT_EQ(grid.FindRow("Еда ", table.get(), 1), 2);  // blanks count
    EXPECT_EQ(grid.FindRow("y", table.get(), 2), 4);
    EXPECT_EQ(grid.FindRow("Транспорт", table.get(), 1), -1);
    EXPECT_EQ(grid.FindRow("Еда", table.get(), 7), -1);
    // A blank text finds nothing, although row 0 holds a blank field.
    EXPECT_EQ(grid.FindRow("", table.get(), 2), -1);
    EXPECT_EQ(grid.FindRow(" \t", table.get(), 2), -1);
    EXPECT_EQ(grid.FindRow("Еда", nullptr, 1), -1);
}

TEST_F(FindRowTest, DamagedFieldsMatchNothing)
{
    // Row 0: one field of a byte that is no UTF-8; row 1: a record claiming
    // five fields in three bytes; row 2: "ok" "x".
    const QByteArray file = QByteArray::fromHex("03" "01" "01ff"
                                                "03" "05" "0161"
                                                "06" "02" "026f6b" "0178");
    RefPtr<TMemoryStream> stream = MakeRef<TMemoryStream>();
    stream->WriteBytes(file);
    stream->SetPosition(0);
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    table->LoadFromStream(*stream);
    ASSERT_EQ(table->RowCount(), 3);
    ASSERT_THROW(table->GetRow(0)->GetField(0), EDataError);
    ASSERT_THROW(table->GetRow(1)->GetField(1), EDataError);
    EXPECT_EQ(Operations_Table_Grid().FindRow("ok", table.get(), 0), 2);
    EXPECT_EQ(Operations_Table_Grid().FindRow("x", table.get(), 1), 2);
}
