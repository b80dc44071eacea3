#pragma once
// Dantrel: THestovarForm, the main window.
//
// The window holds no bookkeeping of its own: its creation builds the
// components and wires them into the state object; its first activation
// after a log-in (mode 0 of the log-in form) loads the user's base exactly
// once, and again, idempotently, after the databases moved; F2-F7 switch the
// pages; a resize lays the pages out; the close asks "Выйти из программы?"
// and on Да writes every table with its repayments, both kind tables, the
// purses, the settings, the last user and the automatic copy. When a write
// fails the user is told which, and may stay in the program with everything
// still in memory; only a close that chose to leave frees the tables.
//
// Pieces other units build into this window plug in at the steps named in
// FormCreate and RunLoadSequence; the grids are painted from the tables by
// the model's cell painter.

#include "LogInLink.h"
#include "PursePage.h"
#include "PurseUnit.h"
#include "vclForms.h"

#include <QPointer>
#include <QStringList>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class TDrawGrid;
class TLabelW;
class TPageEntry;
class TRadioGroup;
class TTabControl;
class TVistaAltFix;

class THestovarForm : public TVclForm, public IMainWindowLink {
    Q_OBJECT
public:
    // logIn: the log-in step whose form decides when a base is loaded.
    explicit THestovarForm(ILogInStep* logIn);
    ~THestovarForm() override;

    // -- components (the form resource's names) -----------------------------------
    QMenuBar* MyMenu = nullptr;
    std::array<QMenu*, 5> TopMenus{};  // Файл, Действия, Администрирование, Сортировка, Помощь
    QMenu* MyPopupMenu = nullptr;
    QWidget* ClientArea = nullptr;     // between the menu and the status bar
    QWidget* ToolBar = nullptr;
    QPushButton* PravkaButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* AddVidButton = nullptr;
    QPushButton* DelVidButton = nullptr;
    QPushButton* RenameVidButton = nullptr;
    QPushButton* BaseUserButton = nullptr;
    QPushButton* ParolButton = nullptr;
    QPushButton* TransferMoneyButton = nullptr;
    QWidget* MainBtnPanel = nullptr;
    std::array<TPageEntry*, 6> Entries{};  // BtnRashod ... BtnBase
    QWidget* StatusBar1 = nullptr;
    QStackedWidget* MainNotebook = nullptr;
    std::array<QWidget*, 6> Pages{};       // RashodPage ... BasePage
    TDrawGrid* RashodGrid = nullptr;
    TDrawGrid* VidRashodGrid = nullptr;
    QWidget* NameVidGridPanel = nullptr;
    TLabelW* NameVidGridLabel = nullptr;
    TDrawGrid* DohodGrid = nullptr;
    TDrawGrid* VidDohodGrid = nullptr;
    TDrawGrid* DolgGrid = nullptr;
    TDrawGrid* VozvratDolgGrid = nullptr;
    QWidget* DolgPanel = nullptr;
    QWidget* VozvratDolgPanel = nullptr;
    TLabelW* VozvratDolgLabel = nullptr;
    TTabControl* TabPlan = nullptr;
    QWidget* PanelPlanRashod = nullptr;
    QWidget* PanelPlanDohod = nullptr;
    TDrawGrid* PlanGrid = nullptr;
    TDrawGrid* VidPlanGrid = nullptr;
    TDrawGrid* PlanDohodGrid = nullptr;
    TDrawGrid* VidPlanDohodGrid = nullptr;
    QWidget* ChartPanel = nullptr;
    TLabelW* AnalisLabel1 = nullptr;
    TTabControl* TabBase = nullptr;
    std::array<QWidget*, 4> BaseTabPanels{};  // expense kinds, income kinds, purses, users
    TDrawGrid* BaseVidRashodGrid = nullptr;
    TDrawGrid* BaseVidDohodGrid = nullptr;
    QWidget* Panel1 = nullptr;
    QGroupBox* ItogiGroupBox = nullptr;
    QListWidget* ListBoxPurse = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QGroupBox* SeathGroupBox = nullptr;
    QScrollArea* ScrollBox2 = nullptr;
    TLabelW* ResultSeathLabel = nullptr;
    QLineEdit* SearchEdit = nullptr;
    QPushButton* SearchForwardButton = nullptr;
    QPushButton* SearchBackButton = nullptr;
    QCheckBox* WholeCheckBox = nullptr;
    QCheckBox* RegisterCheckBox = nullptr;
    TRadioGroup* FilterCheckListBox = nullptr;
    QGroupBox* FilterGroupBox = nullptr;
    QScrollArea* ScrollBox3 = nullptr;  // the filter totals' scroll box
    QWidget* NameGridPanel = nullptr;
    TLabelW* NameGridLabel = nullptr;
    QTimer* MainBtnPanelTimer = nullptr;
    QTimer* TimerAutoSave = nullptr;
    TBasesPage BasesPage;  // tabs 2 and 3 of the bases page

    // -- the toolkit's handlers ---------------------------------------------------------
    void FormCreate() override;
    void FormActivate() override;
    void FormKeyDown(uint16_t& key, TShiftState shift) override;
    void FormResize() override;
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;

    // -- other methods ---------------------------------------------------------------------
    void CollectPanelButtons();
    void SetupPanelButton(TPageEntry* entry, const QString& caption);
    void SetupButtonPanel();
    void AttachPanelEntryEvents(TPageEntry* entry);
    void AttachButtonPanelEvents();
    void SetupCaptionPanels();
    void LayoutMainWindow();
    void PositionLowerPanel();
    void ApplyButtonFonts();
    void RedrawDebtPointer();

    // The load sequence of a log-in (FormActivate's guarded block); true
    // when it ran. Running it again after a move of the databases rebuilds
    // nothing that exists.
    bool RunLoadSequence();
    // The save sequence of the close: every table with its repayments, the
    // kind tables, the purses, the settings, the last user (SaveTables),
    // then the automatic copy. What could not be written is returned
    // (nothing is freed either way).
    QStringList SaveTables();
    QStringList SaveEverything();
    // The close's box for what SaveEverything returned: what was not
    // written, the folders written but not flushed, and the tables the copy
    // lacks. unsaved: something typed would be lost by leaving.
    QStringList CloseReport(const QStringList& failed, bool& unsaved) const;

    // The kind grids beside the tables show one column per kind and one row
    // per name level of their kind table.
    void FitKindGrids();

    // The plans tab and the bases tab shown: their panel and their view.
    void ShowPlanTab(int tab);
    void ShowBasesTab(int tab);
    // The bases page's tabs laid out for the page's size (nothing switched).
    void LayoutBasesTabs(int tab);
    // The search panel laid out for its box (after the lower panel's boxes
    // were arranged).
    void LayoutSearchPanel();

    // Page layout numbers the page panel reads.
    int NameGridTop(bool analysisPage) const { return analysisPage ? FNameGridTopAnalis : FNameGridTop; }
    int AvailablePageHeight() const { return FAvailablePageHeight; }
    bool Closing() const { return FClosing; }
    bool Loaded() const { return FLoaded; }
    // The caption, with the note that the base was not read while its folder
    // could not be (BaseNotRead); called again when that becomes known.
    void ShowCaption(const QString& caption);
    void ShowCaption() { ShowCaption(FCaption); }
    ILogInStep* LogIn() const { return FLogIn; }

    // -- IMainWindowLink ------------------------------------------------------------------
    QWidget* Window() override { return this; }
    void SetUserCaption(const QString& userName) override;
    void ShowAfterLogIn() override;
    void SetWindowEnabled(bool enabled) override;
    void RefreshForUser() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void CreateComponents();
    void CreateToolBar();
    void CreatePages();
    void CreateLowerPanel();
    void CreateMenus();
    void ComputeMetrics();
    void WireSearchControls();
    void FitGroupScrollBoxes();
    void OfferRestoreWhenDamaged();
    void RefreshShownPage();

    ILogInStep* FLogIn;
    TVistaAltFix* FVistaAltFix = nullptr;
    bool FClosing = false;
    bool FLoaded = false;
    // Why each item SaveTables returned failed, in Russian (empty when
    // nobody said why).
    QStringList FSaveReasons;
    // The tables the close's automatic copy was made without, and why.
    QStringList FCopyLacking;
    QStringList FCopyLackingReasons;
    // The file that copy went to when it was written beside the day's copy.
    QString FCopyBeside;
    // The caption as last set, without the note of an unread base.
    QString FCaption;
    bool FKindsLoading = false;
    int FNameGridTop = 0;
    int FNameGridTopAnalis = 0;
    int FAvailablePageHeight = 0;
};

// The main window of the running program (nullptr when none).
THestovarForm* HestovarForm();
