#pragma once
// ProgramHost: every place the running program fills in.
//
// The model and the features ask for what only the running program has
// (its windows, menus, dialogs and the widgets that show the totals)
// through the interfaces below, in one style: an interface's own methods
// are its null object. They do nothing, or the harmless least said at each,
// until the program's start-up installs an implementation with SetHost; the
// first call of each method nobody implemented reports "not connected" (on
// stderr in a debug build), so a seam the program forgot shows up at once.
// Host<I>() is the installed implementation or the null object, never
// nullptr. Each method says when it is called and by whom.
//
// Seams that work without the program (the message box of lib/ui, file
// dialogs, the shell, the clock) have real defaults where they live and are
// not here.
//
//   seam                    filled in by                  called by
//   IModelMessages          the message box (model_ui)    every unit that tells the user
//   IModelView              the totals widgets (model_ui) TGeneralClass
//   ISettingsHost           the main window               TSaveLoadBaseClass (settings file)
//   ISaveLoadHooks          the main window               TSaveLoadBaseClass
//   IDatabaseLocationHost   the main window               TPathBase (moving the databases)
//   ISortHost               the main window's menu        TMenuClass
//   IArhiveHost             the main window               TArhiveType (backup and restore)
//   ITableSaver             the table saving              the print and export hand-offs
//   IFilterHost             the main window's menu        TFilterForm
//   IExportHost             the analysis page             TExcelClass
//   ILogInFormHost          the log-in form               TBase_Form
//   IUserFormHost           the main window               TUserForm, THelperForm (the log-in form)

#include <QString>

class QWidget;
class TDataGrid;
class TDataVidGrid;
struct TSettingsValues;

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

// Whether an implementation is installed (a caller that does the work
// itself when nobody else would).
template <class THost>
bool HostInstalled()
{
    return ProgramHostDetail::GInstalled<THost> != nullptr;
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

// An implementation installed for a while (the program's run, a test):
// Install puts it in once, Remove or the end of the installation puts the
// previous one back.
template <class THost>
class THostInstallation {
public:
    THostInstallation() = default;
    explicit THostInstallation(THost* host) { Install(host); }
    ~THostInstallation() { Remove(); }
    THostInstallation(const THostInstallation&) = delete;
    THostInstallation& operator=(const THostInstallation&) = delete;

    void Install(THost* host)
    {
        if (FInstalled)
            return;
        FPrevious = SetHost<THost>(host);
        FInstalled = true;
    }
    void Remove()
    {
        if (!FInstalled)
            return;
        SetHost<THost>(FPrevious);
        FPrevious = nullptr;
        FInstalled = false;
    }

private:
    THost* FPrevious = nullptr;
    bool FInstalled = false;
};

// ---------------------------------------------------------------------------
// The one way bookkeeping code talks to the user: error and information
// boxes, Yes/No confirmations and the system beep (ModelMessages() is
// Host<IModelMessages>()). Not connected, the texts go to stderr and a
// confirmation takes its default answer, so nothing is lost and nothing
// waits; tests install TRecordedMessages (ModelMessages.h).
class IModelMessages {
public:
    virtual ~IModelMessages() = default;
    // A refusal or a failure the user must read (ShowError of the message box).
    virtual void ShowError(const QString& text);
    // A notice (ShowInfo).
    virtual void ShowInfo(const QString& text);
    // A Yes/No question before something that cannot be undone; defaultYes
    // picks the preselected button.
    virtual bool Confirm(const QString& text, bool defaultYes = true);
    // A refused key or action.
    virtual void Beep() {}
};

// ---------------------------------------------------------------------------
// The widgets that show what the model computed (InstallModelViewUi).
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
    // A purse was named, renamed or deleted, the purses were loaded, or the
    // base purse was renamed: the purse list and the base purse box are
    // filled again from the purse table, the base purse selected.
    virtual void PurseNamesChanged() { ReportNotConnected("IModelView::PurseNamesChanged"); }
};

// ---------------------------------------------------------------------------
// The main window's side of the settings file. Not connected, the file
// still carries the filters and the column widths; the window's own values
// keep their defaults.
class ISettingsHost {
public:
    virtual ~ISettingsHost() = default;
    // SaveSettings (and LoadSettings, for the defaults of the reading): the
    // values as the window shows them now.
    virtual void Collect(TSettingsValues& values) { ReportNotConnected("ISettingsHost::Collect"); }
    // LoadSettings has read the file: the window takes the values.
    virtual void Apply(const TSettingsValues& values) { ReportNotConnected("ISettingsHost::Apply"); }
};

// ---------------------------------------------------------------------------
// The main window's side of moving, renaming and clearing rows.
class ISaveLoadHooks {
public:
    virtual ~ISaveLoadHooks() = default;
    // RenameUserInTables renamed the logged-in user: the main window's caption.
    virtual void SetMainCaption(const QString& caption) { ReportNotConnected("ISaveLoadHooks::SetMainCaption"); }
    // The same, for the first part of that caption: the program's title.
    virtual QString ProgramTitle()
    {
        ReportNotConnected("ISaveLoadHooks::ProgramTitle");
        return QString();
    }
    // A load of the current base has found whether its folder could be read
    // (BaseNotRead): the main window's caption says so while it could not.
    virtual void BaseReadStateKnown() { ReportNotConnected("ISaveLoadHooks::BaseReadStateKnown"); }
    // DeleteRowsInPeriod begins: the filter form switches the view's filter off.
    virtual void SwitchFilterOff(TDataGrid& view) { ReportNotConnected("ISaveLoadHooks::SwitchFilterOff"); }
    // DeleteRowsInPeriod on the view on show: the filter choice back to its first item.
    virtual void ResetFilterChoice() { ReportNotConnected("ISaveLoadHooks::ResetFilterChoice"); }
    // DeleteRowsInPeriod, before a debt row goes: the row leaves its repayments.
    virtual void ReleaseDebtRow(TDataGrid& view, int gridRow) { ReportNotConnected("ISaveLoadHooks::ReleaseDebtRow"); }
    // SaveCurrentTable on a repayment view: the repayment records are
    // written (the debts code); false on failure. Not connected: nothing to
    // write, true.
    virtual bool SaveRepaymentTables()
    {
        ReportNotConnected("ISaveLoadHooks::SaveRepaymentTables");
        return true;
    }
    // LoadTable has read the debts: the repayment tables of those debts are
    // read (the debts code). Not connected: the debts have no repayments.
    virtual void LoadRepaymentTables(TDataGrid& debts) { ReportNotConnected("ISaveLoadHooks::LoadRepaymentTables"); }
};

// ---------------------------------------------------------------------------
// The forms a move of the databases acts on. Not connected, nothing is
// shown and the model work is done.
class IDatabaseLocationHost {
public:
    virtual ~IDatabaseLocationHost() = default;
    // Before the move: the in-place editors are hidden.
    virtual void HideEditors() { ReportNotConnected("IDatabaseLocationHost::HideEditors"); }
    // No databases in the chosen folder: the main window disabled, the
    // log-in form shown in its log-in mode.
    virtual void ShowLogInForm() { ReportNotConnected("IDatabaseLocationHost::ShowLogInForm"); }
    // After the switch: the filter choice back to its first item.
    virtual void ResetFilterChoice() { ReportNotConnected("IDatabaseLocationHost::ResetFilterChoice"); }
    // After a switch to databases found in the chosen folder: page 0 with
    // the expenses as the view, the page layout reset.
    virtual void ResetPageLayout() { ReportNotConnected("IDatabaseLocationHost::ResetPageLayout"); }
    // Before a move or a switch writes or opens anything in another data
    // folder: its lock is taken beside the current one. False when another
    // copy of the program holds it.
    virtual bool ReserveDataFolder(const QString& root)
    {
        (void)root;
        ReportNotConnected("IDatabaseLocationHost::ReserveDataFolder");
        return true;
    }
    // taken: the reserved folder is the data folder now and the old one is
    // let go; otherwise the reservation is let go and the old one kept.
    virtual void EndDataFolderReservation(bool taken)
    {
        (void)taken;
        ReportNotConnected("IDatabaseLocationHost::EndDataFolderReservation");
    }
};

// ---------------------------------------------------------------------------
// What a sort asks of the main window's menu and filter.
class ISortHost {
public:
    virtual ~ISortHost() = default;
    // SortTableByColumn begins: the filter form's search marks are cleared.
    virtual void ClearSearchHighlight() { ReportNotConnected("ISortHost::ClearSearchHighlight"); }
    // SortTableByColumn sorted a filtered view: the filtered rows are found again.
    virtual void ReapplyCurrentFilter() { ReportNotConnected("ISortHost::ReapplyCurrentFilter"); }
    // SortTableByColumn is done: the Sort menu checks the column's item and
    // "В обратном порядке" when descending.
    virtual void CheckSortMenu(int column, bool descending) { ReportNotConnected("ISortHost::CheckSortMenu"); }
};

// ---------------------------------------------------------------------------
// The main window's side of backup and restore.
class IArhiveHost {
public:
    virtual ~IArhiveHost() = default;
    // A restore begins: the filters of the current view and of the five
    // operation tables off, the search highlight cleared.
    virtual void ClearFilters() { ReportNotConnected("IArhiveHost::ClearFilters"); }
    // While an archive is checked: the main form disabled under a centred
    // panel with the text; and back.
    virtual void ShowWaitPanel(const QString& text) { ReportNotConnected("IArhiveHost::ShowWaitPanel"); }
    virtual void HideWaitPanel() { ReportNotConnected("IArhiveHost::HideWaitPanel"); }
    // After a restore: the main notebook shows the page.
    virtual void ShowPage(int page) { ReportNotConnected("IArhiveHost::ShowPage"); }
    // A restore or a reload changed the user: the main window's caption,
    // program title + "      Пользователь: " + name.
    virtual void SetUserCaption(const QString& userName) { ReportNotConnected("IArhiveHost::SetUserCaption"); }
    // A base restored as a new one added users: the log-in form in
    // change-user mode (Tag 2).
    virtual void ShowChangeUserForm() { ReportNotConnected("IArhiveHost::ShowChangeUserForm"); }
    // The tables were loaded anew: grids, purse list, bases grid, the page's
    // button panel, totals and the analysis mode follow.
    virtual void TablesReloaded(int page) { ReportNotConnected("IArhiveHost::TablesReloaded"); }
    // A restore as a new base: the base's name is asked (TArhiveNameForm
    // over the main form); true with the name on OK. Not connected: false,
    // as a cancelled dialog.
    virtual bool AskNewBaseName(QString& name)
    {
        ReportNotConnected("IArhiveHost::AskNewBaseName");
        return false;
    }
    // A restore made a base folder, or swapped one in at a base's name: fd
    // holds it locked since it was made, and the data-folder lock keeps it
    // from now on (one writer for the folder the name stands for now).
    // Takes fd over. Not connected: fd is closed.
    virtual void HoldRestoredBase(int fd);
};

// ---------------------------------------------------------------------------
// Saves the shown table to its file before a hand-off names or copies it.
class ITableSaver {
public:
    virtual ~ITableSaver() = default;
    // The print or export hand-off is about to name path, the file of the
    // view's table. False when the file could not be written: nothing is
    // then handed over. Not connected: the view's rows straight to the file
    // (false for a view without a table).
    virtual bool SaveShownTable(TDataGrid& view, const QString& path);
};

// ---------------------------------------------------------------------------
// What the filter form needs of the main window.
class IFilterHost {
public:
    virtual ~IFilterHost() = default;
    // A filter was chosen or dropped: item index (0 "Нет" ... 6) of the
    // Filter submenu is checked or unchecked.
    virtual void CheckFilterMenuItem(int index, bool checked)
    {
        ReportNotConnected("IFilterHost::CheckFilterMenuItem");
    }
    // A preset filter was chosen or dropped: the page caption label shows text.
    virtual void ShowPageCaption(const QString& text) { ReportNotConnected("IFilterHost::ShowPageCaption"); }
    // The captions that text is made of: the page's, and the table's own
    // (income plans have theirs).
    virtual QString PageCaption()
    {
        ReportNotConnected("IFilterHost::PageCaption");
        return QString();
    }
    virtual QString TableCaption()
    {
        ReportNotConnected("IFilterHost::TableCaption");
        return QString();
    }
};

// ---------------------------------------------------------------------------
// What the export of the analysis grid needs of the analysis page.
class IExportHost {
public:
    virtual ~IExportHost() = default;
    // The export job of the analysis page is written: true when its
    // "Формат диаграммы" choice is "Процентный". Not connected: the first choice.
    virtual bool PercentFormat()
    {
        ReportNotConnected("IExportHost::PercentFormat");
        return false;
    }
};

// ---------------------------------------------------------------------------
// The information dialog shown at the first start hands over to the log-in form.
class ILogInFormHost {
public:
    virtual ~ILogInFormHost() = default;
    // The first-start information dialog (Tag 0) closed: the log-in form is shown.
    virtual void ShowLogInForm() { ReportNotConnected("ILogInFormHost::ShowLogInForm"); }
};

// ---------------------------------------------------------------------------
// What the log-in form and the name-and-password dialog need of the main
// window. Not connected, nothing of the main window happens.
class IUserFormHost {
public:
    virtual ~IUserFormHost() = default;
    // The main window, for centring and for the width of the user-bases
    // window; nullptr while there is none.
    virtual QWidget* MainWindow()
    {
        ReportNotConnected("IUserFormHost::MainWindow");
        return nullptr;
    }
    // The program title: the first part of the main window's caption.
    virtual QString ProgramTitle()
    {
        ReportNotConnected("IUserFormHost::ProgramTitle");
        return QString();
    }
    // The main window's caption: title + "      Пользователь: " + user.
    virtual void SetMainCaption(const QString& caption) { ReportNotConnected("IUserFormHost::SetMainCaption"); }
    // Modes 1 and 2 end with the main window enabled again (a refused OK of
    // mode 1 keeps the window open and the main window disabled).
    virtual void EnableMainWindow(bool enabled) { ReportNotConnected("IUserFormHost::EnableMainWindow"); }
    // Mode 0 accepted a user and the base folder exists: enable and show the
    // main window. Its first activation loads the user's base.
    virtual void ShowMainWindow() { ReportNotConnected("IUserFormHost::ShowMainWindow"); }
    // Mode 2: the new user's base has been loaded into the program state
    // (kinds, purses, transfers, the five tables, users, settings); the
    // expenses are the current view. The main window fills its kind grids
    // and the purse list, makes the table of the page on show the current
    // view, clicks the page's button panel and shows its totals.
    virtual void UserSwitched() { ReportNotConnected("IUserFormHost::UserSwitched"); }
    // Mode 2 ended with a switch or a refusal (not when the base folder
    // could not be made): the commands of the page, the filter choice back to
    // its first item, the totals of the current view.
    virtual void SwitchUserEnded() { ReportNotConnected("IUserFormHost::SwitchUserEnded"); }
    // The dialog added an expense kind: true when the main window spread the
    // kind grid's columns over its width. Not connected: false, and the
    // dialog gives every column the same width itself.
    virtual bool FitKindGridColumns(TDataVidGrid& kinds)
    {
        ReportNotConnected("IUserFormHost::FitKindGridColumns");
        return false;
    }
};
