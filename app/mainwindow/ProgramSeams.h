#pragma once
// ProgramSeams: the running program's side of every seam of ProgramHost.h.
// Each interface has one implementation here; TProgramSeams owns them all
// and installs each with SetHost for its lifetime (the session makes it
// once the forms exist, and it goes before they do, putting back what was
// installed before), so a unit never meets a seam that is still its null
// object while the program runs.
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
//    pages, caption, log-in form, reloaded tables, the new base's name;
//  - ITableSaver (the print and export hand-offs): the shown table through
//    the one save path;
//  - IFilterHost (TFilterForm): the Filter submenu's checks, the page caption;
//  - ISortHost (TMenuClass): search marks, the filter again, the Sort menu;
//  - ILogInFormHost (TBase_Form): the first-start dialog never brings the
//    log-in form back over a loaded window;
//  - IExportHost (TExcelClass): the percent choice of the analysis page;
//  - IUserFormHost (TUserForm, THelperForm): the main window's caption,
//    showing and enabling it after a log-in, the page refreshed after a
//    change of user (no second load), the kind columns fitted;
//  - IModelMessages and IModelView: the message box and the totals widgets
//    of model_ui.
// The repayment caption label is installed by the main window itself
// (SetRepaymentCaptionLabel).

#include "ProgramHost.h"
#include "SaveLoadBase.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class ILogInStep;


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

class TSettingsSeam : public ISettingsHost {
public:
    TSettingsSeam();
    void Collect(TSettingsValues& values) override;
    void Apply(const TSettingsValues& values) override;

    TAnalysisChoices Analysis;
    bool PurseDefault = true;
};

class TSaveLoadSeam : public ISaveLoadHooks {
public:
    void SetMainCaption(const QString& caption) override;
    QString ProgramTitle() override;
    void BaseReadStateKnown() override;
    void SwitchFilterOff(TDataGrid& view) override;
    void ResetFilterChoice() override;
    void ReleaseDebtRow(TDataGrid& view, int gridRow) override;
    bool SaveRepaymentTables() override;
    void LoadRepaymentTables(TDataGrid& debts) override;
};

class TDatabaseLocationSeam : public IDatabaseLocationHost {
public:
    explicit TDatabaseLocationSeam(ILogInStep* logIn) : FLogIn(logIn) {}
    void HideEditors() override;
    void ShowLogInForm() override;
    void ResetFilterChoice() override;
    void ResetPageLayout() override;
    bool ReserveDataFolder(const QString& root) override;
    void EndDataFolderReservation(bool taken) override;

private:
    ILogInStep* FLogIn;
};

class TArhiveSeam : public IArhiveHost {
public:
    explicit TArhiveSeam(ILogInStep* logIn) : FLogIn(logIn) {}
    ~TArhiveSeam() override;
    void ClearFilters() override;
    void ShowWaitPanel(const QString& text) override;
    void HideWaitPanel() override;
    void ShowPage(int page) override;
    void SetUserCaption(const QString& userName) override;
    void ShowChangeUserForm() override;
    void TablesReloaded(int page) override;
    bool AskNewBaseName(QString& name) override;
    void HoldRestoredBase(int fd) override;

private:
    ILogInStep* FLogIn;
    QPointer<QFrame> FWaitPanel;
};

class TTableSaverSeam : public ITableSaver {
public:
    bool SaveShownTable(TDataGrid& view, const QString& path) override;
};

class TFilterSeam : public IFilterHost {
public:
    void CheckFilterMenuItem(int index, bool checked) override;
    void ShowPageCaption(const QString& text) override;
    QString PageCaption() override;
    QString TableCaption() override;
};

class TSortSeam : public ISortHost {
public:
    void ClearSearchHighlight() override;
    void ReapplyCurrentFilter() override;
    void CheckSortMenu(int column, bool descending) override;
};

class TLogInFormSeam : public ILogInFormHost {
public:
    void ShowLogInForm() override;
};

class TExportSeam : public IExportHost {
public:
    explicit TExportSeam(const TSettingsSeam& settings) : FSettings(settings) {}
    bool PercentFormat() override;

private:
    const TSettingsSeam& FSettings;
};

class TUserFormSeam : public IUserFormHost {
public:
    QWidget* MainWindow() override;
    QString ProgramTitle() override;
    void SetMainCaption(const QString& caption) override;
    void EnableMainWindow(bool enabled) override;
    void ShowMainWindow() override;
    void UserSwitched() override;
    void SwitchUserEnded() override;
    bool FitKindGridColumns(TDataVidGrid& kinds) override;
};

class TProgramSeams {
public:
    explicit TProgramSeams(ILogInStep* logIn);
    ~TProgramSeams();
    TProgramSeams(const TProgramSeams&) = delete;
    TProgramSeams& operator=(const TProgramSeams&) = delete;

    TAnalysisChoices& Analysis() { return FSettings.Analysis; }
    bool PurseDefault() const { return FSettings.PurseDefault; }

private:
    // Installs one implementation and puts back the previous one at the end.
    template <class THost>
    void Install(THost* host)
    {
        THost* previous = SetHost<THost>(host);
        FUninstall.push_back([previous] { SetHost<THost>(previous); });
    }

    TSettingsSeam FSettings;
    TSaveLoadSeam FSaveLoad;
    TDatabaseLocationSeam FLocation;
    TArhiveSeam FArhive;
    TTableSaverSeam FSaver;
    TFilterSeam FFilter;
    TSortSeam FSort;
    TLogInFormSeam FLogInForm;
    TExportSeam FExport;
    TUserFormSeam FUserForm;
    std::vector<std::function<void()>> FUninstall;
};
