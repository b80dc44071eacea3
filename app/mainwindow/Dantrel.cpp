#include "Dantrel.h"

#include "AnalisPanel.h"
#include "ArhiveUnit.h"
#include "Basa_Unit.h"
#include "ButtonUnit.h"
#include "BaseGridUnit.h"
#include "CellLogic.h"
#include "CellPaint.h"
#include "DolgPage.h"
#include "DolgUnit.h"
#include "FilterFormUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "ItogiUnit.h"
#include "KindPickerUnit.h"
#include "MainBtnPanelUnit.h"
#include "MainMenuUnit.h"
#include "MainKindGridsHost.h"
#include "MainWindowTexts.h"
#include "ModelMessages.h"
#include "MenuUnit.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "RashodGridUnit.h"
#include "SaveLoadBase.h"
#include "VistaAltFixUnit.h"

#include "kdAtomicFile.h"
#include "kdTextLiteral.h"

#include "LabelW.h"
#include "MessageBoxUnit.h"
#include "vclColors.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

namespace {

QPointer<THestovarForm> GForm;

// Design sizes of the form resource.
constexpr int DesignClientWidth = 1136;
constexpr int DesignClientHeight = 641;
constexpr int MinimumWidth = 650;
constexpr int MinimumHeight = 488;
constexpr int ButtonPanelWidth = 100;
constexpr int AutoSaveInterval = 180000;
// The width of the form's hidden up-down control: the general margin.
constexpr int UpDownWidth = 17;
// What a button needs beside its caption's characters.
constexpr int ButtonTextMargin = 16;
constexpr int DefaultLowerPanelHeight = 250;

QWidget* Panel(QWidget* parent, TColor color = clBtnFace)
{
    auto* panel = new QWidget(parent);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    panel->setPalette(pal);
    return panel;
}

// A title bar: a panel with its caption label at left 4, centred vertically.
TLabelW* TitleLabel(QWidget* panel, const QString& text)
{
    auto* label = new TLabelW(panel);
    label->SetTextW(text);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->AdjustSize();
    label->move(4, std::max(0, (panel->height() - label->height()) / 2));
    return label;
}

} // namespace

THestovarForm* HestovarForm()
{
    return GForm.data();
}

THestovarForm::THestovarForm(ILogInStep* logIn) : FLogIn(logIn)
{
    setObjectName(QStringLiteral("HestovarForm"));
    ShowCaption(T(MainWindowTexts::MainCaption));
    resize(DesignClientWidth, DesignClientHeight);
    setMinimumSize(MinimumWidth, MinimumHeight);
    SetKeyPreview(true);
    CreateComponents();
    GForm = this;
}

THestovarForm::~THestovarForm()
{
    TMyTypeUi* ui = MyTypeUiStarted() ? &MyTypeUi() : nullptr;
    if (ui && ui->MainForm == this)
        ui->MainForm = nullptr;
}

// ---------------------------------------------------------------------------
// Components

void THestovarForm::CreateComponents()
{
    CreateMenus();
    ClientArea = new QWidget(this);
    StatusBar1 = Panel(this);
    StatusBar1->setFixedHeight(QFontMetrics(font()).height() + 8);
    CreateToolBar();

    MainBtnPanel = Panel(ClientArea, clGradientInactiveCaption);
    MainBtnPanel->setObjectName(QStringLiteral("MainBtnPanel"));
    CollectPanelButtons();

    NameGridPanel = Panel(ClientArea, clGradientInactiveCaption);
    NameGridPanel->setObjectName(QStringLiteral("NameGridPanel"));
    NameGridPanel->resize(NameGridPanel->width(), QFontMetrics(font()).height() * 3 / 2 + 4);
    NameGridLabel = TitleLabel(NameGridPanel, PageTitles().value(PageRashod));

    MainNotebook = new QStackedWidget(ClientArea);
    MainNotebook->setObjectName(QStringLiteral("MainNotebook"));
    CreatePages();
    CreateLowerPanel();

    MainBtnPanelTimer = new QTimer(this);
    MainBtnPanelTimer->setInterval(TMainBtnPanelClass::HoverInterval);
    TimerAutoSave = new QTimer(this);
    TimerAutoSave->setInterval(AutoSaveInterval);
}

void THestovarForm::CreateMenus()
{
    // The menus, the popups and the clear-tables dialog; owned by this window.
    new TMainMenuClass(this);
}

void THestovarForm::CreateToolBar()
{
    ToolBar = Panel(ClientArea);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    auto button = [this](const char16_t* caption, bool shown) {
        auto* b = new QPushButton(T(caption), ToolBar);
        b->setFocusPolicy(Qt::NoFocus);
        b->setVisible(shown);
        b->setEnabled(shown);
        return b;
    };
    PravkaButton = button(ModelTexts::PravkaCaption, true);
    DeleteButton = button(ModelTexts::DeleteRowCaption, true);
    AddVidButton = button(ModelTexts::AddVidCaption, false);
    DelVidButton = button(ModelTexts::DelVidCaption, false);
    RenameVidButton = button(ModelTexts::RenameVidCaption, false);
    BaseUserButton = button(MainWindowTexts::BaseUserButton, false);
    ParolButton = button(MainWindowTexts::ParolButton, false);
    TransferMoneyButton = button(MainWindowTexts::TransferMoneyButton, false);
}

void THestovarForm::CreatePages()
{
    // The grids are bare here: their units set them up, tag and wire them
    // (creation steps 9-11).
    for (size_t i = 0; i < Pages.size(); ++i) {
        Pages[i] = new QWidget(MainNotebook);
        MainNotebook->addWidget(Pages[i]);
    }
    Pages[PageRashod]->setObjectName(QStringLiteral("RashodPage"));
    Pages[PageDohod]->setObjectName(QStringLiteral("DohodPage"));
    Pages[PageDolg]->setObjectName(QStringLiteral("DolgPage"));
    Pages[PagePlan]->setObjectName(QStringLiteral("PlanPage"));
    Pages[PageAnalis]->setObjectName(QStringLiteral("AnailsPage"));
    Pages[PageBase]->setObjectName(QStringLiteral("BasePage"));

    // Page 0 and 1: the table, the kinds title bar (one bar, moved to the
    // page on show) and the kind grid under it.
    RashodGrid = new TDrawGrid(Pages[PageRashod]);
    VidRashodGrid = new TDrawGrid(Pages[PageRashod]);
    NameVidGridPanel = Panel(Pages[PageRashod], clGradientInactiveCaption);
    NameVidGridPanel->resize(NameVidGridPanel->width(), QFontMetrics(font()).height() * 3 / 2 + 4);
    NameVidGridLabel = TitleLabel(NameVidGridPanel, KindTableTitles().value(0));
    DohodGrid = new TDrawGrid(Pages[PageDohod]);
    VidDohodGrid = new TDrawGrid(Pages[PageDohod]);

    // Page 2: debts, and beside them the repayments of the current debt.
    DolgPanel = Panel(Pages[PageDolg], clGradientInactiveCaption);
    DolgPanel->resize(DolgPanel->width(), NameVidGridPanel->height());
    VozvratDolgPanel = Panel(Pages[PageDolg], clGradientInactiveCaption);
    VozvratDolgPanel->resize(VozvratDolgPanel->width(), NameVidGridPanel->height());
    VozvratDolgLabel = TitleLabel(VozvratDolgPanel, QString());
    DolgGrid = new TDrawGrid(Pages[PageDolg]);
    VozvratDolgGrid = new TDrawGrid(Pages[PageDolg]);
    VozvratDolgGrid->SetTag(TagVozvrat);
    VozvratDolgGrid->SetColCount(int(LayoutByTag(TagVozvrat).size()));
    VozvratDolgGrid->SetFixedCols(0);
    VozvratDolgGrid->SetFixedRows(1);
    VozvratDolgGrid->SetFixedColor(ToQColor(clGradientInactiveCaption));
    DolgClass().AttachRepaymentGridEvents(*VozvratDolgGrid);
    CreateDebtPointer(Pages[PageDolg], DolgGrid);

    // Page 3: the plans, one panel per tab.
    TabPlan = new TTabControl(Pages[PagePlan]);
    TabPlan->SetTabs({T(MainWindowTexts::PlanTabs[0]), T(MainWindowTexts::PlanTabs[1])});
    PanelPlanRashod = new QWidget(TabPlan);
    PanelPlanDohod = new QWidget(TabPlan);
    PanelPlanDohod->hide();
    PlanGrid = new TDrawGrid(PanelPlanRashod);
    VidPlanGrid = new TDrawGrid(PanelPlanRashod);
    PlanDohodGrid = new TDrawGrid(PanelPlanDohod);
    VidPlanDohodGrid = new TDrawGrid(PanelPlanDohod);
    TabPlan->OnChange = [this](QObject*) { ShowPlanTab(TabPlan->TabIndex()); };

    // Page 4: the analysis; its controls are built into ChartPanel.
    ChartPanel = Panel(Pages[PageAnalis], clWindow);
    AnalisLabel1 = new TLabelW(ChartPanel);
    AnalisLabel1->SetTextW(T(MainWindowTexts::NoAnalysisData));
    AnalisLabel1->AdjustSize();

    // Page 5: kinds, purses and transfers, users.
    TabBase = new TTabControl(Pages[PageBase]);
    QStringList tabs;
    for (const char16_t* t : MainWindowTexts::BaseTabs)
        tabs << T(t);
    TabBase->SetTabs(tabs);
    // The kinds tabs' panels and grids come at creation step 11
    // (SetupKindGrids); the purses and users panels with their grids at the
    // first load (SetupPurseTables).
    BasesPage.Tabs = TabBase;
    TabBase->OnChange = [this](QObject*) { ShowBasesTab(TabBase->TabIndex()); };
}

void THestovarForm::CreateLowerPanel()
{
    Panel1 = Panel(ClientArea);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->resize(Panel1->width(), DefaultLowerPanelHeight);

    ItogiGroupBox = new QGroupBox(Panel1);
    ListBoxPurse = new QListWidget(ItogiGroupBox);
    ListBoxPurse->hide();
    ScrollBox1 = new QScrollArea(ItogiGroupBox);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidget(new QWidget);
    ScrollBox1->setWidgetResizable(true);

    SeathGroupBox = new QGroupBox(Panel1);
    ScrollBox2 = new QScrollArea(SeathGroupBox);
    ScrollBox2->setFrameShape(QFrame::NoFrame);
    auto* searchArea = new QWidget;
    ScrollBox2->setWidget(searchArea);
    ScrollBox2->setWidgetResizable(true);
    // Only the heights are set here: SetupSearchControls places the
    // controls for the box's size (LayoutSearchPanel).
    const int h = QFontMetrics(font()).height();
    SearchEdit = new QLineEdit(searchArea);
    SearchEdit->resize(180, h + 8);
    SearchForwardButton = new QPushButton(T(ModelTexts::SearchForward), searchArea);
    SearchForwardButton->resize(110, h + 8);
    SearchBackButton = new QPushButton(T(ModelTexts::SearchBack), searchArea);
    SearchBackButton->resize(110, h + 8);
    WholeCheckBox = new QCheckBox(T(MainWindowTexts::WholeWordBox), searchArea);
    WholeCheckBox->resize(180, h + 4);
    RegisterCheckBox = new QCheckBox(T(MainWindowTexts::CaseBox), searchArea);
    RegisterCheckBox->resize(180, h + 4);
    ResultSeathLabel = new TLabelW(searchArea);
    ResultSeathLabel->resize(180, h + 2);
    for (QWidget* w : std::initializer_list<QWidget*>{SearchForwardButton, SearchBackButton, WholeCheckBox,
                                                      RegisterCheckBox})
        w->setFocusPolicy(Qt::NoFocus);

    ItogiGroupBox->installEventFilter(this);
    SeathGroupBox->installEventFilter(this);

    FilterCheckListBox = new TRadioGroup(Panel1);
    FilterCheckListBox->SetItems(FilterPresetItems());
    FilterGroupBox = new QGroupBox(Panel1);
    FilterGroupBox->installEventFilter(this);
    ScrollBox3 = new QScrollArea(FilterGroupBox);
    ScrollBox3->setFrameShape(QFrame::NoFrame);
    ScrollBox3->setWidget(new QWidget);
    ScrollBox3->setWidgetResizable(true);
}

void THestovarForm::CollectPanelButtons()
{
    for (int page = 0; page < int(Entries.size()); ++page)
        Entries[size_t(page)] = new TPageEntry(page, MainBtnPanel);
    Entries[PageRashod]->setObjectName(QStringLiteral("BtnRashod"));
    Entries[PageDohod]->setObjectName(QStringLiteral("BtnDohod"));
    Entries[PageDolg]->setObjectName(QStringLiteral("BtnDolg"));
    Entries[PagePlan]->setObjectName(QStringLiteral("BtnPlan"));
    Entries[PageAnalis]->setObjectName(QStringLiteral("BtnAnalis"));
    Entries[PageBase]->setObjectName(QStringLiteral("BtnBase"));
}

void THestovarForm::SetupPanelButton(TPageEntry* entry, const QString& caption)
{
    entry->Label()->SetTextW(caption);
    entry->Label()->AdjustSize();
    entry->LayoutContents();
}

void THestovarForm::SetupButtonPanel()
{
    const QStringList captions = PageButtonCaptions();
    const int height = std::max(Entries[0]->sizeHint().height(), 60 + 3 * QFontMetrics(font()).height());
    for (TPageEntry* entry : Entries) {
        entry->setGeometry(0, entry->Page() * height, ButtonPanelWidth, height);
        SetupPanelButton(entry, captions.value(entry->Page()));
    }
}

void THestovarForm::AttachPanelEntryEvents(TPageEntry* entry)
{
    connect(entry, &TPageEntry::MouseMoved, this, [] { MainBtnPanelClass().ImageMouseMove(); });
    connect(entry, &QAbstractButton::clicked, this, [entry] { MainBtnPanelClass().SwitchPage(entry); });
    connect(entry->Label(), &TLabelW::clicked, this,
            [label = entry->Label()] { MainBtnPanelClass().SwitchPage(label); });
}

void THestovarForm::AttachButtonPanelEvents()
{
    MyTypeUi().MyArrayPanel.clear();
    for (TPageEntry* entry : Entries) {
        MyTypeUi().MyArrayPanel.emplace_back(entry);
        AttachPanelEntryEvents(entry);
    }
    MyTypeUi().MainBtnPanelTimer = MainBtnPanelTimer;
    connect(MainBtnPanelTimer, &QTimer::timeout, this, [] { MainBtnPanelClass().HoverTimer(); });
}

void THestovarForm::ComputeMetrics()
{
    const int h = QFontMetrics(font()).height();
    MyTypeUi().GridRowHeight = h + h / 2;
    MyTypeUi().LayoutMargin = UpDownWidth;
    MyTypeUi().ButtonWidthMargin = ButtonTextMargin;
    MyTypeUi().LowerPanelHeight = Panel1->height();
}

void THestovarForm::WireSearchControls()
{
    // The filter form is made after this window: the handlers find it when
    // they run, never a form that does not exist yet.
    connect(SearchEdit, &QLineEdit::textChanged, this, [] {
        if (TFilterForm* f = FilterForm())
            f->SearchTextChange();
    });
    TControlEvents::Attach(SearchEdit)->OnKeyPress() = [](QObject*, QChar& key) {
        if (TFilterForm* f = FilterForm())
            f->SearchEditKeyPress(key);
    };
    for (QCheckBox* box : {WholeCheckBox, RegisterCheckBox})
        connect(box, &QCheckBox::clicked, this, [] {
            if (TFilterForm* f = FilterForm())
                f->SearchOptionClick();
        });
    for (QPushButton* button : {SearchForwardButton, SearchBackButton})
        connect(button, &QPushButton::clicked, this, [button] {
            if (TFilterForm* f = FilterForm())
                f->SearchButtonClick(button);
        });
}

// ---------------------------------------------------------------------------
// Creation

void THestovarForm::FormCreate()
{
    TVclForm::FormCreate();
    TMyType& my = MyType();
    // 1. The bars, the form and the margin measure; no damaged table yet.
    MyTypeUi().MainForm = this;
    MyTypeUi().PursePagePanel = MainBtnPanel;
    MyTypeUi().LayoutMargin = UpDownWidth;
    LoadState().DamagedTableFound = false;
    // 2.
    FVistaAltFix = new TVistaAltFix(this);
    // 3, 4. The lower panel's boxes.
    MyTypeUi().ItogiScrollBox = ScrollBox1;
    MyTypeUi().ListBoxPurse = ListBoxPurse;
    ListBoxPurse->viewport()->installEventFilter(this);
    MyTypeUi().SearchBox = SeathGroupBox;
    MyTypeUi().FilterItogiBox = FilterGroupBox;
    MyTypeUi().FilterScrollBox = ScrollBox3;
    MyTypeUi().ItogiGroupBox = ItogiGroupBox;
    MyTypeUi().FilterCheckListBox = FilterCheckListBox;
    // 5. Search controls.
    MyTypeUi().SearchEdit = SearchEdit;
    MyTypeUi().SearchForwardButton = SearchForwardButton;
    MyTypeUi().SearchBackButton = SearchBackButton;
    MyTypeUi().WholeCheckBox = WholeCheckBox;
    MyTypeUi().RegisterCheckBox = RegisterCheckBox;
    WireSearchControls();
    // 6.
    FClosing = false;
    my.SearchActive = false;
    SearchEdit->clear();
    SetTaskbarButton(true);
    // 7.
    MyTypeUi().MainNotebook = MainNotebook;
    MainNotebook->setCurrentIndex(PageRashod);
    AttachButtonPanelEvents();
    MyTypeUi().LowerPanel = Panel1;
    // 8.
    ComputeMetrics();
    // 9.
    SetupMainTableGrids(*this);
    // 10. The other grids and panels go into the state object.
    LinkRepaymentGrid(VozvratDolgGrid);
    // The selected cell's colours every owner-drawn grid reads (purses,
    // transfers, users, repayments); unset they paint black on black.
    TRashodGridClass::SelectionColor();
    VozvratDolgGrid->SetDefaultRowHeight(MyTypeUi().GridRowHeight);
    my.VidRashodGrid = LinkGrid(VidRashodGrid);
    my.VidDohodGrid = LinkGrid(VidDohodGrid);
    my.VidPlanGrid = LinkGrid(VidPlanGrid);
    my.VidPlanDohodGrid = LinkGrid(VidPlanDohodGrid);
    my.VidRashodView.Tag = TagBaseVidRashod;
    my.VidDohodView.Tag = TagBaseVidDohod;
    MyTypeUi().TabBase = TabBase;
    MyTypeUi().TabPlan = TabPlan;
    MyTypeUi().MyMenu = MyMenu;
    MyTypeUi().MyPopupMenu = MyPopupMenu;
    MyTypeUi().DolgPanel1 = DolgPanel;
    MyTypeUi().DolgPanel2 = VozvratDolgPanel;
    MyTypeUi().PageTitlePanel = NameVidGridPanel;
    RashodGridClass().SetGridTags(MainWindowGrids(*this));
    SetRepaymentCaptionLabel(VozvratDolgLabel);
    // 11. The grid events, the cell editors and the bases page's kind
    // grids; the menus and the tool-bar handlers are wired by their units.
    AttachMainWindowGrids(*this);
    MyTypeUi().PravkaButton = PravkaButton;
    MyTypeUi().DeleteButton = DeleteButton;
    MyTypeUi().AddVidButton = AddVidButton;
    MyTypeUi().DelVidButton = DelVidButton;
    MyTypeUi().RenameVidButton = RenameVidButton;
    MyTypeUi().BaseUserButton = BaseUserButton;
    MyTypeUi().ParolButton = ParolButton;
    MyTypeUi().TransferMoneyButton = TransferMoneyButton;
    ButtonClass().AttachToolbarButtons(this);
    connect(PravkaButton, &QPushButton::clicked, this, [] { MainBtnPanelClass().PravkaButtonClick(); });
    // 12.
    MainNotebook->setCurrentIndex(PageRashod);
    // 16. Tables are saved at the moments the program names, never by a timer.
    connect(TimerAutoSave, &QTimer::timeout, this, [] { SaveLoadBase().AutoSaveTimer(); });
    TimerAutoSave->start();
    // 17.
    MyTypeUi().ResultSeathLabel = ResultSeathLabel;
    ResultSeathLabel->SetTextW(QString());
    FilterCheckListBox->SetMuted(false);
    GeneralUi().CreateGroupCaptions();
    // 18.
    my.KindSearchActive = false;
    my.KindSearchCell = QPoint(-1, -1);
    SetupButtonPanel();
    {
        TAnalisHost host;
        host.MainForm = this;
        host.TopParent = ToolBar->parentWidget();
        host.TopReference = ToolBar;
        host.ChartPanel = ChartPanel;
        host.NoDataLabel = AnalisLabel1;
        host.Notebook = MainNotebook;
        host.CaptionLabel = NameGridLabel;
        host.ExpensesGrid = RashodGrid;
        // The notebook reaches down to the lower panel on this page.
        host.LayoutAroundPage = [this] {
            LayoutMainWindow();
            const int lower = Panel1->isVisible() ? Panel1->height() : 0;
            MainNotebook->resize(MainNotebook->width(),
                                 std::max(0, MainBtnPanel->height() - MainNotebook->y() - lower));
            ChartPanel->setGeometry(0, 0, MainNotebook->width(), MainNotebook->height());
        };
        AnalisClass().BuildNameChooser(host);
        AnalisClass().BuildAnalysisPanel(host);
    }
    ButtonClass().AttachLowerPanelEvents(this);
    // 19. The tool-bar buttons share the height "Исправить запись" needs.
    GeneralUi().FitControlHeight(PravkaButton, PravkaButton->text());
    MyTypeUi().ButtonHeight = PravkaButton->height();
    MyTypeUi().ActionAreaHeight = MyTypeUi().ButtonHeight + 8;
    for (QPushButton* b : {DeleteButton, AddVidButton, DelVidButton, RenameVidButton, BaseUserButton, ParolButton,
                           TransferMoneyButton})
        b->resize(b->width(), MyTypeUi().ButtonHeight);
    for (QPushButton* b : {PravkaButton, DeleteButton, AddVidButton, DelVidButton, RenameVidButton, BaseUserButton,
                           ParolButton, TransferMoneyButton})
        b->move(b->x(), 4);
    ToolBar->resize(ToolBar->width(), MyTypeUi().ActionAreaHeight);
    LayoutMainWindow();
}

bool THestovarForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && ListBoxPurse && watched == ListBoxPurse->viewport()) {
        GeneralUi().ListBoxPurseMouseDown();
        return true;
    }
    if (e->type() == QEvent::Resize &&
        (watched == ItogiGroupBox || watched == SeathGroupBox || watched == FilterGroupBox))
        FitGroupScrollBoxes();
    return TVclForm::eventFilter(watched, e);
}

void THestovarForm::LayoutSearchPanel()
{
    // The scroll box first: the search layout is computed from its size.
    FitGroupScrollBoxes();
    if (TFilterForm* f = FilterForm())
        f->SetupSearchControls(SearchEdit, SearchForwardButton, ResultSeathLabel, RegisterCheckBox, WholeCheckBox,
                               SearchBackButton);
}

void THestovarForm::FitGroupScrollBoxes()
{
    // The scroll boxes fill their group below its caption.
    const int top = QFontMetrics(font()).height() + 4;
    const auto fill = [top](QWidget* group, QWidget* box) {
        if (group && box)
            box->setGeometry(5, top, std::max(0, group->width() - 10), std::max(0, group->height() - top - 5));
    };
    fill(ItogiGroupBox, ScrollBox1);
    fill(SeathGroupBox, ScrollBox2);
    fill(FilterGroupBox, ScrollBox3);
}

// ---------------------------------------------------------------------------
// Log-in

void THestovarForm::SetUserCaption(const QString& userName)
{
    MyType().TitleText = userName;
    ShowCaption(T(MainWindowTexts::MainCaption) + T(ModelTexts::CaptionUser) + userName);
}

void THestovarForm::ShowCaption(const QString& caption)
{
    FCaption = caption;
    setWindowTitle(BaseNotRead() ? caption + T(MainWindowTexts::BaseNotReadNote) : caption);
}

void THestovarForm::ShowAfterLogIn()
{
    setEnabled(true);
    if (!isVisible())
        showMaximized();
    raise();
    activateWindow();
    // Without a window manager nothing may activate the window: the load
    // then runs on the loop's first pass (still once: the mode guards it).
    QTimer::singleShot(0, this, [this] {
        if (FLogIn && FLogIn->Mode() == 0)
            FormActivate();
    });
}

void THestovarForm::SetWindowEnabled(bool enabled)
{
    setEnabled(enabled);
}

void THestovarForm::FormActivate()
{
    TVclForm::FormActivate();
    // While the log-in form is on show its mode is its own: a log-in there
    // (another folder's bases) has not been accepted yet.
    if (FLogIn && FLogIn->Showing())
        return;
    if (FLogIn && FLogIn->Mode() == 0 && !MyType().BaseFolder.isEmpty()) {
        // Later activations (after a dialog, after another window, or one
        // while the load shows a dialog) skip the load.
        FLogIn->SetMode(1);
        RunLoadSequence();
    } else if (FLogIn && FLogIn->Mode() != 0) {
        // Back from a change of user: "Базы пользователей" shows the form
        // in its current mode, which is the bases of users again.
        FLogIn->SetMode(1);
    }
    OfferRestoreWhenDamaged();
}

void THestovarForm::OfferRestoreWhenDamaged()
{
    if (!LoadState().DamagedTableFound || !FLoaded)
        return;
    LoadState().DamagedTableFound = false;
    ArhiveType().RestoreFromAutoCopy();
}

bool THestovarForm::RunLoadSequence()
{
    TMyType& my = MyType();
    TSaveLoadBaseClass& io = SaveLoadBase();
    TMainBtnPanelClass& panel = MainBtnPanelClass();
    // 1. The last page entry stays visible.
    const int entryBottom = Entries[PageBase]->mapTo(this, QPoint(0, Entries[PageBase]->height())).y();
    setMinimumHeight(std::max(MinimumHeight - FrameHeight(), entryBottom + MyTypeUi().GridRowHeight));
    // 2.
    SetButtonTag(PravkaButton, 0);
    FKindsLoading = true;
    panel.ResetVisitedPages();
    MainNotebook->setCurrentIndex(PageRashod);
    // 3. Every kind grid at the standard row height.
    for (TDrawGrid* g : {VidRashodGrid, VidDohodGrid, VidPlanGrid, VidPlanDohodGrid, BaseVidRashodGrid,
                         BaseVidDohodGrid})
        g->SetDefaultRowHeight(MyTypeUi().GridRowHeight);
    SetupCaptionPanels();
    // Any table of the load may tell of damage: the window under that
    // message is laid out already, not left as it was made.
    LayoutMainWindow();
    GeneralUi().UpdateCommandsForPage(PageRashod);
    GeneralUi().ArrangeRecordButtons();
    ApplyButtonFonts();
    GeneralUi().ArrangePanelControls(Panel1, ItogiGroupBox, FilterCheckListBox, FilterGroupBox, SeathGroupBox);
    panel.LayoutLowerPanel(PageRashod);
    LayoutSearchPanel();
    GeneralUi().LayoutTablePage(my.RashodView);
    // 4. What a killed save left behind goes first.
    RemoveLeftoverTempFiles();
    io.LoadKindTable(my.VidRashodView, QStringLiteral("vidrashod"));
    io.LoadKindTable(my.VidDohodView, QStringLiteral("viddohod"));
    FKindsLoading = false;
    io.LoadKindGrid(TagBaseVidRashod, QStringLiteral("vidrashod"));
    io.LoadKindGrid(TagBaseVidDohod, QStringLiteral("viddohod"));
    // 5. Made once; a second load finds them.
    PurseClass().SetupPurseTables(BasesPage, my.PurseView, my.UserView, my.TransferView);
    for (const TDataGrid* view : {&my.PurseView, &my.UserView, &my.TransferView})
        RashodGridClass().AttachBasesTableGrid(GridOf(view->Grid));
    BaseTabPanels[2] = BasesPage.PursePanel;
    BaseTabPanels[3] = BasesPage.UsersPanel;
    TDrawGrid* usersGrid = GridOf(my.UserView.Grid);
    if (usersGrid && !usersGrid->OnKeyDown)
        usersGrid->OnKeyDown = [this](QObject*, int& key, TShiftState shift) {
            if (FLogIn)
                FLogIn->UserGridKeyDown(key, shift);
        };
    // 6.
    io.LoadPurseTable(QStringLiteral("purse"));
    io.LoadTransferTable(my.TransferView, QStringLiteral("transfer_purse"));
    PurseClass().FillPurseBox(BasesPage.Panel, BasesPage.PursePanel);
    // 7.
    LayoutMainWindow();
    RashodGrid->resize(Pages[PageRashod]->width(), RashodGrid->height());
    // 8. The tables and the settings.
    io.LoadBase();
    FitKindGrids();
    // 9.
    MainNotebook->resize(MainNotebook->width(),
                         std::max(0, MainBtnPanel->height() - ToolBar->height() - NameGridPanel->height() -
                                         Panel1->height()));
    // 10.
    my.SwitchCurrentView(&my.RashodView);
    my.SwitchCurrentVidView(&my.VidRashodView);
    // 11.
    for (TDataGrid* view : {&my.RashodView, &my.DohodView, &my.DolgView, &my.PlanView})
        GeneralUi().LayoutTablePage(*view);
    VidPlanDohodGrid->resize(VidPlanGrid->width(), VidPlanDohodGrid->height());
    GeneralUi().LayoutTablePage(my.PlanDohodView);
    // 12.
    if (MainNotebook->currentIndex() == PageRashod && RashodGrid->isVisible())
        RashodGrid->SetFocus();
    GeneralUi().LayoutTablePage(*my.CurrentView());
    // 13.
    RashodGridClass().SortByDateAtStart(*my.CurrentView());
    RashodGridClass().SortAllKindsAtStart();
    // 14.
    my.PursesTotal = GeneralClass().ShowPurseTotal(PurseRateField, PurseBalanceField);
    GeneralClass().ShowTotals(my.CurrentView());
    // 15.
    GeneralUi().UpdateCommandsForPage(PageRashod);
    GeneralUi().SelectLastRowStart(RashodGrid);
    panel.MarkPageVisited(PageRashod);
    for (TPageEntry* entry : Entries)
        entry->SetLowered(entry->Page() == PageRashod);
    // 16.
    RashodGridClass().ApplyGridColors(MainWindowGrids(*this));
    ToolBar->move(ToolBar->x(), 0);
    NameGridPanel->move(NameGridPanel->x(), ToolBar->height());
    MainNotebook->move(MainNotebook->x(), NameGridPanel->y() + NameGridPanel->height());
    // 17.
    ShowBasesTab(TabBase->TabIndex() < 0 ? 0 : TabBase->TabIndex());
    ItogiObject().CreateTotalsPanels();
    ItogiObject().ResizeTotalsPanels();
    GeneralClass().SyncPurseTotalsTables();
    GeneralClass().ShowTotals(my.CurrentView());
    GeneralUi().HideEditors();
    BaseGridClass().LayoutBasesPage();
    // 18.
    GeneralUi().ArrangeRecordButtons();
    ApplyButtonFonts();
    GeneralUi().ArrangePanelControls(Panel1, ItogiGroupBox, FilterCheckListBox, FilterGroupBox, SeathGroupBox);
    panel.LayoutLowerPanel(PageRashod);
    LayoutSearchPanel();
    ItogiObject().ResizeTotalsPanels();
    panel.TotalsCaption(PageRashod);
    FLoaded = true;
    // 19. A first start shows the information dialog once, over the
    // loaded window (its "Ok" does not bring the log-in form back).
    if (FLogIn && FLogIn->TakeFirstStart())
        if (TBase_Form* info = Base_Form()) {
            info->SetTag(0);
            info->Relayout(0);
            info->ShowModalOver(this);
            info->SetTag(1);
        }
    // 20.
    if (TDataGrid* view = my.CurrentView()) {
        TRadioGroupMute mute(FilterCheckListBox);
        FilterCheckListBox->SetItemIndex(view->FilterMode);
    }
    return true;
}

void THestovarForm::RefreshForUser()
{
    // The log-in form loaded the new user's base; shown here without a
    // second load: the kind grids fitted, the purse box, the page on show.
    FitKindGrids();
    PurseClass().FillPurseBox(BasesPage.Panel, BasesPage.PursePanel);
    RefreshShownPage();
}

void THestovarForm::RefreshShownPage()
{
    TMyType& my = MyType();
    int page = MainNotebook->currentIndex();
    if (page == PageAnalis || page == PageBase)
        page = PageRashod;
    MainBtnPanelClass().SwitchPage(Entries[size_t(page)]);
    my.PursesTotal = GeneralClass().ShowPurseTotal(PurseRateField, PurseBalanceField);
    if (page <= PagePlan)
        GeneralClass().ShowTotals(my.CurrentView());
}

void THestovarForm::FitKindGrids()
{
    KindPickerClass().SyncAllKindGrids();
}

// ---------------------------------------------------------------------------
// Tabs of the plans and bases pages

void THestovarForm::ShowPlanTab(int tab)
{
    TMyType& my = MyType();
    const bool income = tab == 1;
    PanelPlanRashod->setVisible(!income);
    PanelPlanDohod->setVisible(income);
    // The tabs fill the page; the tab's panel their display area.
    TabPlan->setGeometry(0, 0, Pages[PagePlan]->width(), Pages[PagePlan]->height());
    const QRect inner = TabPlan->DisplayRect();
    PanelPlanRashod->setGeometry(inner);
    PanelPlanDohod->setGeometry(inner);
    if (MainNotebook->currentIndex() != PagePlan)
        return;
    my.SwitchCurrentView(income ? &my.PlanDohodView : &my.PlanView);
    NameVidGridPanel->setParent(income ? PanelPlanDohod : PanelPlanRashod);
    NameVidGridLabel->SetTextW(KindTableTitles().value(income ? 1 : 0));
    NameVidGridPanel->show();
    GeneralUi().LayoutTablePage(*my.CurrentView());
    GeneralClass().ShowTotals(my.CurrentView());
    GeneralUi().UpdateCommandsForPage(PagePlan);
}

void THestovarForm::ShowBasesTab(int tab)
{
    TMyType& my = MyType();
    // The lower panel first: the purses and users tabs take its place.
    if (MainNotebook->currentIndex() == PageBase)
        MainBtnPanelClass().LayoutLowerPanel(PageBase);
    LayoutBasesTabs(tab);
    if (MainNotebook->currentIndex() != PageBase)
        return;
    switch (tab) {
    case 0:
    case 1:
        my.SwitchCurrentVidView(tab == 0 ? &my.VidRashodView : &my.VidDohodView);
        break;
    case 2:
        my.SwitchCurrentView(&my.PurseView);
        break;
    case 3:
        my.SwitchCurrentView(&my.UserView);
        break;
    default:
        break;
    }
    GeneralUi().UpdateCommandsForPage(PageBase);
}

void THestovarForm::LayoutBasesTabs(int tab)
{
    TMyType& my = MyType();
    // The purses and users tabs are laid out by their own unit; the tab
    // control fills the page and the transfer caption is as high as the
    // page caption.
    const TBasesMetrics metrics = ProgramBasesMetrics(Pages[PageBase]->height(), NameGridPanel->height());
    PurseClass().RelayoutPurses(BasesPage, metrics, my.PurseView, my.UserView, my.TransferView);
    const QRect inner = TabBase->DisplayRect();
    for (size_t i = 0; i < BaseTabPanels.size(); ++i)
        if (BaseTabPanels[i])
            BaseTabPanels[i]->setVisible(int(i) == tab);
    // The kind grids as wide as the tab's display area: the window's width
    // less the button panel would reach under the tab control's frame.
    TBasesMetrics kindMetrics = metrics;
    kindMetrics.TablesWidth = inner.width();
    PurseClass().FitGridColumns(my.VidRashodView, TabBase, kindMetrics);
    PurseClass().FitGridColumns(my.VidDohodView, TabBase, kindMetrics);
    for (size_t i = 0; i < 2; ++i)
        BaseTabPanels[i]->setGeometry(inner);  // the fit gave them the tab control's width
}

// ---------------------------------------------------------------------------
// Keys

void THestovarForm::FormKeyDown(uint16_t& key, TShiftState shift)
{
    TVclForm::FormKeyDown(key, shift);
    if (key < VK_F2 || key > VK_F7)
        return;
    const int page = key - VK_F2;
    if (MainNotebook->currentIndex() == page)
        return;
    // F4 drops the in-place date picker down instead, and the calendar of
    // the date field being typed in (the analysis period).
    if (key == VK_F4 && ((MyTypeUi().DateEdit && MyTypeUi().DateEdit->isVisible()) ||
                         qobject_cast<TDateTimePicker*>(QApplication::focusWidget())))
        return;
    Entries[size_t(page)]->click();
    key = 0;
}

// ---------------------------------------------------------------------------
// Layout

void THestovarForm::LayoutMainWindow()
{
    const int menuHeight = MyMenu->sizeHint().height();
    MyMenu->setGeometry(0, 0, width(), menuHeight);
    StatusBar1->setGeometry(0, height() - StatusBar1->height(), width(), StatusBar1->height());
    ClientArea->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight - StatusBar1->height()));
    MainBtnPanel->setGeometry(0, 0, ButtonPanelWidth, ClientArea->height());

    const int left = MainBtnPanel->width();
    const int width = std::max(0, ClientArea->width() - left - 5);
    const bool analysis = MainNotebook->currentIndex() == PageAnalis && MyTypeUi().AnalisPagePanel;
    ToolBar->setGeometry(left, 0, width, std::max(ToolBar->height(), MyTypeUi().ActionAreaHeight));
    int top = ToolBar->height();
    if (analysis)
        top = MyTypeUi().AnalisPagePanel->y() + MyTypeUi().AnalisPagePanel->height();
    NameGridPanel->setGeometry(left, top, width, NameGridPanel->height());
    (analysis ? FNameGridTopAnalis : FNameGridTop) = top;
    const int above = analysis ? MyTypeUi().AnalisPagePanel->height() : ToolBar->height();
    const int lower = Panel1->isVisible() ? Panel1->height() : 0;
    MainNotebook->setGeometry(left, top + NameGridPanel->height(), width,
                              std::max(0, MainBtnPanel->height() - above - NameGridPanel->height() - lower));
    Panel1->setGeometry(left, MainNotebook->y() + MainNotebook->height(), width, Panel1->height());
    if (AnalisLabel1 && ChartPanel) {
        ChartPanel->setGeometry(0, 0, MainNotebook->width(), MainNotebook->height());
        AnalisLabel1->move(std::max(0, (MainNotebook->width() - AnalisLabel1->width()) / 2), AnalisLabel1->y());
    }
    FAvailablePageHeight = MainBtnPanel->height() - ToolBar->height() - NameGridPanel->height();
}

void THestovarForm::PositionLowerPanel()
{
    Panel1->setGeometry(MainNotebook->x(), MainNotebook->y() + MainNotebook->height(), MainNotebook->width(),
                        Panel1->height());
}

void THestovarForm::SetupCaptionPanels()
{
    NameGridPanel->resize(NameGridPanel->width(), QFontMetrics(font()).height() * 3 / 2 + 4);
    NameGridLabel->move(4, std::max(0, (NameGridPanel->height() - NameGridLabel->height()) / 2));
    for (QWidget* panel : {NameVidGridPanel, DolgPanel, VozvratDolgPanel}) {
        panel->resize(panel->width(), NameGridPanel->height());
        // Centred by the font's line height: the repayments' caption is
        // empty here and, centred by its empty height, hung over the grid
        // once it got its text.
        for (TLabelW* label : panel->findChildren<TLabelW*>(QString(), Qt::FindDirectChildrenOnly)) {
            const int lineHeight = std::max(label->height(), QFontMetrics(label->font()).height());
            label->move(4, std::max(0, (panel->height() - lineHeight) / 2));
        }
    }
}

void THestovarForm::ApplyButtonFonts()
{
    for (QPushButton* b : {PravkaButton, DeleteButton, AddVidButton, DelVidButton, RenameVidButton, BaseUserButton,
                           ParolButton, TransferMoneyButton})
        b->setFont(font());
}

void THestovarForm::RedrawDebtPointer()
{
    TMyType& my = MyType();
    if (!my.CurrentView() || MainNotebook->currentIndex() != PageDolg)
        return;
    // The debts grid's row, never the repayment grid's: the pointer and the
    // repayments follow the current debt.
    if (TDrawGrid* grid = GridOf(my.DolgView.Grid))
        DolgClass().ShowDebtRepayments(grid->Row(), grid);
    else
        DolgClass().RedrawDebtPointer(DebtPointer());
}

void THestovarForm::FormResize()
{
    TVclForm::FormResize();
    if (FClosing || !MainNotebook)
        return;
    TMyType& my = MyType();
    const int page = MainNotebook->currentIndex();
    // 1, 2.
    LayoutMainWindow();
    // 3.
    if (page == PageAnalis || page == PageBase) {
        const int lower = Panel1->isVisible() ? Panel1->height() : 0;
        MainNotebook->resize(MainNotebook->width(), std::max(0, MainBtnPanel->height() - MainNotebook->y() - lower));
    }
    if (!FLoaded)
        return;
    // 4. The shown table pages again.
    if (TDataGrid* view = my.CurrentView()) {
        if (page == PageRashod)
            GeneralUi().LayoutTablePage(my.RashodView);
        else if (page == PageDohod)
            GeneralUi().LayoutTablePage(my.DohodView);
        else if (page == PagePlan)
            ShowPlanTab(TabPlan->TabIndex());
        if (page <= PagePlan)
            GeneralUi().LayoutTablePage(*view);
        if (page == PageBase)
            ShowBasesTab(TabBase->TabIndex());
        GeneralUi().ArrangeRecordButtons();
    }
    // 5-8.
    GeneralUi().ArrangePanelControls(Panel1, ItogiGroupBox, FilterCheckListBox, FilterGroupBox, SeathGroupBox);
    LayoutSearchPanel();
    if (TDataGrid* view = my.CurrentView(); view && view->Grid && page != PageAnalis)
        GeneralUi().CellChanged(GridOf(view->Grid));
    PositionLowerPanel();
    MainBtnPanelClass().LayoutLowerPanel(page);
    ItogiObject().ResizeTotalsPanels();
    if (page == PageAnalis)
        AnalisClass().DrawChart();
    // 9.
    GeneralUi().ScrollShownKindGrid();
    RedrawDebtPointer();
}

// ---------------------------------------------------------------------------
// Close

QStringList THestovarForm::SaveTables()
{
    GeneralUi().HideEditors();
    // Every file is flushed before its rename; each folder once, at the end
    // (a folder that could not be flushed is among the failures).
    TSaveFailureCollector collect;
    SaveLoadBase().SaveAllTables();
    FSaveReasons = collect.Reasons();
    return collect.Failures();
}

QStringList THestovarForm::SaveEverything()
{
    QStringList failed = SaveTables();
    FCopyLacking.clear();
    FCopyLackingReasons.clear();
    FCopyBeside.clear();
    // The copy is of what was written: after a failed write the folder holds
    // new and old tables side by side, and today's copy stays as it was. A
    // table that was not read (so not written) and a folder written but not
    // flushed leave the rest whole: the copy is made, without what was not read.
    const bool allWritten = std::all_of(failed.cbegin(), failed.cend(), [](const QString& item) {
        return IsHeldFile(item) || IsUnflushedFolder(item);
    });
    if (!allWritten) {
        failed.append(T(MainWindowTexts::AutoCopyFailed));
        FSaveReasons.append(T(MainWindowTexts::AutoCopyNotAllSaved));
        return failed;
    }
    QString copyReason;
    if (!ArhiveType().AutoCopyOnClose(false, &copyReason, &FCopyLacking, &FCopyLackingReasons, &FCopyBeside)) {
        failed.append(T(MainWindowTexts::AutoCopyFailed));
        FSaveReasons.append(copyReason);
    }
    return failed;
}

QStringList THestovarForm::CloseReport(const QStringList& failed, bool& unsaved) const
{
    // What was not written (the user's rows lost on leaving), apart from the
    // folders whose files were written but not flushed, and from the tables
    // the copy was made without.
    QStringList notSaved, notSavedReasons, unflushed, unflushedReasons;
    for (qsizetype i = 0; i < failed.size(); ++i) {
        const bool folder = IsUnflushedFolder(failed[i]);
        (folder ? unflushed : notSaved) << failed[i];
        (folder ? unflushedReasons : notSavedReasons) << FSaveReasons.value(i);
    }
    unsaved = false;
    for (const QString& item : notSaved)
        unsaved = unsaved || item != T(MainWindowTexts::AutoCopyFailed);
    QStringList lines;
    if (!notSaved.isEmpty())
        lines << T(MainWindowTexts::SaveFailedAtClose) << FailureListLines(notSaved, notSavedReasons);
    if (!unflushed.isEmpty())
        lines << T(unflushed.size() == 1 ? MainWindowTexts::WrittenNotFlushed : MainWindowTexts::WrittenNotFlushedMany)
              << FailureListLines(unflushed, unflushedReasons);
    if (!FCopyLacking.isEmpty())
        lines << T(MainWindowTexts::AutoCopyLacks) << FailureListLines(FCopyLacking, FCopyLackingReasons);
    if (!FCopyBeside.isEmpty())
        lines << T(MainWindowTexts::AutoCopyBeside) + u'"' + FCopyBeside + u'"';
    return lines;
}

void THestovarForm::FormCloseQuery(bool& canClose)
{
    TVclForm::FormCloseQuery(canClose);
    canClose = false;
    if (!MessageBoxClass()->Confirm(T(MainWindowTexts::CloseQuestion), mbYes))
        return;
    if (FLoaded) {
        const QStringList failed = SaveEverything();
        bool unsaved = false;
        const QStringList report = CloseReport(failed, unsaved);
        // Staying keeps every table in memory: the user can make room and
        // close again. The question says whether rows would be lost.
        if (!failed.isEmpty()) {
            if (!MessageBoxClass()->Confirm(
                    report.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                        T(unsaved ? MainWindowTexts::QuitWithoutSaving : MainWindowTexts::QuitTablesWritten),
                    mbNo))
                return;
        } else if (!report.isEmpty()) {
            MessageBoxClass()->ShowInfo(report.join(QLatin1Char('\n')));
        }
    }
    canClose = true;
}

void THestovarForm::FormClose(TCloseAction& action)
{
    TVclForm::FormClose(action);
    GeneralUi().HideEditors();
    if (FLoaded)
        SaveLoadBase().FreeTables(false);
    FLoaded = false;
    if (MyTypeUi().AnalisGraph) {
        delete MyTypeUi().AnalisGraph.data();
        MyTypeUi().AnalisGraph = nullptr;
    }
    FClosing = true;
    TimerAutoSave->stop();
    MainBtnPanelTimer->stop();
    action = caHide;
    if (FLogIn)
        FLogIn->EndProgram();
}
