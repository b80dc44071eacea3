#pragma once
// MyTypeUi: the widget half of the program state.
//
// TMyTypeUi holds the references to the forms and controls the main window
// creates (nil until then, and again once a form has gone: every use
// checks), and the window's metrics and colours. The bookkeeping state is
// TMyType (MyTypeUnit.h); this object only reaches the widgets that show it.
//
// A grid that shows a table reaches the model as a TGridLink: LinkGrid puts a
// surface that forwards to the grid behind one, GridOf gets the grid back.

#include "MyTypeUnit.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QWidget;
class TComboBox;
class TDateTimePicker;
class TDrawGrid;
class TLabelW;
class TRadioGroup;
class TTabControl;
class TVclForm;

class TMyTypeUi {
public:
    TMyTypeUi() = default;
    TMyTypeUi(const TMyTypeUi&) = delete;
    TMyTypeUi& operator=(const TMyTypeUi&) = delete;

    // -- forms -----------------------------------------------------------------
    QPointer<QStackedWidget> MainNotebook;
    QPointer<TVclForm> MainForm;          // THestovarForm
    QPointer<TVclForm> HelperForm;
    QPointer<TVclForm> UserForm;          // the log-in form
    QPointer<TVclForm> OptionsForm;
    QPointer<TVclForm> TransferForm;
    QPointer<TVclForm> InfoForm;
    QPointer<TVclForm> PrintWaitForm;
    QPointer<TVclForm> AnalisChoiceForm;
    QPointer<QWidget> PrintDialog;

    // -- main button panel ---------------------------------------------------------
    QPointer<QTimer> MainBtnPanelTimer;
    std::vector<QPointer<QAbstractButton>> MyArrayPanel;  // BtnRashod first

    // -- in-place editors ------------------------------------------------------------------
    QPointer<QLineEdit> TextEdit;
    QPointer<QLineEdit> NumberEdit;
    QPointer<QLineEdit> SearchEdit;
    QPointer<TComboBox> ComboEdit;
    QPointer<TDateTimePicker> DateEdit;

    // -- row-action buttons ------------------------------------------------------------------
    QPointer<QAbstractButton> DeleteButton;
    QPointer<QAbstractButton> DelVidButton;
    QPointer<QAbstractButton> AddVidButton;
    QPointer<QAbstractButton> BaseUserButton;
    QPointer<QAbstractButton> PravkaButton;
    QPointer<QAbstractButton> RenameVidButton;
    QPointer<QAbstractButton> SearchForwardButton;
    QPointer<QAbstractButton> SearchBackButton;
    QPointer<QAbstractButton> ParolButton;
    QPointer<QAbstractButton> TransferMoneyButton;
    QPointer<QAbstractButton> UserCancelButton;

    // -- page controls ---------------------------------------------------------------------
    QPointer<TTabControl> TabBase;
    QPointer<TTabControl> TabPlan;
    QPointer<QWidget> DolgPanel1;
    QPointer<QWidget> DolgPanel2;
    QPointer<QWidget> GridPanel;
    QPointer<QWidget> PageTitlePanel;
    QPointer<QWidget> PursePagePanel;
    QPointer<QWidget> AnalisPagePanel;
    QPointer<QWidget> LowerPanel;
    QPointer<QWidget> LayoutPanel1;
    QPointer<QWidget> LayoutPanel2;

    // -- purses ----------------------------------------------------------------------------
    QPointer<QListWidget> ListBoxPurse;
    QPointer<TComboBox> BasePurseBox;  // the bases page's base purse box
    QPointer<TLabelW> PurseTotalLabel;
    QPointer<QCheckBox> PurseCheckBox;

    // -- menus -----------------------------------------------------------------------------
    QPointer<QMenuBar> MyMenu;
    QPointer<QMenu> MyPopupMenu;
    QPointer<QMenu> PopupMenu2;
    QPointer<QMenu> PopupMenu3;
    QPointer<TDrawGrid> PopupGrid;
    QPointer<TDrawGrid> EditRecordGrid;

    // -- search and filter ------------------------------------------------------------------------
    QPointer<QGroupBox> SearchBox;
    QPointer<TDrawGrid> SearchGrid;
    QPointer<QCheckBox> WholeCheckBox;
    QPointer<QCheckBox> RegisterCheckBox;
    QPointer<TRadioGroup> FilterCheckListBox;
    QPointer<TLabelW> ResultSeathLabel;

    // -- totals area ------------------------------------------------------------------------------
    QPointer<QGroupBox> ItogiGroupBox;
    QPointer<QGroupBox> FilterItogiBox;
    QPointer<QScrollArea> ItogiScrollBox;
    QPointer<QScrollArea> FilterScrollBox;  // in FilterItogiBox: the filter totals or "Фильтр отсутствует"
    QPointer<TDrawGrid> ItogiGrid;          // totals grid
    QPointer<TDrawGrid> PurseBalanceGrid;   // purse balances grid
    QPointer<TDrawGrid> FilterItogiGrid;    // filter totals grid
    QPointer<TLabelW> NoFilterLabel;        // "Фильтр отсутствует"
    QPointer<TLabelW> ItogiLabel;
    // Set by the totals panels: fits the totals grids' columns to their
    // texts once new totals have sized them.
    std::function<void()> FitTotalsColumns;

    // -- analysis ---------------------------------------------------------------------------------
    QPointer<TDateTimePicker> AnalisDateFrom;
    QPointer<TDateTimePicker> AnalisDateTo;
    QPointer<TLabelW> AnalisCaptionLabel;
    QPointer<QWidget> AnalisGraph;

    // -- metrics and colours of the window --------------------------------------------------------
    int ButtonHeight = 0;
    int GridRowHeight = 0;
    int ButtonWidthMargin = 0;
    // While above 0 (TToolBarHold), the tool bar is not laid out: whatever
    // asks for it is done once when the last hold ends.
    int ToolBarHolds = 0;
    bool ToolBarArrangeDue = false;
    int LowerPanelHeight = 0;
    // The lower panel's border is never dragged below this (the search
    // group's layout computes it (SetupSearchControls)).
    int LowerPanelMinHeight = 200;
    int LayoutMargin = 0;
    int ActionAreaHeight = 0;
    int LowerPanelTop1 = 0;
    int LowerPanelTop2 = 0;
    int SelectedCellColor = 0;
    int SelectedCellFontColor = 0;
    QPoint MouseCell{-1, -1};
    // The place of each table page's kind grid as read from the settings or
    // dragged by the user, by kind grid: what the settings store. The page
    // shows its top whenever it has room for it (the grid fills the page
    // below); a window too small for it (still before it is shown, or
    // shrunk) shows another and keeps this one.
    struct TKindGridPlace {
        int Top = 0;
        int Height = 0;
    };
    std::map<const QWidget*, TKindGridPlace> KindGridPlaces;
    // W: the width of "9999" in the main window's font, the margin of the
    // information and clear-tables dialogs.
    int MeasureW = 0;
};

// The global widget state (asserts when the unit has not started).
TMyTypeUi& MyTypeUi();
bool MyTypeUiStarted();

// Counted unit start-up, after MyTypeUnit.
void MyTypeUi_Initialize();
void MyTypeUi_Finalize();

// -- grids and the model ---------------------------------------------------------------

// A link whose surface forwards to the grid (empty for nullptr). The link
// stays safe when the grid goes away with its form.
TGridLink LinkGrid(TDrawGrid* grid);
// The grid behind a link; nullptr for none, or once it has gone.
TDrawGrid* GridOf(const TGridLink& link);
// The view shows in the grid from now on (TDataGrid::AttachGrid).
void AttachGrid(TDataGrid& view, TDrawGrid* grid);
// The grid takes the table (its Tag, columns, title row and row height), is
// attached to the view and put at the top left; then the model's set-up of
// the view.
void SetupTableView(TDataGrid& view, int tag, TDrawGrid* grid);
// The grid every repayment record shows in (each record sets it up for the
// repayment table when it takes it).
void LinkRepaymentGrid(TDrawGrid* grid);
