/*
 * Starts the program's bookkeeping units and builds its forms, in a fixed order shared by main()
 * and the tests. TBookkeepingUnits runs each unit's start function in table order and the finish
 * functions in reverse. A session owns those units, the toolkit application and pointers to the
 * forms it made. It is torn down in the opposite order to its construction: seams first, then the
 * forms through the application, then the units.
 */
#include "CorvelloSession.h"

#include "AnalisPanel.h"
#include "ArhiveUnit.h"
#include "Basa_Unit.h"
#include "ButtonUnit.h"
#include "CRCunit.h"
#include "CalcUnit.h"
#include "CalculationResultsUnit.h"
#include "Coding.h"
#include "Dantrel.h"
#include "DolgUnit.h"
#include "ExcelUnit.h"
#include "FilterFormUnit.h"
#include "FilterUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "ItogiUnit.h"
#include "LabelUnit.h"
#include "LogInLink.h"
#include "MainBtnPanelUnit.h"
#include "MenuUnit.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"
#include "ParolUnit.h"
#include "PathBaseUnit.h"
#include "PrintUnit.h"
#include "ProgramSeams.h"
#include "PurseUnit.h"
#include "SaveLoadBase.h"
#include "TableSortUnit.h"
#include "TransferMoneyUnit.h"

#include "kdApplication.h"
#include "vclApplication.h"

#include <QApplication>
#include <QWidget>

#include <iterator>

// The kind grids' units; their headers bring the toolkit's event types, which
// clash with the application's here.
void BaseGridUnit_Initialize();
void BaseGridUnit_Finalize();
void KindPickerUnit_Initialize();
void KindPickerUnit_Finalize();
void RashodGridUnit_Initialize();
void RashodGridUnit_Finalize();

namespace {

// One unit's start and finish functions, called with no arguments.
struct TUnitEntry {
    void (*Initialize)();
    void (*Finalize)();
};

// In start-up order: each unit after the ones it uses.
const TUnitEntry GBookkeepingUnits[] = {
    {&CRCunit_Initialize, &CRCunit_Finalize},
    {&OperationsWithNumbers_Unit_Initialize, &OperationsWithNumbers_Unit_Finalize},
    {&Operations_Table_Grid_Unit_Initialize, &Operations_Table_Grid_Unit_Finalize},
    {&ParolUnit_Initialize, &ParolUnit_Finalize},
    {&PathBaseUnit_Initialize, &PathBaseUnit_Finalize},
    {&MyTypeUnit_Initialize, &MyTypeUnit_Finalize},
    {&MyTypeUi_Initialize, &MyTypeUi_Finalize},
    {&TableSortUnit_Initialize, &TableSortUnit_Finalize},
    {&CalculationResultsUnit_Initialize, &CalculationResultsUnit_Finalize},
    {&GeneralUnit_Initialize, &GeneralUnit_Finalize},
    {&GeneralUnitUi_Initialize, &GeneralUnitUi_Finalize},
    {&MenuUnit_Initialize, &MenuUnit_Finalize},
    {&FilterUnit_Initialize, &FilterUnit_Finalize},
    {&SaveLoadBase_Initialize, &SaveLoadBase_Finalize},
    {&PurseUnit_Initialize, &PurseUnit_Finalize},
    {&DolgUnit_Initialize, &DolgUnit_Finalize},
    {&ItogiUnit_Initialize, &ItogiUnit_Finalize},
    {&AnalisPanel_Initialize, &AnalisPanel_Finalize},
    {&ArhiveUnit_Initialize, &ArhiveUnit_Finalize},
    {&PrintUnit_Initialize, &PrintUnit_Finalize},
    {&ExcelUnit_Initialize, &ExcelUnit_Finalize},
    {&BaseGridUnit_Initialize, &BaseGridUnit_Finalize},
    {&KindPickerUnit_Initialize, &KindPickerUnit_Finalize},
    {&MainBtnPanelUnit_Initialize, &MainBtnPanelUnit_Finalize},
    {&Coding_Initialize, &Coding_Finalize},
    {&LabelUnit_Initialize, &LabelUnit_Finalize},
    {&RashodGridUnit_Initialize, &RashodGridUnit_Finalize},
    {&ButtonUnit_Initialize, &ButtonUnit_Finalize},
};

} // namespace

TBookkeepingUnits::TBookkeepingUnits()
{
    // Units are started in table order, so a unit's dependencies are running before its own start
    // function.
    for (const TUnitEntry& u : GBookkeepingUnits)
        u.Initialize();
}

TBookkeepingUnits::~TBookkeepingUnits()
{
    // Finished from the last entry back, so no unit is finished while a later unit that uses it
    // still runs.
    for (auto it = std::rbegin(GBookkeepingUnits); it != std::rend(GBookkeepingUnits); ++it)
        it->Finalize();
}

// FUnits is declared first, so the units are running before any form is made.
TCorvelloSession::TCorvelloSession(ILogInStep& logIn) : FUnits(std::make_unique<TBookkeepingUnits>()), FLogIn(logIn)
{
    // 2-4. The application, initialised once; the program ends when its
    // main form (the log-in form) closes.
    FApp = CreateVCLApplication(false, true);
    FApp->Initialize();
    // 5. The forms in the program's order.
    FLogInForm = FLogIn.CreateLogInForm(*FApp);
    FApp->CreateForm(FMain, &FLogIn);
    FLogIn.CreateHelperForm(*FApp);
    FApp->CreateForm(FFilter);
    // Registered here so that FilterForm() can find the form from the handlers wired elsewhere.
    SetFilterForm(FFilter);
    FApp->CreateForm(FCalc);
    FApp->CreateForm(FTransfer);
    FApp->CreateForm(FInfo, FMain);
    MyTypeUi().TransferForm = FTransfer;
    MyTypeUi().InfoForm = FInfo;
    // The presets and the search edit reach the filter form, which exists now.
    FFilter->AttachPresetEvents();
    // Made last, after every form exists.
    FSeams = std::make_unique<TProgramSeams>(&FLogIn);
}

TCorvelloSession::~TCorvelloSession()
{
    FSeams.reset();
    // Unregistered before the forms are freed, so that FilterForm() cannot hand out a form that is
    // being destroyed.
    SetFilterForm(nullptr);
    // Skips Finalize if the application has already finalized.
    if (FApp && !FApp->Finalized())
        FApp->Finalize();
    // The application frees the forms it made, the last made first.
    FreeApplication();
    // Cleared so that Initialized, Terminated and ToolkitMainForm answer false or nullptr from
    // here on.
    FApp = nullptr;
    // Units are finished last, after every form that used them is gone.
    FUnits.reset();
}

bool TCorvelloSession::Initialized() const
{
    return FApp && FApp->Initialized();
}

bool TCorvelloSession::Terminated() const
{
    return FApp && FApp->Terminated();
}

TVclForm* TCorvelloSession::ToolkitMainForm() const
{
    return FApp ? FApp->MainForm() : nullptr;
}

void TCorvelloSession::Begin()
{
    FLogIn.Begin();
}

int TCorvelloSession::Run()
{
    // Blocks until the loop ends.
    FApp->Run();
    return ExitCode();
}

QWidget* TCorvelloSession::ActivateShownWindow()
{
    QWidget* window = nullptr;
    // The log-in form wins when both forms are visible.
    if (FLogInForm && FLogInForm->isVisible())
        window = FLogInForm;
    else if (FMain && FMain->isVisible())
        window = FMain;
    if (!window)
        return nullptr;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    QApplication::alert(window);
    return window;
}
