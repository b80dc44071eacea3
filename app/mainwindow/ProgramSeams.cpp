#include "ProgramSeams.h"

#include "AmountText.h"
#include "AnalisPanel.h"
#include "BaseGridUnit.h"
#include "ArhiveNameForm.h"
#include "Basa_Unit.h"
#include "Dantrel.h"
#include "DolgUnit.h"
#include "ExcelUnit.h"
#include "FilterFormUnit.h"
#include "FilterUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "LogInLink.h"
#include "MainBtnPanelUnit.h"
#include "MainMenuUnit.h"
#include "MainWindowTexts.h"
#include "MenuUnit.h"
#include "ModelMessagesUi.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "PurseUnit.h"

#include "LabelW.h"
#include "kdTextLiteral.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include <algorithm>

#include <unistd.h>

namespace {

// The item of a choice box a read text selects: itself when it is one of
// the items, else the first.
QString ChoiceOrFirst(const QString& text, std::span<const char16_t* const> items)
{
    for (const char16_t* item : items)
        if (text == T(item))
            return text;
    return T(items[0]);
}

THestovarForm* Form()
{
    return HestovarForm();
}

// The table grid of a page's view and its kind grid, by settings page
// (expenses, incomes, expense plans, income plans).
struct TPageGrids {
    TDrawGrid* Table;
    TDrawGrid* Kinds;
};

TPageGrids GridsOfSettingsPage(THestovarForm& f, int p)
{
    switch (p) {
    case 0: return {f.RashodGrid, f.VidRashodGrid};
    case 1: return {f.DohodGrid, f.VidDohodGrid};
    case 2: return {f.PlanGrid, f.VidPlanGrid};
    default: return {f.PlanDohodGrid, f.VidPlanDohodGrid};
    }
}

// A stored edge of the window along one axis of the screen's area
// [first, end): kept as stored while the window is off the area by no more
// than a border's width on either side (a window pushed against an edge, a
// frame drawn past it), so a start and a close that touch nothing write it
// back as it was; a place further off (another screen's) is pulled in.
int StoredEdgeOnTheScreen(int edge, int size, int first, int end)
{
    constexpr int border = 8;
    if (edge >= first - border && edge + size <= end + border)
        return edge;
    return std::clamp(edge, first, std::max(first, end - size));
}

// The filter choice of the lower panel back to its first item, quietly.
void ResetFilterBox()
{
    if (TRadioGroup* group = MyTypeUi().FilterCheckListBox) {
        TRadioGroupMute mute(group);
        group->SetItemIndex(0);
    }
}

} // namespace

bool TAnalysisChoices::Percent() const
{
    return Format == T(ModelTexts::AnalisFormatItems[1]);
}

TSettingsSeam::TSettingsSeam()
{
    const double today = TodayDate();
    Analysis.DataS = DateText(today - 30);
    Analysis.DataDo = DateText(today);
    Analysis.Vid = T(ModelTexts::AnalisModeItems[0]);
    Analysis.Format = T(ModelTexts::AnalisFormatItems[0]);
    Analysis.VidChart = T(ModelTexts::AnalisChartKindItems[0]);
}

TProgramSeams::TProgramSeams(ILogInStep* logIn)
    : FLocation(logIn), FArhive(logIn), FExport(FSettings)
{
    Install<ISettingsHost>(&FSettings);
    Install<ISaveLoadHooks>(&FSaveLoad);
    Install<IDatabaseLocationHost>(&FLocation);
    Install<IArhiveHost>(&FArhive);
    Install<ITableSaver>(&FSaver);
    Install<IFilterHost>(&FFilter);
    Install<ISortHost>(&FSort);
    Install<ILogInFormHost>(&FLogInForm);
    Install<IExportHost>(&FExport);
    Install<IUserFormHost>(&FUserForm);
    InstallModelMessagesUi();
    InstallModelViewUi();
}

TProgramSeams::~TProgramSeams()
{
    RemoveModelViewUi();
    RemoveModelMessagesUi();
    for (auto it = FUninstall.rbegin(); it != FUninstall.rend(); ++it)
        (*it)();
}

// ---------------------------------------------------------------------------
// Filter and sort

void TFilterSeam::CheckFilterMenuItem(int index, bool checked)
{
    QMenu* menu = MainMenu() ? MainMenu()->FilterMenu() : nullptr;
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    if (index >= 0 && index < actions.size()) {
        actions[index]->setCheckable(true);
        actions[index]->setChecked(checked);
    }
}

void TFilterSeam::ShowPageCaption(const QString& text)
{
    if (THestovarForm* f = Form(); f && f->NameGridLabel)
        GeneralUi().SetLabelCaption(f->NameGridLabel, text);
}

QString TFilterSeam::PageCaption()
{
    const QStackedWidget* book = MyTypeUi().MainNotebook;
    return PageTitles().value(book ? book->currentIndex() : 0);
}

// The income plans are captioned by their own tab.
QString TFilterSeam::TableCaption()
{
    const TMyType& my = MyType();
    if (my.CurrentView() == &my.PlanDohodView)
        return T(MainWindowTexts::PlanTabs[1]);
    return PageCaption();
}

void TSortSeam::ClearSearchHighlight()
{
    if (TFilterForm* f = FilterForm())
        f->ClearSearchHighlight();
}

void TSortSeam::ReapplyCurrentFilter()
{
    if (TFilterForm* f = FilterForm())
        f->ReapplyCurrentFilter();
}

void TSortSeam::CheckSortMenu(int column, bool descending)
{
    THestovarForm* f = Form();
    QMenu* menu = f ? f->TopMenus[3] : nullptr;
    if (!menu)
        return;
    const QString reverse = T(MainWindowTexts::SortReverse);
    int item = 0;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (a->text() == reverse) {
            a->setCheckable(true);
            a->setChecked(descending);
        } else if (a->isCheckable()) {
            a->setChecked(item == column);
            ++item;
        }
    }
}

// ---------------------------------------------------------------------------
// The first-start dialog and the export

void TLogInFormSeam::ShowLogInForm()
{
    // Only before a log-in: over a loaded window the log-in form would
    // offer a second log-in into the same session.
    if (MyType().UserName.isEmpty() && MyTypeUi().UserForm)
        MyTypeUi().UserForm->show();
}

bool TExportSeam::PercentFormat()
{
    return FSettings.Analysis.Percent();
}

// ---------------------------------------------------------------------------
// Settings

void TSettingsSeam::Collect(TSettingsValues& v)
{
    // What the analysis page shows wins over what was loaded.
    if (AnalisClassStarted() && AnalisClass().TopPanel()) {
        TSettingsValues shown;
        AnalisClass().CollectSettings(shown);
        Analysis.DataS = shown.DataS;
        Analysis.DataDo = shown.DataDo;
        Analysis.Vid = shown.Vid;
        Analysis.Format = shown.Format;
        Analysis.VidChart = shown.VidChart;
    }
    v.DataS = Analysis.DataS;
    v.DataDo = Analysis.DataDo;
    v.Vid = Analysis.Vid;
    v.Format = Analysis.Format;
    v.VidChart = Analysis.VidChart;
    if (MyTypeUi().PurseCheckBox)
        PurseDefault = MyTypeUi().PurseCheckBox->isChecked();
    v.PurseDefault = PurseDefault;
    THestovarForm* f = Form();
    if (!f)
        return;
    v.Maximized = f->isMaximized();
    // The normal place is the one kept, not one the window manager's frame
    // has shifted since; a maximised window's is what it shows.
    const QRect frame = v.Maximized ? f->frameGeometry() : f->NormalFrameGeometry();
    v.Width = frame.width();
    v.Height = frame.height();
    v.Left = frame.x();
    v.Top = frame.y();
    if (const QScreen* screen = f->screen()) {
        v.ScreenWidth = screen->availableGeometry().width();
        v.ScreenHeight = screen->availableGeometry().height();
    }
    // The pages' heights and the grids' widths as the user left them, not
    // as a window not yet at its size, or shrunk, shows them.
    const auto& places = MyTypeUi().KindGridPlaces;
    for (int p = 0; p < 4; ++p) {
        const TPageGrids g = GridsOfSettingsPage(*f, p);
        v.Pages[p] = {g.Table->height(), g.Kinds->height(), g.Kinds->y()};
        if (const auto kept = places.find(g.Kinds); kept != places.end())
            v.Pages[p] = {kept->second.Top - f->NameVidGridPanel->height() - g.Table->y(), kept->second.Height,
                          kept->second.Top};
    }
    // The lower panel as kept, where the table pages put it: not moved up
    // in a squeezed window nor hidden by the page shown at the close.
    v.LowerPanelHeight = MyTypeUi().LowerPanelHeight > 0 ? MyTypeUi().LowerPanelHeight : f->Panel1->height();
    // In the client the kept size gives with the frame of now: a frame that
    // came too late to be followed leaves the client a few pixels off.
    const QMargins m = f->FrameMargins();
    const int clientHeight = v.Maximized ? f->height() : frame.height() - m.top() - m.bottom();
    v.LowerPanelTop = clientHeight - (f->height() - f->Panel1->parentWidget()->height()) - v.LowerPanelHeight;
    v.NotebookClientHeight = f->MainNotebook->height();
    v.GridWidth = f->width() - f->MainBtnPanel->width();
    TMyType& my = MyType();
    const TDataGrid* views[5] = {&my.RashodView, &my.DohodView, &my.DolgView, &my.PlanView, &my.PlanDohodView};
    for (int i = 0; i < 5; ++i)
        v.ColumnWidths[i] = GeneralUi().WidthsToStore(*views[i], v.WidthsFor[i]);
}

void TSettingsSeam::Apply(const TSettingsValues& v)
{
    TMyType& my = MyType();
    if (!v.DataS.isEmpty())
        Analysis.DataS = v.DataS;
    if (!v.DataDo.isEmpty())
        Analysis.DataDo = v.DataDo;
    Analysis.Vid = ChoiceOrFirst(v.Vid, ModelTexts::AnalisModeItems);
    Analysis.Format = ChoiceOrFirst(v.Format, ModelTexts::AnalisFormatItems);
    Analysis.VidChart = ChoiceOrFirst(v.VidChart, ModelTexts::AnalisChartKindItems);
    if (AnalisClassStarted()) {
        TSettingsValues shown = v;
        shown.DataS = Analysis.DataS;
        shown.DataDo = Analysis.DataDo;
        AnalisClass().ApplySettings(shown);
    }
    PurseDefault = v.PurseDefault;
    if (MyTypeUi().PurseCheckBox)
        MyTypeUi().PurseCheckBox->setChecked(v.PurseDefault);

    THestovarForm* f = Form();
    if (!f)
        return;
    if (v.Maximized) {
        f->setWindowState(f->windowState() | Qt::WindowMaximized);
    } else {
        f->setWindowState(f->windowState() & ~Qt::WindowMaximized);
        // Never out of reach: a stored place from another screen is pulled
        // back into the available area, the title bar at most a border's
        // width above it.
        QRect area = f->screen() ? f->screen()->availableGeometry() : QRect(0, 0, v.ScreenWidth, v.ScreenHeight);
        const int w = std::clamp(v.Width, f->minimumWidth(), std::max(f->minimumWidth(), area.width()));
        const int h = std::clamp(v.Height, f->minimumHeight(), std::max(f->minimumHeight(), area.height()));
        const int x = StoredEdgeOnTheScreen(v.Left, w, area.left(), area.right() + 1);
        const int y = StoredEdgeOnTheScreen(v.Top, h, area.top(), area.bottom() + 1);
        f->SetFrameGeometry(x, y, w, h);
    }
    f->LayoutMainWindow();
    // The lower panel, never lower than the reader allows, right under the notebook.
    f->Panel1->resize(f->Panel1->width(), v.LowerPanelHeight);
    MyTypeUi().LowerPanelHeight = v.LowerPanelHeight;
    f->LayoutMainWindow();
    // The kind grids of the four table pages; the table fills the space
    // above. The page layout keeps each place and shows it whenever the
    // page has room for it: a page still small now would squeeze it.
    MyTypeUi().KindGridPlaces.clear();
    for (int p = 0; p < 4; ++p) {
        const TPageGrids g = GridsOfSettingsPage(*f, p);
        const int top = std::max(0, v.Pages[p].VidGridTop);
        MyTypeUi().KindGridPlaces[g.Kinds] = {top, std::max(0, v.Pages[p].VidGridHeight)};
        g.Kinds->setGeometry(g.Kinds->x(), top, g.Kinds->width(), std::max(0, v.Pages[p].VidGridHeight));
        g.Table->resize(g.Table->width(), std::max(0, top - f->NameVidGridPanel->height()));
    }
    // Stored column widths that fit; the weights otherwise.
    TDataGrid* views[5] = {&my.RashodView, &my.DohodView, &my.DolgView, &my.PlanView, &my.PlanDohodView};
    for (int i = 0; i < 5; ++i) {
        TDataGrid& view = *views[i];
        TDrawGrid* grid = GridOf(view.Grid);
        if (v.DefaultWidths[i] || !grid) {
            GeneralUi().ApplyColumnWeights(view);
            continue;
        }
        // Made for the tables' width of the window's final size.
        GeneralUi().KeepColumnWidths(view, view.ColWidths);
        view.KeptWidthsFor = v.WidthsFor[i] > 0 ? v.WidthsFor[i] : v.GridWidth;
    }
}

// ---------------------------------------------------------------------------
// Loading and saving

void TSaveLoadSeam::SetMainCaption(const QString& caption)
{
    if (THestovarForm* f = Form())
        f->ShowCaption(caption);
}

void TSaveLoadSeam::BaseReadStateKnown()
{
    if (THestovarForm* f = Form())
        f->ShowCaption();
}

QString TSaveLoadSeam::ProgramTitle()
{
    return T(MainWindowTexts::MainCaption);
}

void TSaveLoadSeam::SwitchFilterOff(TDataGrid& view)
{
    if (TFilterForm* filter = FilterForm())
        filter->ShowAllRows(view, true);
}

void TSaveLoadSeam::ResetFilterChoice()
{
    ResetFilterBox();
}

void TSaveLoadSeam::ReleaseDebtRow(TDataGrid& view, int gridRow)
{
    DolgClass().ReleaseDebtRow(view, gridRow, true);
}

bool TSaveLoadSeam::SaveRepaymentTables()
{
    return DolgClass().SaveRepaymentTables(MyType().DolgView);
}

void TSaveLoadSeam::LoadRepaymentTables(TDataGrid& debts)
{
    DolgClass().LoadRepaymentTables(debts, DolgRepaymentField);
}

// ---------------------------------------------------------------------------
// Database location

void TDatabaseLocationSeam::HideEditors()
{
    GeneralUi().HideEditors();
}

void TDatabaseLocationSeam::ShowLogInForm()
{
    if (THestovarForm* f = Form())
        f->setEnabled(false);
    if (FLogIn)
        FLogIn->ShowInMode(0);
}

bool TDatabaseLocationSeam::ReserveDataFolder(const QString& root)
{
    return !FLogIn || FLogIn->ReserveDataFolder(root);
}

void TDatabaseLocationSeam::EndDataFolderReservation(bool taken)
{
    if (FLogIn)
        FLogIn->EndDataFolderReservation(taken);
}

void TDatabaseLocationSeam::ResetFilterChoice()
{
    ResetFilterBox();
}

void TDatabaseLocationSeam::ResetPageLayout()
{
    THestovarForm* f = Form();
    if (!f)
        return;
    MyType().SwitchCurrentView(&MyType().RashodView);
    MainBtnPanelClass().SwitchPage(f->Entries[PageRashod]);
}

// ---------------------------------------------------------------------------
// Backup and restore

TArhiveSeam::~TArhiveSeam()
{
    delete FWaitPanel.data();
}

bool TArhiveSeam::AskNewBaseName(QString& name)
{
    TArhiveNameForm form(MyTypeUi().MainForm.data());
    return form.Ask(name);
}

void TArhiveSeam::HoldRestoredBase(int fd)
{
    if (FLogIn)
        FLogIn->HoldBaseFolder(fd);
    else if (fd >= 0)
        ::close(fd);
}

void TArhiveSeam::ClearFilters()
{
    if (TFilterForm* filter = FilterForm()) {
        filter->ClearAllFilters();
        filter->ClearSearchHighlight();
    }
    ResetFilterBox();
}

void TArhiveSeam::ShowWaitPanel(const QString& text)
{
    THestovarForm* f = Form();
    if (!f)
        return;
    if (!FWaitPanel) {
        FWaitPanel = new QFrame(f);
        FWaitPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        FWaitPanel->setAutoFillBackground(true);
        new TLabelW(FWaitPanel);
    }
    auto* label = FWaitPanel->findChild<TLabelW*>();
    label->SetTextW(text);
    label->AdjustSize();
    FWaitPanel->resize(label->width() + 50, label->height() + 30);
    label->move(25, 15);
    // Above the middle, clear of the dialogs that follow the restore there.
    FWaitPanel->move((f->width() - FWaitPanel->width()) / 2, (f->height() - FWaitPanel->height()) / 2 - 50);
    FWaitPanel->show();
    FWaitPanel->raise();
    f->setEnabled(false);
    FWaitPanel->repaint();
}

void TArhiveSeam::HideWaitPanel()
{
    if (FWaitPanel)
        FWaitPanel->hide();
    if (THestovarForm* f = Form())
        f->setEnabled(true);
}

void TArhiveSeam::ShowPage(int page)
{
    THestovarForm* f = Form();
    if (f && page >= 0 && page < int(f->Entries.size()))
        MainBtnPanelClass().SwitchPage(f->Entries[size_t(page)]);
}

void TArhiveSeam::SetUserCaption(const QString& userName)
{
    if (THestovarForm* f = Form())
        f->SetUserCaption(userName);
}

void TArhiveSeam::ShowChangeUserForm()
{
    if (FLogIn)
        FLogIn->ShowInMode(2);
}

void TArhiveSeam::TablesReloaded(int page)
{
    THestovarForm* f = Form();
    if (!f)
        return;
    PurseClass().FillPurseBox(f->BasesPage.Panel, f->BasesPage.PursePanel);
    f->FitKindGrids();
    // A restored base opens its analysis on the first mode, whatever mode
    // its settings kept.
    if (AnalisClassStarted())
        AnalisClass().ResetModeChoice();
    ShowPage(page);
}

// ---------------------------------------------------------------------------
// Hand-offs and purses

// Also serves as TSaveLoadBaseClass::SaveShownTable: the table on show
// written before an export or print, complete rows only.
bool TTableSaverSeam::SaveShownTable(TDataGrid& view, const QString& path)
{
    const bool saved = SaveViewRows(view, path);
    if (saved)
        GeneralClass().RefreshGrid(view.Tag);
    return saved;
}

// ---------------------------------------------------------------------------
// The log-in form and the name-and-password dialog

QWidget* TUserFormSeam::MainWindow()
{
    return Form();
}

QString TUserFormSeam::ProgramTitle()
{
    return T(MainWindowTexts::MainCaption);
}

void TUserFormSeam::SetMainCaption(const QString& caption)
{
    if (THestovarForm* f = Form())
        f->ShowCaption(caption);
}

void TUserFormSeam::EnableMainWindow(bool enabled)
{
    if (THestovarForm* f = Form())
        f->setEnabled(enabled);
}

void TUserFormSeam::ShowMainWindow()
{
    if (THestovarForm* f = Form())
        f->ShowAfterLogIn();
}

void TUserFormSeam::UserSwitched()
{
    if (THestovarForm* f = Form())
        f->RefreshForUser();
}

void TUserFormSeam::SwitchUserEnded()
{
    THestovarForm* f = Form();
    if (!f)
        return;
    GeneralUi().UpdateCommandsForPage(f->MainNotebook->currentIndex());
    // The filter choice shows the view's filter: none after a switch (the
    // filters were dropped with the old base); after a refused switch the
    // old user's view keeps its filter, and the choice says so.
    TDataGrid* view = MyType().CurrentView();
    if (TRadioGroup* group = MyTypeUi().FilterCheckListBox) {
        TRadioGroupMute mute(group);
        group->SetItemIndex(view ? view->FilterMode : 0);
    }
    if (view)
        GeneralClass().ShowTotals(view);
}

bool TUserFormSeam::FitKindGridColumns(TDataVidGrid& kinds)
{
    BaseGridClass().FitGridColumns(kinds, MyTypeUi().TabBase.data());
    return true;
}
