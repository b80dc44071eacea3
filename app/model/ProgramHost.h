#pragma once
// ProgramHost: every place the running program fills in.
//
// The model and the features ask for what only the running program has
// (its windows, menus, dialogs and the widgets that show the totals)
// through the interfaces below, in one style: an interface's own methods
// are its null object. They do nothing, or the harmless least that is said
// at each, until the program's start-up installs an implementation with
// SetHost; the first call of each method nobody implemented reports "not
// connected" (on stderr in a debug build), so a seam the program forgot
// shows up at once. Host<I>() is the installed implementation or the null
// object, never nullptr.
//
// Seams that work without the program (the message box of lib/ui, file
// dialogs, the shell, the clock) have real defaults where they live and are
// not here.

#include <QString>

class TDataGrid;

// Notes that a seam's null object was called (once per seam and method).
void ReportNotConnected(const char* seam);
// Whether the null object of that seam method has been called (for tests).
bool WasReportedNotConnected(const char* seam);

namespace ProgramHostDetail {
template <class THost>
inline THost* GInstalled = nullptr;
} // namespace ProgramHostDetail

template <class THost>
THost& Host()
{
    static THost none;  // no side effect: the interface's do-nothing methods
    THost* installed = ProgramHostDetail::GInstalled<THost>;
    return installed ? *installed : none;
}

// Installs host (nullptr: the null object again) and returns the previous
// one (nullptr when that was the null object). The caller keeps ownership.
template <class THost>
THost* SetHost(THost* host)
{
    THost* previous = ProgramHostDetail::GInstalled<THost>;
    ProgramHostDetail::GInstalled<THost> = host;
    return previous;
}

// ---------------------------------------------------------------------------
// The widgets that show what the model computed. The widget layer's
// implementation (app/model_ui, InstallModelViewUi) fills them in.

class IModelView {
public:
    virtual ~IModelView() = default;
    // ShowTotals has rebuilt the totals rows of view (totalsView: the view
    // whose totals are shown, the debts for a repayment view): the totals,
    // purse balance and filter totals grids are filled and fitted.
    virtual void TotalsShown(const TDataGrid& view, const TDataGrid& totalsView)
    {
        ReportNotConnected("IModelView::TotalsShown");
    }
    // ShowPurseTotal has summed the purses: the purse total label shows text.
    virtual void PurseTotalShown(const QString& text) { ReportNotConnected("IModelView::PurseTotalShown"); }
    // A purse was named or renamed in the purse grid: the purse list is
    // filled again from the purse table, the base purse selected.
    virtual void PurseNamesChanged() { ReportNotConnected("IModelView::PurseNamesChanged"); }
};
