#pragma once
// ProgramSeams: the running program's side of every place the units below
// the main window leave to the program. One object implements them all and
// installs them for its lifetime (the start-up makes it once the forms
// exist, and it goes before they do), so a unit never meets a seam that is
// still its silent default while the program runs.
//
// Installed here, with the unit that calls each:
//  - ISettingsHost (SaveLoadBase: SaveSettings / LoadSettings): the window's
//    geometry, the analysis choices, the default-purse option, the page
//    heights, the lower panel, the grid width the stored column widths must
//    fit;
//  - ISaveLoadHooks (SaveLoadBase, SaveLoadUserRows): the caption, the purse
//    box, the filter, and the debts' repayment tables, loaded with the debts
//    and written right after them;
//  - IDatabaseLocationHost (PathBase: the database location): editors,
//    log-in form, filter choice, page reset;
//  - IArhiveHost (ArhiveType: backup and restore): filters, wait panel,
//    pages, caption, log-in form, reloaded tables;
//  - ITableSaver (the print and export hand-offs): the shown table through
//    the one save path;
//  - IPurseRenameHook (PurseClass): a renamed purse renamed in every table;
//  - TFilterHooks (TFilterForm): the Filter submenu's checks, the page caption;
//  - TSortHooks (TMenuClass): search marks, the filter again, the Sort menu;
//  - TBase_Form's log-in hook: the first-start dialog never brings the
//    log-in form back over a loaded window;
//  - the percent choice of the export (TExcelClass);
//  - the bookkeeping messages in the program's message box.
// The repayment caption label is installed by the main window itself
// (SetRepaymentCaptionLabel), the new-base-name dialog is the asker's own
// default (TArhiveNameForm over the main window).

#include "ArhiveUnit.h"
#include "DatabaseLocation.h"
#include "HandOffFiles.h"
#include "PurseUnit.h"
#include "SaveLoadBase.h"

#include <QPointer>
#include <QString>

class ILogInStep;
class QFrame;

// The analysis page's choices as the settings file keeps them: the two
// dates and the texts of the three choice boxes. Read values that are no
// item of their box fall back to the first item.
struct TAnalysisChoices {
    QString DataS;
    QString DataDo;
    QString Vid;
    QString Format;
    QString VidChart;
    bool Percent() const;
};

class TProgramSeams : public ISettingsHost,
                      public ISaveLoadHooks,
                      public IDatabaseLocationHost,
                      public IArhiveHost,
                      public ITableSaver,
                      public IPurseRenameHook {
public:
    explicit TProgramSeams(ILogInStep* logIn);
    ~TProgramSeams() override;
    TProgramSeams(const TProgramSeams&) = delete;
    TProgramSeams& operator=(const TProgramSeams&) = delete;

    TAnalysisChoices& Analysis() { return FAnalysis; }
    bool PurseDefault() const { return FPurseDefault; }

    // -- ISettingsHost ----------------------------------------------------------------
    void Collect(TSettingsValues& values) override;
    void Apply(const TSettingsValues& values) override;

    // -- ISaveLoadHooks ---------------------------------------------------------------
    void SetMainCaption(const QString& caption) override;
    QString ProgramTitle() override;
    void SelectPurse(const QString& name) override;
    void SwitchFilterOff(TDataGrid& view) override;
    // (also IDatabaseLocationHost's)
    void ResetFilterChoice() override;
    void ReleaseDebtRow(TDataGrid& view, int gridRow) override;
    bool SaveRepaymentTables() override;
    void LoadRepaymentTables(TDataGrid& debts) override;

    // -- IDatabaseLocationHost --------------------------------------------------------
    void HideEditors() override;
    void ShowLogInForm() override;
    void ResetPageLayout() override;

    // -- IArhiveHost --------------------------------------------------------------------
    void ClearFilters() override;
    void ShowWaitPanel(const QString& text) override;
    void HideWaitPanel() override;
    void ShowPage(int page) override;
    void SetUserCaption(const QString& userName) override;
    void ShowChangeUserForm() override;
    void HideLoginForm() override;
    void TablesReloaded(int page) override;

    // -- ITableSaver ----------------------------------------------------------------------
    bool SaveShownTable(TDataGrid& view, const QString& path) override;

    // -- IPurseRenameHook -----------------------------------------------------------------
    bool RenamePurse(const QString& oldName, const QString& newName) override;

private:
    void InstallFilterAndSortHooks();

    ILogInStep* FLogIn;
    TAnalysisChoices FAnalysis;
    bool FPurseDefault = true;
    QPointer<QFrame> FWaitPanel;
    ISettingsHost* FPreviousSettings;
    ISaveLoadHooks* FPreviousHooks;
    IDatabaseLocationHost* FPreviousLocation;
    IArhiveHost* FPreviousArhive;
    ITableSaver* FPreviousSaver;
    IPurseRenameHook* FPreviousRename;
};
