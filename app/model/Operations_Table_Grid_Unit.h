#pragma once
// TOperations_Table_Grid: finding a row of a table by the text of one field.
// A stateless class with one global instance
// (Operations_Table_Grid_Unit_Initialize / _Finalize); start
// OperationsWithNumbers_Unit first, whose blank test it uses.

#include <QString>

#include <cstdint>

class TMemTable;

// The index of the first row whose field at column equals text exactly (case
// counts); -1 when the table is nil or no row matches. A blank text (nothing
// but characters of code 32 or less) matches no row, not even a blank field:
// a blank name names nothing. A field that cannot be read (damaged bytes)
// matches nothing. Every look-up of a row by one field's text goes here.
int32_t FindRowByColumn(const TMemTable* table, int column, const QString& text);

class TOperations_Table_Grid {
public:
    // FindRowByColumn.
    int32_t FindRow(const QString& text, const TMemTable* table, uint8_t column) const;
};

// The global instance (asserts when the unit has not started).
TOperations_Table_Grid& Operations_Table_Grid();

// Counted unit start-up.
void Operations_Table_Grid_Unit_Initialize();
void Operations_Table_Grid_Unit_Finalize();
