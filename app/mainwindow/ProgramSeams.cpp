#include "ProgramSeams.h"

#include "AmountText.h"
#include "Basa_Unit.h"
#include "Dantrel.h"
#include "DolgUnit.h"
#include "ExcelUnit.h"
#include "FilterFormUnit.h"
#include "FilterUnit.h"
#include "GeneralUnit.h"
#include "LogInLink.h"
#include "MainBtnPanelUnit.h"
#include "MainWindowTexts.h"
#include "MenuUnit.h"
#include "ModelMessagesUi.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"

#include "LabelW.h"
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

namespace {

QString T(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// The item of a choice box a read text selects: itself when it is one of
// the items, else the first.
QString ChoiceOrFirst(const QString& text, std::span<const char16_t* const> items)
{
    for (const char16_t* item : items)
        if (text == T(item))
            return text;
    return T(items[0]);
}

// A menu of the menu bar (or below it) whose actions include these texts.
QMenu* FindMenuWith(QMenuBar* bar, const QStringList& texts)
{
    if (!bar)
        return nullptr;
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
        int found = 0;
        for (const QAction* a : menu->actions())
            if (texts.contains(a->text()))
                ++found;
        if (found == texts.size())
            return menu;
    }
    return nullptr;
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

} // namespace

bool TAnalysisChoices::Percent() const
{
    return Format == T(ModelTexts::AnalisFormatItems[1]);
}

TProgramSeams::TProgramSeams(ILogInStep* logIn) : FLogIn(logIn)
{
    const double today = TodayDate();
    FAnalysis.DataS = DateText(today - 30);
    FAnalysis.DataDo = DateText(today);
    FAnalysis.Vid = T(ModelTexts::AnalisModeItems[0]);
    FAnalysis.Format = T(ModelTexts::AnalisFormatItems[0]);
    FAnalysis.VidChart = T(ModelTexts::AnalisChartKindItems[0]);

    FPreviousSettings = SetSettingsHost(this);
    FPreviousHooks = SetSaveLoadHooks(this);
    FPreviousLocation = SetDatabaseLocationHost(this);
    FPreviousArhive = SetArhiveHost(this);
    FPreviousSaver = SetTableSaver(this);
    FPreviousRename = SetPurseRenameHook(this);
    InstallFilterAndSortHooks();
    TBase_Form::SetLogInFormHook([] {
        // Only before a log-in: over a loaded window the log-in form would
        // offer a second log-in into the same session.
        if (MyType().UserName.isEmpty() && MyType().UserForm)
            MyType().UserForm->show();
    });
    ExcelClass().SetPercentFormatSource([this] { return FAnalysis.Percent(); });
    InstallModelMessagesUi();
}

TProgramSeams::~TProgramSeams()
{
    RemoveModelMessagesUi();
    ExcelClass().SetPercentFormatSource({});
    TBase_Form::SetLogInFormHook({});
    MenuClass().Hooks = TSortHooks();
    if (TFilterForm* filter = FilterForm())
        filter->Hooks = TFilterHooks();
    SetPurseRenameHook(FPreviousRename);
    SetTableSaver(FPreviousSaver);
    SetArhiveHost(FPreviousArhive);
    SetDatabaseLocationHost(FPreviousLocation);
    SetSaveLoadHooks(FPreviousHooks);
    SetSettingsHost(FPreviousSettings);
    delete FWaitPanel.data();
}

void TProgramSeams::InstallFilterAndSortHooks()
{
    if (TFilterForm* filter = FilterForm()) {
        TFilterHooks& h = filter->Hooks;
        h.CheckFilterMenuItem = [](int index, bool checked) {
            QMenu* menu = FindMenuWith(MyType().MyMenu, FilterPresetItems());
            if (!menu)
                return;
            const QList<QAction*> actions = menu->actions();
            if (index >= 0 && index < actions.size()) {
                actions[index]->setCheckable(true);
                actions[index]->setChecked(checked);
            }
        };
        h.PageCaptionLabel = []() -> TLabelW* { return Form() ? Form()->NameGridLabel : nullptr; };
        h.PageCaption = [] {
            const QStackedWidget* book = MyType().MainNotebook;
            return PageTitles().value(book ? book->currentIndex() : 0);
        };
        // The income plans are captioned by their own tab.
        h.TableCaption = [] {
            const TMyType& my = MyType();
            if (my.CurrentView() == &my.PlanDohodView)
                return T(MainWindowTexts::PlanTabs[1]);
            const QStackedWidget* book = my.MainNotebook;
            return PageTitles().value(book ? book->currentIndex() : 0);
        };
    }
    TSortHooks& s = MenuClass().Hooks;
    s.ClearSearchHighlight = [] {
        if (TFilterForm* f = FilterForm())
            f->ClearSearchHighlight();
    };
    s.ReapplyCurrentFilter = [] {
        if (TFilterForm* f = FilterForm())
            f->ReapplyCurrentFilter();
    };
    s.CheckSortMenu = [](int column, bool descending) {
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
    };
}

// ---------------------------------------------------------------------------
// Settings

void TProgramSeams::Collect(TSettingsValues& v)
{
    TMyType& my = MyType();
    if (my.AnalisDateFrom)
        FAnalysis.DataS = my.AnalisDateFrom->Text();
    if (my.AnalisDateTo)
        FAnalysis.DataDo = my.AnalisDateTo->Text();
    v.DataS = FAnalysis.DataS;
    v.DataDo = FAnalysis.DataDo;
    v.Vid = FAnalysis.Vid;
    v.Format = FAnalysis.Format;
    v.VidChart = FAnalysis.VidChart;
    if (my.PurseCheckBox)
        FPurseDefault = my.PurseCheckBox->isChecked();
    v.PurseDefault = FPurseDefault;
    THestovarForm* f = Form();
    if (!f)
        return;
    v.Maximized = f->isMaximized();
    const QRect frame = f->frameGeometry();
    v.Width = frame.width();
    v.Height = frame.height();
    v.Left = frame.x();
    v.Top = frame.y();
    if (const QScreen* screen = f->screen()) {
        v.ScreenWidth = screen->availableGeometry().width();
        v.ScreenHeight = screen->availableGeometry().height();
    }
    for (int p = 0; p < 4; ++p) {
        const TPageGrids g = GridsOfSettingsPage(*f, p);
        v.Pages[p] = {g.Table->height(), g.Kinds->height(), g.Kinds->y()};
    }
    v.LowerPanelHeight = f->Panel1->height();
    v.LowerPanelTop = f->Panel1->y();
    v.NotebookClientHeight = f->MainNotebook->height();
    v.GridWidth = f->width() - f->MainBtnPanel->width();
}

void TProgramSeams::Apply(const TSettingsValues& v)
{
    TMyType& my = MyType();
    if (!v.DataS.isEmpty())
        FAnalysis.DataS = v.DataS;
    if (!v.DataDo.isEmpty())
        FAnalysis.DataDo = v.DataDo;
    double date = 0;
    if (my.AnalisDateFrom && ParseDateText(FAnalysis.DataS, date))
        my.AnalisDateFrom->SetDate(QDate(1899, 12, 30).addDays(qint64(date)));
    if (my.AnalisDateTo && ParseDateText(FAnalysis.DataDo, date))
        my.AnalisDateTo->SetDate(QDate(1899, 12, 30).addDays(qint64(date)));
    FAnalysis.Vid = ChoiceOrFirst(v.Vid, ModelTexts::AnalisModeItems);
    FAnalysis.Format = ChoiceOrFirst(v.Format, ModelTexts::AnalisFormatItems);
    FAnalysis.VidChart = ChoiceOrFirst(v.VidChart, ModelTexts::AnalisChartKindItems);
    FPurseDefault = v.PurseDefault;
    if (my.PurseCheckBox)
        my.PurseCheckBox->setChecked(v.PurseDefault);

    THestovarForm* f = Form();
    if (!f)
        return;
    if (v.Maximized) {
        f->setWindowState(f->windowState() | Qt::WindowMaximized);
    } else {
        f->setWindowState(f->windowState() & ~Qt::WindowMaximized);
        // Never off the screen: a stored place from another screen is
        // pulled back into the available area.
        QRect area = f->screen() ? f->screen()->availableGeometry() : QRect(0, 0, v.ScreenWidth, v.ScreenHeight);
        const int w = std::clamp(v.Width, f->minimumWidth(), std::max(f->minimumWidth(), area.width()));
        const int h = std::clamp(v.Height, f->minimumHeight(), std::max(f->minimumHeight(), area.height()));
        f->SetFrameSize(w, h);
        const int x = std::clamp(v.Left, area.left(), std::max(area.left(), area.right() + 1 - w));
        const int y = std::clamp(v.Top, area.top(), std::max(area.top(), area.bottom() + 1 - h));
        f->move(x, y);
    }
    f->LayoutMainWindow();
    // The lower panel, never lower than the reader allows, right under the notebook.
    f->Panel1->resize(f->Panel1->width(), v.LowerPanelHeight);
    my.LowerPanelHeight = v.LowerPanelHeight;
    f->LayoutMainWindow();
    // The kind grids of the four table pages; the table fills the space above.
    for (int p = 0; p < 4; ++p) {
        const TPageGrids g = GridsOfSettingsPage(*f, p);
        const int top = std::max(0, v.Pages[p].VidGridTop);
        g.Kinds->setGeometry(g.Kinds->x(), top, g.Kinds->width(), std::max(0, v.Pages[p].VidGridHeight));
        g.Table->resize(g.Table->width(), std::max(0, top - f->NameVidGridPanel->height()));
    }
    // Stored column widths that fit; the weights otherwise.
    TDataGrid* views[5] = {&my.RashodView, &my.DohodView, &my.DolgView, &my.PlanView, &my.PlanDohodView};
    for (int i = 0; i < 5; ++i) {
        TDataGrid& view = *views[i];
        if (v.DefaultWidths[i] || !view.Grid) {
            GeneralClass().ApplyColumnWeights(view);
            continue;
        }
        for (size_t c = 0; c < view.ColWidths.size() && int(c) < view.Grid->ColCount(); ++c)
            view.Grid->SetColWidths(int(c), view.ColWidths[c]);
    }
}

// ---------------------------------------------------------------------------
// Loading and saving

void TProgramSeams::SetMainCaption(const QString& caption)
{
    if (THestovarForm* f = Form())
        f->setWindowTitle(caption);
}

QString TProgramSeams::ProgramTitle()
{
    return T(MainWindowTexts::MainCaption);
}

void TProgramSeams::SelectPurse(const QString& name)
{
    if (THestovarForm* f = Form(); f && f->PursePanel.Box)
        f->PursePanel.Box->SetText(name);
}

void TProgramSeams::SwitchFilterOff(TDataGrid& view)
{
    if (TFilterForm* filter = FilterForm())
        filter->ShowAllRows(view, true);
}

void TProgramSeams::ResetFilterChoice()
{
    if (TRadioGroup* group = MyType().FilterCheckListBox) {
        TRadioGroupMute mute(group);
        group->SetItemIndex(0);
    }
}

void TProgramSeams::ReleaseDebtRow(TDataGrid& view, int gridRow)
{
    DolgClass().ReleaseDebtRow(view, gridRow, true);
}

bool TProgramSeams::SaveRepaymentTables()
{
    return DolgClass().SaveRepaymentTables(MyType().DolgView);
}

void TProgramSeams::LoadRepaymentTables(TDataGrid& debts)
{
    DolgClass().LoadRepaymentTables(debts, DolgRepaymentField);
}

// ---------------------------------------------------------------------------
// Database location

void TProgramSeams::HideEditors()
{
    GeneralClass().HideEditors();
}

void TProgramSeams::ShowLogInForm()
{
    if (THestovarForm* f = Form())
        f->setEnabled(false);
    if (FLogIn)
        FLogIn->ShowInMode(0);
}

void TProgramSeams::ResetPageLayout()
{
    THestovarForm* f = Form();
    if (!f)
        return;
    MyType().SwitchCurrentView(&MyType().RashodView);
    MainBtnPanelClass().SwitchPage(f->Entries[PageRashod]);
}

// ---------------------------------------------------------------------------
// Backup and restore

void TProgramSeams::ClearFilters()
{
    if (TFilterForm* filter = FilterForm()) {
        filter->ClearAllFilters();
        filter->ClearSearchHighlight();
    }
    ResetFilterChoice();
}

void TProgramSeams::ShowWaitPanel(const QString& text)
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
    FWaitPanel->resize(label->width() + 40, label->height() + 30);
    label->move(20, 15);
    FWaitPanel->move((f->width() - FWaitPanel->width()) / 2, (f->height() - FWaitPanel->height()) / 2);
    FWaitPanel->show();
    FWaitPanel->raise();
    f->setEnabled(false);
    FWaitPanel->repaint();
}

void TProgramSeams::HideWaitPanel()
{
    if (FWaitPanel)
        FWaitPanel->hide();
    if (THestovarForm* f = Form())
        f->setEnabled(true);
}

void TProgramSeams::ShowPage(int page)
{
    THestovarForm* f = Form();
    if (f && page >= 0 && page < int(f->Entries.size()))
        MainBtnPanelClass().SwitchPage(f->Entries[size_t(page)]);
}

void TProgramSeams::SetUserCaption(const QString& userName)
{
    if (THestovarForm* f = Form())
        f->SetUserCaption(userName);
}

void TProgramSeams::ShowChangeUserForm()
{
    if (FLogIn)
        FLogIn->ShowInMode(2);
}

void TProgramSeams::HideLoginForm()
{
    if (FLogIn)
        FLogIn->HideForm();
}

void TProgramSeams::TablesReloaded(int page)
{
    THestovarForm* f = Form();
    if (!f)
        return;
    PurseClass().FillPurseBox(f->PursePanel, f->BaseTabPanels[2]);
    f->FitKindGrids();
    ShowPage(page);
}

// ---------------------------------------------------------------------------
// Hand-offs and purses

bool TProgramSeams::SaveShownTable(TDataGrid& view, const QString& path)
{
    const bool saved = SaveViewRows(view, path);
    if (saved)
        GeneralClass().RefreshGrid(view.Tag);
    return saved;
}

bool TProgramSeams::RenamePurse(const QString& oldName, const QString& newName)
{
    SaveLoadBase().RenamePurse(oldName, newName);
    return true;
}
