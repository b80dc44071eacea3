/*
 * Provides the holder that TStateTest embeds as FUnits, so each test starts the listed units in
 * its constructor and finishes them in its destructor. PrintTo lets gtest print QString values as
 * quoted text.
 */
#pragma once
// Starts the model units a test needs and finishes them in reverse: the model
// test program has the core test main only.

#include "CRCunit.h"
#include "CalculationResultsUnit.h"
#include "GeneralUnit.h"
#include "MenuUnit.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"
#include "ParolUnit.h"
#include "PathBaseUnit.h"
#include "SaveLoadBase.h"
#include "TableSortUnit.h"

#include <QString>

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

class TModelUnits {
public:
    // CRCunit starts first and SaveLoadBase last. The destructor finishes them in the opposite
    // order, so each unit is finished before the units started ahead of it.
    TModelUnits()
    {
        CRCunit_Initialize();
        OperationsWithNumbers_Unit_Initialize();
        Operations_Table_Grid_Unit_Initialize();
        ParolUnit_Initialize();
        PathBaseUnit_Initialize();
        MyTypeUnit_Initialize();
        TableSortUnit_Initialize();
        CalculationResultsUnit_Initialize();
        GeneralUnit_Initialize();
        MenuUnit_Initialize();
        SaveLoadBase_Initialize();
    }
    ~TModelUnits()
    {
        SaveLoadBase_Finalize();
        MenuUnit_Finalize();
        GeneralUnit_Finalize();
        CalculationResultsUnit_Finalize();
        TableSortUnit_Finalize();
        MyTypeUnit_Finalize();
        PathBaseUnit_Finalize();
        ParolUnit_Finalize();
        Operations_Table_Grid_Unit_Finalize();
        OperationsWithNumbers_Unit_Finalize();
        CRCunit_Finalize();
    }
    // Copying is deleted, so the units are finished once for each holder.
    TModelUnits(const TModelUnits&) = delete;
    TModelUnits& operator=(const TModelUnits&) = delete;
};
