#pragma once
// CorvelloSession: the program's start-up block, factored so that main()
// and the tests run the same one. A session assumes the library's units
// (TCoreUnits), the Qt application object and the framework's units
// (TUiUnits) exist, as main() makes them; it then
//  1. starts the bookkeeping units in their order (TBookkeepingUnits);
//  2. makes the toolkit's application object and initialises it (the loop
//     then ends only when the log-in form really closes, never with the
//     last window);
//  3. makes the forms in the program's order: the log-in form (so it is the
//     toolkit's main form), the main window, the helper dialog, the filter
//     form, the calculator, the transfer dialog, the information dialog;
//  4. connects what needs every form: the filter presets, the program's seams;
//  5. hands over to the log-in step.
// Run() then drives the loop; tests drive the event queue themselves. The
// destructor ends everything in reverse: seams, forms with the application,
// units.

#include <memory>

class ILogInStep;
class QWidget;
class TBase_Form;
class TCalcForm;
class TFilterForm;
class THestovarForm;
class TProgramSeams;
class TTransferMoneyForm;
class TVCLApplication;
class TVclForm;

// The bookkeeping units, started in order and finished in reverse.
class TBookkeepingUnits {
public:
    TBookkeepingUnits();
    ~TBookkeepingUnits();
    TBookkeepingUnits(const TBookkeepingUnits&) = delete;
    TBookkeepingUnits& operator=(const TBookkeepingUnits&) = delete;
};

class TCorvelloSession {
public:
    explicit TCorvelloSession(ILogInStep& logIn);
    ~TCorvelloSession();
    TCorvelloSession(const TCorvelloSession&) = delete;
    TCorvelloSession& operator=(const TCorvelloSession&) = delete;

    // Step 5: the log-in step takes over (the log-in form, or a log-in).
    void Begin();
    // The loop, until the log-in form closes; the process's exit code.
    int Run();
    // A later copy of the program asked to be shown: the log-in form when it
    // is on show (it stands over the main window), else the main window, is
    // restored from the task bar, raised, activated and alerted. Returns that
    // window; nullptr when neither is on show (nothing to bring forward).
    QWidget* ActivateShownWindow();

    TVCLApplication* App() const { return FApp; }
    // The application's state, for code that cannot name its class (its
    // header and the controls' header name their event types alike).
    bool Initialized() const;
    bool Terminated() const;
    TVclForm* ToolkitMainForm() const;
    ILogInStep& LogIn() const { return FLogIn; }
    TVclForm* LogInForm() const { return FLogInForm; }
    THestovarForm* MainWindow() const { return FMain; }
    TFilterForm* Filter() const { return FFilter; }
    TCalcForm* Calc() const { return FCalc; }
    TTransferMoneyForm* Transfer() const { return FTransfer; }
    TBase_Form* Info() const { return FInfo; }
    TProgramSeams& Seams() const { return *FSeams; }

private:
    std::unique_ptr<TBookkeepingUnits> FUnits;
    ILogInStep& FLogIn;
    TVCLApplication* FApp = nullptr;
    TVclForm* FLogInForm = nullptr;
    THestovarForm* FMain = nullptr;
    TFilterForm* FFilter = nullptr;
    TCalcForm* FCalc = nullptr;
    TTransferMoneyForm* FTransfer = nullptr;
    TBase_Form* FInfo = nullptr;
    std::unique_ptr<TProgramSeams> FSeams;
};
