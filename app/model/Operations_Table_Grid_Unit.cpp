/*
 * Looks up the first row of a memory table whose field in a given column equals a text, and keeps
 * one counted global TOperations_Table_Grid for callers.
 */
#include "Operations_Table_Grid_Unit.h"

#include "OperationsWithNumbers_Unit.h"

#include "kdMemTable.h"
#include "wpExceptions.h"

namespace {

int GUnitStarts = 0;
TOperations_Table_Grid* GOperations_Table_Grid = nullptr;

} // namespace

int32_t FindRowByColumn(const TMemTable* table, int column, const QString& text)
{
    // Null table or blank text gives -1; the blank test needs the OperationsWithNumbers unit
    // started first, or its assert fires.
    if (!table || !OperationsWithNumbers().IsNotBlank(text))
        return -1;
    for (int32_t i = 0; i < table->RowCount(); ++i) {
        // Only this row is skipped on EDataError; the search continues.
        try {
            if (table->GetRow(i)->GetField(column) == text)
                return i;
        } catch (const EDataError&) {
            // A damaged field reads as blank, and a blank text was refused above.
        }
    }
    return -1;
}

int32_t TOperations_Table_Grid::FindRow(const QString& text, const TMemTable* table, uint8_t column) const
{
    return FindRowByColumn(table, column, text);
}

TOperations_Table_Grid& Operations_Table_Grid()
{
    KD_ASSERT(GOperations_Table_Grid != nullptr, "Operations_Table_Grid_Unit is not started");
    return *GOperations_Table_Grid;
}

void Operations_Table_Grid_Unit_Initialize()
{
    if (GUnitStarts++ == 0)
        GOperations_Table_Grid = new TOperations_Table_Grid;
}

// A Finalize without a matching Initialize leaves the count at zero and frees nothing.
void Operations_Table_Grid_Unit_Finalize()
{
    if (GUnitStarts == 0 || --GUnitStarts > 0)
        return;
    delete GOperations_Table_Grid;
    GOperations_Table_Grid = nullptr;
}
