/*
 * Builds the main window's menu bar, its grids' popup, and the kind-picker and purse/user popups,
 * and carries out their items. TMainMenuClass is a QObject child of the form. Its constructor
 * registers it in a guarded global read through MainMenu(), builds each menu, and stores the
 * popups in the UI state object so the grid handlers can show them. Most items click a button of
 * the form or forward to another unit. The Sort menu is rebuilt from the current view each time it
 * opens, and the filter checks follow the current view's FilterMode. The free functions
 * PopupKindMenu and PopupPickerMenu store the right-clicked grid in PopupGrid, and the popup
 * handlers then act on that grid.
 */
#include "MainMenuUnit.h"

#include "ArhiveUnit.h"
#include "Basa_Unit.h"
#include "CalcUnit.h"
#include "CellPaint.h"
#include "ClearDialogUnit.h"
#include "Dantrel.h"
#include "ExcelUnit.h"
#include "FilterFormUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "MainBtnPanelUnit.h"
#include "MainWindowTexts.h"
#include "MenuUnit.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "PathBaseUi.h"
#include "PrintUnit.h"
#include "ShellOpen.h"

#include "kdTextLiteral.h"
#include "wpFileUtils.h"

#include "MessageBoxUnit.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>

namespace {

using namespace MainWindowTexts;

// A guarded pointer: it reads null once the object is destroyed, even before the destructor's own
// reset.
QPointer<TMainMenuClass> GMainMenu;

// The help items' captions, scrambled.
constexpr uint16_t HelpCaptionData[] = {0x02AC, 0x0330, 0x0455, 0x05FA, 0x0616, 0x01AE};
constexpr uint16_t InfoCaptionData[] = {0x02AD, 0x0346, 0x0456, 0x05FC, 0x0619, 0x0189,
                                        0x0225, 0x0370, 0x04E7, 0x050A, 0x0694};

// The grids' popup items by place.
enum { PopupDelRowItem, PopupPravkaItem, PopupAddVidItem, PopupDelVidItem, PopupRenameColItem };

void Click(QAbstractButton* button)
{
    // A disabled or missing button does nothing, from the menu as well.
    if (button)
        button->click();
}

// The object name gives a lookup name, and a shortcut is set only when one is given. The handler
// is connected with the menu as context, so the connection ends when the menu is destroyed.
QAction* AddItem(QMenu* menu, const char16_t* caption, const char* name, std::function<void()> handler,
                 QKeySequence shortcut = {})
{
    QAction* a = menu->addAction(T(caption));
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    if (handler)
        QObject::connect(a, &QAction::triggered, menu, [handler = std::move(handler)] { handler(); });
    return a;
}

void AddSeparator(QMenu* menu)
{
    menu->addSeparator()->setObjectName(QStringLiteral("Separator"));
}

TDataVidGrid* BaseKindView(int tab)
{
    TMyType& my = MyType();
    // Tab 0 holds the expense kinds and tab 1 the income kinds. Any other tab gives null, and the
    // callers then do nothing.
    return tab == 0 ? &my.VidRashodView : tab == 1 ? &my.VidDohodView : nullptr;
}

} // namespace

TMainMenuClass* MainMenu()
{
    return GMainMenu.data();
}

TMainMenuClass::TMainMenuClass(THestovarForm* form) : QObject(form), FForm(form)
{
    GMainMenu = this;
    FClearDialog = new TClearDialog(form);
    BuildMainMenu();
    AttachGridPopup();
    // -1 means no kind column has been chosen, and DelVidRashodPopupClick then does nothing.
    FKindColumn = -1;
    CreateKindPopupMenu();
    CreatePurseUserPopupMenu();
}

TMainMenuClass::~TMainMenuClass()
{
    // Cleared only if it still points here, so a newer instance stays registered.
    if (GMainMenu == this)
        GMainMenu = nullptr;
}

QString TMainMenuClass::UnscrambleMenuCaption(std::span<const uint16_t> data)
{
    return TBase_Form::UnscrambleText(data);
}

QString TMainMenuClass::HelpFilePath()
{
    // The information dialog's creation keeps the name in the state object.
    const QString name = MyType().HelpFileName;
    // An empty stored name falls back to the stored default help file name. Either name is joined
    // to the program folder.
    return JoinPath(GetProgramFolder(), name.isEmpty() ? StoredText(TStoredText::HelpFile) : name);
}

QMenu* TMainMenuClass::TopMenu(int index) const
{
    // A missing form or an index outside TopMenus gives null.
    return FForm && index >= 0 && index < int(FForm->TopMenus.size()) ? FForm->TopMenus[size_t(index)] : nullptr;
}

QAction* TMainMenuClass::Item(int menu, int index) const
{
    QMenu* m = TopMenu(menu);
    if (!m)
        return nullptr;
    const QList<QAction*> items = m->actions();
    // An index outside the menu's actions, separators included, gives null.
    return index >= 0 && index < items.size() ? items[index] : nullptr;
}

int TMainMenuClass::Page() const
{
    const QStackedWidget* book = MyTypeUi().MainNotebook;
    // With no notebook the expenses page is assumed.
    return book ? book->currentIndex() : PageRashod;
}

int TMainMenuClass::BaseTab() const
{
    const TTabControl* tabs = MyTypeUi().TabBase;
    // With no tab control, tab 0 is assumed.
    return tabs ? tabs->TabIndex() : 0;
}

// ---------------------------------------------------------------------------
// Building

void TMainMenuClass::BuildMainMenu()
{
    THestovarForm* f = FForm;
    f->MyMenu = new QMenuBar(f);
    const char16_t* const tops[] = {MenuFile, MenuOperation, MenuAdministration, MenuSort, MenuHelp};
    // One top menu for each caption. Indices 0 to 4 (file, operations, administration, sort, help)
    // are the ones TopMenu uses elsewhere, for example TopMenu(3) for sorting.
    for (size_t i = 0; i < f->TopMenus.size(); ++i)
        f->TopMenus[i] = f->MyMenu->addMenu(T(tops[i]));
    f->TopMenus[0]->setObjectName(QStringLiteral("FileMenu"));
    f->TopMenus[1]->setObjectName(QStringLiteral("OperationMenu"));
    f->TopMenus[2]->setObjectName(QStringLiteral("AdministrationMenu"));
    f->TopMenus[3]->setObjectName(QStringLiteral("SortMenu"));
    f->TopMenus[4]->setObjectName(QStringLiteral("HelpMenu"));

    QMenu* file = f->TopMenus[0];
    AddItem(file, MenuTexts::Calc, "Calc", [this] { CalcMenuClick(); }, QKeySequence(Qt::Key_F9));
    AddSeparator(file);
    AddItem(file, MenuTexts::Excel, "ExcelMenu", [this] { ExcelMenuClick(false); });
    AddItem(file, MenuTexts::ExcelAs, "ExcelMenu", [this] { ExcelMenuClick(true); });
    AddSeparator(file);
    AddItem(file, MenuTexts::CreateArhiv, "CreateArhivMenu", [this] { CreateArhivMenuClick(); });
    AddItem(file, MenuTexts::OpenArhiv, "OpenArhivMenu", [this] { OpenArhivMenuClick(); });
    AddSeparator(file);
    // F9 opens the calculator and F10 closes the window.
    AddItem(file, MenuTexts::Exit, "ExitMenu", [this] { ExitMenuClick(); }, QKeySequence(Qt::Key_F10));

    QMenu* actions = f->TopMenus[1];
    TMyTypeUi& ui = MyTypeUi();
    AddItem(actions, MenuTexts::Pravka, "PravkaMenu", [this] { PravkaMenuClick(); });
    AddItem(actions, MenuTexts::Delete, "ExitMenu", [] { Click(MyTypeUi().DeleteButton); });
    AddSeparator(actions);
    AddItem(actions, MenuTexts::AddVid, "AddVidRashodMenu", [] { Click(MyTypeUi().AddVidButton); });
    AddItem(actions, MenuTexts::DeleteVid, "DeleteVidRashodMenu", [] { Click(MyTypeUi().DelVidButton); });
    AddItem(actions, MenuTexts::RenameVid, "RenameVidRashodMenu", [] { Click(MyTypeUi().RenameVidButton); });
    AddItem(actions, MenuTexts::BaseUser, "BaseUserMenu", [] { Click(MyTypeUi().BaseUserButton); });
    AddItem(actions, MenuTexts::ParolUser, "ParolUserMenu", [] { Click(MyTypeUi().ParolButton); });
    AddSeparator(actions);
    BuildFilterMenu(actions);
    AddSeparator(actions);
    AddItem(actions, MenuTexts::Print, "PrintMenu", [this] { PrintMenuClick(); });
    (void)ui;

    QMenu* admin = f->TopMenus[2];
    AddItem(admin, MenuTexts::ClearBase, "ClearBaseMenu", [this] { ClearBaseMenuClick(); });
    AddItem(admin, MenuTexts::NewUser, "NewUserMenu", [this] { NewUserMenuClick(); });
    AddItem(admin, MenuTexts::PathBase, "PathBaseMenu", [this] { PathBaseMenuClick(); });

    // Exclusive, so at most one column item is checked. Its index in the group is the column
    // sorted by.
    FSortGroup = new QActionGroup(this);
    FSortGroup->setExclusive(true);
    // The Sort menu stays empty here and is filled each time it is about to show.
    connect(f->TopMenus[3], &QMenu::aboutToShow, this, &TMainMenuClass::RebuildSortMenu);

    QMenu* help = f->TopMenus[4];
    // The help captions are unscrambled when the menu is built.
    QAction* h = help->addAction(UnscrambleMenuCaption(HelpCaptionData));
    h->setObjectName(QStringLiteral("HMy"));
    h->setShortcut(QKeySequence(Qt::Key_F1));
    connect(h, &QAction::triggered, this, [this] { OpenHelpFile(); });
    QAction* info = help->addAction(UnscrambleMenuCaption(InfoCaptionData));
    info->setObjectName(QStringLiteral("OP"));
    connect(info, &QAction::triggered, this, [this] { InfoMenuClick(); });
}

void TMainMenuClass::BuildFilterMenu(QMenu* parent)
{
    static constexpr const char* Names[] = {"FilterNoMenu",    "FilterMoneyMenu", "FilterWeekMenu", "Filter7DayMenu",
                                            "FilterMonthMenu", "Filter30DayMenu", "FilterEveryMenu"};
    FFilterMenu = parent->addMenu(T(MenuTexts::Filter));
    FFilterMenu->setObjectName(QStringLiteral("FilterMenu"));
    // Seven presets. An item's place equals the filter mode it sets, which SyncFilterChecks relies
    // on when it compares the place with FilterMode. Only the first is checked at the start.
    for (int i = 0; i < 7; ++i) {
        QAction* a = AddItem(FFilterMenu, MenuTexts::FilterPresets[i], Names[i], [this, i] { FilterPresetMenuClick(i); });
        a->setCheckable(true);
        a->setChecked(i == 0);
    }
}

void TMainMenuClass::AttachGridPopup()
{
    THestovarForm* f = FForm;
    f->MyPopupMenu = new QMenu(f);
    // PrepareGridPopup finds these items by place through the Popup...Item values, so this order
    // has to match that enumeration.
    const std::pair<const char16_t*, void (TMainMenuClass::*)()> items[] = {
        {PopupDelRow, &TMainMenuClass::DelRowPopupClick},
        {PopupPravka, &TMainMenuClass::PravkaPopupClick},
        {PopupAddVid, &TMainMenuClass::AddVidRashodPopupClick},
        {PopupDelVid, &TMainMenuClass::DelVidRashodPopupClick},
        {PopupRenameCol, &TMainMenuClass::RenameColPopupClick}};
    for (const auto& [caption, handler] : items) {
        QAction* a = f->MyPopupMenu->addAction(T(caption));
        connect(a, &QAction::triggered, this, handler);
    }
    MyTypeUi().MyPopupMenu = f->MyPopupMenu;
}

void TMainMenuClass::CreateKindPopupMenu()
{
    auto* menu = new QMenu(FForm);
    // Both items go through the page panel; editing enters its edit-record mode.
    AddItem(menu, MenuTexts::AddRecord, "AddVidMenu", [] { MainBtnPanelClass().AddVidMenuClick(); });
    AddItem(menu, MenuTexts::EditRecord, "RenameVidMenu", [] { MainBtnPanelClass().RenameVidMenuClick(); });
    MyTypeUi().PopupMenu2 = menu;
}

void TMainMenuClass::CreatePurseUserPopupMenu()
{
    auto* menu = new QMenu(FForm);
    AddItem(menu, MenuTexts::EditRecord, "RenamePurseUserMenu", [this] { RenamePurseUserMenuClick(); });
    AddItem(menu, MenuTexts::DeletePurseUser, "DeletePurseUserMenu", [this] { DeletePurseUserMenuClick(); });
    AddItem(menu, MenuTexts::TransferMoney, "TransferMoneyMenu", [this] { TransferMoneyMenuClick(); });
    AddItem(menu, MenuTexts::BaseUser, "UserBaseMenu", [this] { UserBaseMenuClick(); });
    AddItem(menu, MenuTexts::ParolUser, "ParolUserMenu", [] { Click(MyTypeUi().ParolButton); });
    MyTypeUi().PopupMenu3 = menu;
}

// ---------------------------------------------------------------------------
// Sort and filter

void TMainMenuClass::RebuildSortMenu()
{
    QMenu* menu = TopMenu(3);
    if (!menu)
        return;
    const int page = Page();
    // On the analysis page the menu is disabled and its items are left as they were.
    if (page == PageAnalis) {
        menu->menuAction()->setEnabled(false);
        return;
    }
    // The old items are cleared and taken out of the group before new ones are added, so the group
    // holds exactly the current view's columns, in column order.
    menu->clear();
    for (QAction* a : FSortGroup->actions())
        FSortGroup->removeAction(a);
    TDataGrid* view = MyType().CurrentView();
    if (!view)
        return;
    // One checkable item per caption, named Name plus its column. Example: with four captions and
    // SortColumn 2, the third item is checked.
    for (int col = 0; col < view->Captions.size(); ++col) {
        QAction* a = menu->addAction(view->Captions[col]);
        a->setObjectName(QStringLiteral("Name%1").arg(col));
        a->setCheckable(true);
        a->setChecked(col == view->SortColumn);
        FSortGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { SortMenuItemClick(a); });
    }
    menu->addSeparator()->setObjectName(QStringLiteral("MySeparator"));
    QAction* reverse = menu->addAction(T(SortReverse));
    reverse->setObjectName(QStringLiteral("MyReturn"));
    reverse->setCheckable(true);
    // Reverse shows as checked for any SortDirection other than 1.
    reverse->setChecked(view->SortDirection != 1);
    connect(reverse, &QAction::triggered, this, [this] { ReverseSortMenuClick(); });
}

void TMainMenuClass::SortMenuItemClick(QAction* item)
{
    TDataGrid* view = MyType().CurrentView();
    if (!item || !view)
        return;
    item->setChecked(true);
    const QList<QAction*> columns = FSortGroup->actions();
    // The checked item's place in the group is the column, because items were added in column
    // order.
    const int column = int(columns.indexOf(FSortGroup->checkedAction()));
    if (column >= 0)
        MenuClass().SortTableByColumn(*view, column);
    // Rebuilt so the checks show the view's sort after the change.
    RebuildSortMenu();
}

void TMainMenuClass::ReverseSortMenuClick()
{
    TDataGrid* view = MyType().CurrentView();
    if (!view)
        return;
    // The table is sorted again on the column already checked. The rebuild then shows whatever
    // direction the view has afterwards.
    const int column = int(FSortGroup->actions().indexOf(FSortGroup->checkedAction()));
    if (column >= 0)
        MenuClass().SortTableByColumn(*view, column);
    // A table without sorting keeps its order: the item shows the view again.
    RebuildSortMenu();
}

void TMainMenuClass::SyncFilterChecks()
{
    const TDataGrid* view = MyType().CurrentView();
    if (!FFilterMenu || !view)
        return;
    const QList<QAction*> items = FFilterMenu->actions();
    // Item i is checked exactly when i equals FilterMode, so a mode outside 0 to 6 leaves nothing
    // checked.
    for (int i = 0; i < items.size(); ++i)
        items[i]->setChecked(i == view->FilterMode);
}

void TMainMenuClass::SyncFilterRadioGroup()
{
    TRadioGroup* group = MyTypeUi().FilterCheckListBox;
    const TDataGrid* view = MyType().CurrentView();
    if (!group || !view)
        return;
    if (group->ItemIndex() == view->FilterMode) {
        // Already shown there: no change would click, so apply it here.
        if (TFilterForm* filter = FilterForm())
            filter->FilterPresetClick();
    } else {
        group->SetItemIndex(view->FilterMode);
    }
}

void TMainMenuClass::FilterPresetMenuClick(int preset)
{
    TMyType& my = MyType();
    TDataGrid* view = my.CurrentView();
    // The returns table (TagVozvrat) takes no filter from the menu.
    if (!view || view->Tag == TagVozvrat)
        return;
    const int previous = view->FilterMode;
    // The mode in force before this change is kept in FilterModeApplied.
    my.FilterModeApplied = previous;
    // A preset below FilterCustom is applied through the radio group. The custom preset clears the
    // group's choice while the group is muted, so nothing is applied, and then opens the filter
    // form modally.
    if (preset < FilterCustom) {
        view->FilterMode = preset;
        SyncFilterRadioGroup();
    } else if (TFilterForm* filter = FilterForm()) {
        if (TRadioGroup* group = MyTypeUi().FilterCheckListBox) {
            TRadioGroupMute mute(group);
            group->SetItemIndex(-1);
        }
        filter->ShowModalOver(FForm);
    }
    // The checks follow the view's mode afterwards, which for the custom preset is whatever the
    // filter form left.
    SyncFilterChecks();
}

// ---------------------------------------------------------------------------
// File, actions, administration, help

void TMainMenuClass::CalcMenuClick()
{
    // Shows the first calculator window among the top-level widgets. When there is none, nothing
    // happens.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* calc = qobject_cast<TCalcForm*>(w)) {
            if (FForm)
                GeneralUi().CenterForm(FForm, calc);
            calc->ShowModalOver(FForm);
            return;
        }
}

void TMainMenuClass::ExcelMenuClick(bool dialog)
{
    TMyType& my = MyType();
    const int page = Page();
    // Pages up to the plans page export the current table and the analysis page exports its own
    // view. Any other page exports nothing.
    if (page <= PagePlan && my.CurrentView())
        ExcelClass().ExportTable(*my.CurrentView(), FForm, dialog);
    else if (page == PageAnalis)
        ExcelClass().ExportTable(my.AnalisView, FForm, dialog);
}

void TMainMenuClass::CreateArhivMenuClick()
{
    // Open editors are hidden before the backup.
    GeneralUi().HideEditors();
    ArhiveType().BackupBase();
}

void TMainMenuClass::OpenArhivMenuClick()
{
    GeneralUi().HideEditors();
    // The filters are cleared before a restore from the archive.
    if (TFilterForm* filter = FilterForm())
        filter->ClearAllFilters();
    ArhiveType().RestoreFromMenu();
}

void TMainMenuClass::ExitMenuClick()
{
    // The close asks "Выйти из программы?" itself.
    if (FForm)
        FForm->close();
}

void TMainMenuClass::PravkaMenuClick()
{
    TMyTypeUi& ui = MyTypeUi();
    // A record being entered: its editor goes, and the grid gets the focus
    // back on its cell once the button has done its part.
    const bool entering = ButtonTag(ui.PravkaButton) == 2 && ui.TextEdit && ui.TextEdit->isVisible();
    QPointer<TDrawGrid> grid = ui.EditRecordGrid;
    const int col = grid ? grid->Col() : 0;
    const int row = grid ? grid->Row() : 0;
    if (entering) {
        ui.TextEdit->hide();
        ui.TextEdit->setEnabled(false);
    }
    Click(ui.PravkaButton);
    // The guarded pointer is null if the grid was destroyed during the click, and the cell is then
    // not selected again.
    if (entering && grid) {
        grid->SetFocus();
        GeneralUi().SelectCell(grid, row, col);
    }
}

void TMainMenuClass::PrintMenuClick()
{
    PrintClass().ShowPrintDialog(FForm);
}

void TMainMenuClass::ClearBaseMenuClick()
{
    // Shown only when GeneralClass().AdministratorOrTold() returns true.
    if (FClearDialog && GeneralClass().AdministratorOrTold())
        FClearDialog->ShowModalOver(FForm);
}

void TMainMenuClass::NewUserMenuClick()
{
    GeneralUi().HideEditors();
    if (TFilterForm* filter = FilterForm())
        filter->ClearSearchHighlight();
    if (FForm && FForm->LogIn())
        FForm->LogIn()->ShowInMode(2);
}

void TMainMenuClass::PathBaseMenuClick()
{
    ChooseDatabaseFolder();
}

void TMainMenuClass::OpenHelpFile()
{
    const QString path = HelpFilePath();
    // No help file: nothing to show.
    if (!IsExistingFile(path) || ShellOpen().Open(path, FForm))
        return;
    if (TMessageBoxClass* box = MessageBoxClass())
        box->ShowErrorLines({T(MainWindowTexts::HelpNotOpened), T(MainWindowTexts::HelpFileIs) + path});
}

void TMainMenuClass::InfoMenuClick()
{
    if (TBase_Form* info = Base_Form()) {
        info->SetTag(1);
        info->ShowModalOver(FForm);
    }
}

// ---------------------------------------------------------------------------
// The grids' popup

void TMainMenuClass::PrepareGridPopup(TDrawGrid* grid, bool headerOfFirstKindTab, int row)
{
    QMenu* menu = MyTypeUi().MyPopupMenu;
    if (!menu || !grid)
        return;
    const QList<QAction*> items = menu->actions();
    // A popup without the five items built in AttachGridPopup is left unchanged.
    if (items.size() < 5)
        return;
    // The delete caption is reset on each show, because the first kind tab replaces it with the
    // delete-cell text.
    items[PopupDelRowItem]->setText(T(PopupDelRow));
    // Row 0 is the header row, so delete and edit are disabled there.
    items[PopupDelRowItem]->setEnabled(row > 0);
    items[PopupPravkaItem]->setEnabled(row > 0);
    auto kindItems = [&items](bool shown) {
        for (int i : {PopupAddVidItem, PopupDelVidItem, PopupRenameColItem})
            items[i]->setVisible(shown);
    };
    const int tag = grid->Tag();
    if (tag == TagBaseVidRashod || tag == TagBaseVidDohod) {
        const int tab = BaseTab();
        // On the first kind tab, a header click offers only the kind-column items, a cell click
        // offers deleting the cell, and on the second tab the kind items are hidden.
        if (tab == 0 && headerOfFirstKindTab) {
            items[PopupDelRowItem]->setEnabled(false);
            items[PopupPravkaItem]->setEnabled(false);
            kindItems(true);
        } else if (tab == 0) {
            items[PopupDelRowItem]->setText(T(MenuTexts::DeleteCell));
            kindItems(false);
        } else if (tab == 1) {
            kindItems(false);
        }
    } else if (IsOperationTag(tag) || tag == TagPlanDohod) {
        kindItems(false);
    }
}

void TMainMenuClass::DelRowPopupClick()
{
    DeleteAtCell(MyTypeUi().PopupGrid);
}

void TMainMenuClass::DeleteAtCell(TDrawGrid* grid)
{
    if (!grid)
        return;
    const int page = Page();
    const int tab = BaseTab();
    // The table pages and the purses tab (2) delete through the Delete button. The kind tabs 0 and
    // 1 delete the cell under the popup, with a confirmation.
    if (page <= PagePlan || (page == PageBase && tab == 2)) {
        Click(MyTypeUi().DeleteButton);
    } else if (page == PageBase && tab <= 1) {
        if (TDataVidGrid* kinds = BaseKindView(tab))
            GeneralClass().DeleteKindCellConfirmed(*kinds, grid->Col(), grid->Row());
    }
}

void TMainMenuClass::PravkaPopupClick()
{
    const int page = Page();
    // On the table pages the current record is edited through the page panel. On the bases page an
    // editor opens on the shown kind grid.
    if (page <= PagePlan) {
        MainBtnPanelClass().EditCurrentRecord();
    } else if (page == PageBase) {
        if (TDataVidGrid* kinds = BaseKindView(BaseTab()))
            GeneralUi().StartCellEdit(kinds->Tag, false, QString());
    }
}

void TMainMenuClass::ShowKindNameDialog(int tag)
{
    TVclForm* helper = MyTypeUi().HelperForm;
    if (!helper)
        return;
    helper->setWindowTitle(T(MenuTexts::KindNamePrompt));
    // The tag tells the helper form what the name is for: 1 when adding a kind, 2 when renaming a
    // column.
    helper->SetTag(tag);
    helper->ShowModalOver(FForm);
}

void TMainMenuClass::AddVidRashodPopupClick()
{
    ShowKindNameDialog(1);
}

void TMainMenuClass::DelVidRashodPopupClick()
{
    TMyType& my = MyType();
    // The column is taken and reset to -1 before the question, so a chosen column is used once
    // even when the deletion is declined.
    const int column = FKindColumn;
    FKindColumn = -1;
    if (column < 0 || !MessageBoxClass()->Confirm(T(MenuTexts::DeleteColumnQuestion)))
        return;
    GeneralClass().DeleteKindColumn(my.VidRashodView, column);
    if (TDrawGrid* grid = GridOf(my.VidRashodView.Grid)) {
        // The width left after the deletion is shared equally. Example: width 630 with 4 columns
        // gives (630 - 30) / 4 = 150 each. The max avoids dividing by zero when no columns remain.
        const int count = std::max(1, grid->ColCount());
        for (int col = 0; col < grid->ColCount(); ++col)
            grid->SetColWidths(col, (grid->width() - 30) / count);
        grid->SetFocus();
    }
}

void TMainMenuClass::RenameColPopupClick()
{
    const TDrawGrid* grid = GridOf(MyType().VidRashodView.Grid);
    // The rename dialog opens only while the expense kind grid's panel is visible.
    if (grid && grid->parentWidget() && grid->parentWidget()->isVisible())
        ShowKindNameDialog(2);
}

// ---------------------------------------------------------------------------
// The purses' and users' popup

void TMainMenuClass::RenamePurseUserMenuClick()
{
    if (const TDataGrid* view = MyType().CurrentView())
        GeneralUi().StartCellEdit(view->Tag, false, QString());
}

void TMainMenuClass::DeletePurseUserMenuClick()
{
    const int tab = BaseTab();
    // Purses (tab 2) go through the Delete button. Users (tab 3) have their selected row deleted
    // directly.
    if (tab == 2) {
        Click(MyTypeUi().DeleteButton);
    } else if (tab == 3) {
        if (const TDrawGrid* users = GridOf(MyType().UserView.Grid))
            GeneralClass().DeleteUserRow(users->Row(), true);
    }
}

void TMainMenuClass::TransferMoneyMenuClick()
{
    TVclForm* transfer = MyTypeUi().TransferForm;
    if (!transfer)
        return;
    if (FForm)
        GeneralUi().CenterForm(FForm, transfer);
    transfer->ShowModalOver(FForm);
}

void TMainMenuClass::UserBaseMenuClick()
{
    // The tool-bar button tells a non-administrator why; the popup stays quiet.
    if (!MyType().Administrator || !FForm || !FForm->LogIn())
        return;
    // The main window is disabled before the login form is shown again in its current mode.
    FForm->setEnabled(false);
    FForm->LogIn()->ShowInMode(FForm->LogIn()->Mode());
}

// ---------------------------------------------------------------------------

void PopupKindMenu(TDrawGrid* grid, bool kindColumn, QPoint pos)
{
    TMainMenuClass* menus = MainMenu();
    QMenu* popup = MyTypeUi().MyPopupMenu;
    if (!menus || !popup || !grid)
        return;
    // DelRowPopupClick later deletes at this grid's cell.
    MyTypeUi().PopupGrid = grid;
    // Only a click on a kind column sets the column that DelVidRashodPopupClick deletes.
    if (kindColumn)
        menus->SetKindColumn(grid->Col());
    menus->PrepareGridPopup(grid, kindColumn, grid->Row());
    popup->popup(pos);
}

void PopupPickerMenu(TDrawGrid* grid, QPoint pos)
{
    QMenu* popup = MyTypeUi().PopupMenu2;
    if (!popup || !grid)
        return;
    // The grid the kind pickers' popup works on; EnterEditRecordMode reads the grid last
    // right-clicked among the pickers.
    MyTypeUi().PopupGrid = grid;
    popup->popup(pos);
}
