#include "UserUnit.h"

#include "ArhiveUnit.h"
#include "UserTexts.h"

#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "ParolUnit.h"
#include "PathBaseUnit.h"
#include "SaveLoadBase.h"

#include "LabelW.h"
#include "MessageBoxUnit.h"
#include "kdTextLiteral.h"
#include "uiSeams.h"
#include "vclColors.h"
#include "vclControls.h"
#include "vclGrids.h"
#include "winKeys.h"
#include "wpFileStream.h"
#include "wpFileUtils.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool SameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

bool IsBlank(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 32; });
}

// -- messages -----------------------------------------------------------------
// Through the program's message box (scripted in tests).

void InfoLines(const QStringList& lines)
{
    if (TMessageBoxClass* box = MessageBoxClass())
        box->ShowInfoLines(lines);
}

void ErrorLines(const QStringList& lines)
{
    if (TMessageBoxClass* box = MessageBoxClass())
        box->ShowErrorLines(lines);
}

bool AskLines(const QStringList& lines, int defaultButton)
{
    TMessageBoxClass* box = MessageBoxClass();
    return box ? box->ConfirmLines(lines, defaultButton) : defaultButton == mbYes;
}

// -- the program state ---------------------------------------------------------
// Every read and write of the state object by this unit is in the routines
// below; the rest of the unit works on what they hand over.

struct TSession {
    QString DataRoot;
    QString UserName;
    QString BaseName;
    QString BaseFolder;
};

TSession Session()
{
    const TMyType& my = MyType();
    return {my.DataRoot, my.UserName, my.BaseName, my.BaseFolder};
}

void SetDataRoot(const QString& root)
{
    MyType().DataRoot = root;
}

void SetUserName(const QString& name)
{
    MyType().UserName = name;
    MyType().TitleText = name;
}

void SetBase(const QString& name, const QString& folder)
{
    MyType().BaseName = name;
    if (!folder.isEmpty())
        MyType().BaseFolder = folder;
}

void SetAdministrator(bool value)
{
    MyType().Administrator = value;
}

TTableFolders Folders()
{
    return TTableFolders{MyType().DataRoot, MyType().BaseFolder};
}

// The base list of the state object, created when missing.
TMemTable* BaseList()
{
    TMyType& my = MyType();
    if (!my.BaseUserTable)
        my.BaseUserTable = MakeRef<TMemTable>();
    return my.BaseUserTable.get();
}

TDataGrid& UsersView()
{
    TMyType& my = MyType();
    if (my.UserView.Tag == 0)
        SetupTableView(my.UserView, TagUser);
    return my.UserView;
}

bool UsersLoaded()
{
    return MyType().UserTableLoaded;
}

void PublishForm(TUserForm* form)
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    ui.UserForm = form;
    my.BaseUserGrid = LinkGrid(form->NameBaseGrid);
    ui.UserCancelButton = form->CancelButton;
}

// The program ends: the base list and the analysis table go.
void ReleaseAtClose()
{
    TMyType& my = MyType();
    my.BaseUserTable = nullptr;
    my.AnalisView.ReleaseStores();
}

// The change of user, once the old base is saved: the grids emptied, every
// table but the users freed, the filters off, then the new base's kinds,
// purses, transfers and the five tables. Loaded here once; the main window
// only shows what was loaded (IUserFormHost::UserSwitched).
void LoadNewBase()
{
    TMyType& my = MyType();
    TSaveLoadBaseClass& io = SaveLoadBase();
    io.ClearAllGrids();
    io.FreeTables(false);
    GeneralClass().ClearTableFilterFlags();
    io.LoadKindTable(my.VidRashodView, QStringLiteral("vidrashod"));
    io.LoadKindTable(my.VidDohodView, QStringLiteral("viddohod"));
    for (const auto& [tag, name] : {std::pair{TagBaseVidRashod, u"vidrashod"}, {TagBaseVidDohod, u"viddohod"},
                                    {TagVidRashod, u"vidrashod"}, {TagVidDohod, u"viddohod"},
                                    {TagVidPlan, u"vidrashod"}, {TagVidPlanDohod, u"viddohod"}})
        io.LoadKindGrid(tag, QString::fromUtf16(name));
    io.LoadPurseTable(QStringLiteral("purse"));
    io.LoadTransferTable(my.TransferView, QStringLiteral("transfer_purse"));
    my.LentTotal = 0;
    my.TodayLentTotal = 0;
    my.SwitchCurrentView(nullptr);
    my.AnalisView.EnsureStores();
    for (const auto& [view, name] : {std::pair{&my.RashodView, u"rashod"}, {&my.DohodView, u"dohod"},
                                     {&my.DolgView, u"dolg"}, {&my.PlanView, u"planrashod"},
                                     {&my.PlanDohodView, u"plandohod"}})
        io.LoadTable(*view, QString::fromUtf16(name));
    GeneralClass().SyncPurseTotalsTables();
    my.PursesTotal = GeneralClass().ShowPurseTotal(PurseRateField, PurseBalanceField);
    my.SwitchCurrentView(&my.RashodView);
}

void RepaintCurrentGrid()
{
    if (const TDataGrid* view = MyType().CurrentView())
        view->Repaint();
}

int StateButtonHeight()
{
    return MyTypeUi().ButtonHeight;
}

int StateRowHeight()
{
    return MyTypeUi().GridRowHeight;
}

// The expenses grid's font, which the bases grid takes.
std::optional<QFont> ExpensesGridFont()
{
    if (const TDrawGrid* grid = GridOf(MyType().RashodView.Grid))
        return grid->font();
    return std::nullopt;
}

// -- the bases grid as the base-name validation sees it ----------------------------

class TBaseGridAdapter : public IBaseNameGrid {
public:
    explicit TBaseGridAdapter(TDrawGrid* grid) : FGrid(grid) {}
    int RowCount() const override { return FGrid->RowCount(); }
    void SetRowCount(int count) override { FGrid->SetRowCount(std::max(2, count)); }
    QString BaseName(int row) const override
    {
        const TMemTable* list = MyType().BaseUserTable.get();
        return list && row >= 1 ? ReadField(list, row - 1, 0) : QString();
    }

private:
    TDrawGrid* FGrid;
};

// Bigger than any list of users: such a file is not read at all.
constexpr int64_t MaxUsersFileSize = 16 * 1024 * 1024;

bool UsersFileTooBig(const QString& path)
{
    try {
        RefPtr<TFileStream> file = TFileStream::CreateWithMode(path, OPEN_EXISTING, FILE_SHARE_READ, GENERIC_READ);
        return file->GetSize() > MaxUsersFileSize;
    } catch (const Exception&) {
        return false;  // the load itself tells missing and unreadable apart
    }
}

} // namespace

// The users file as the log-in reads it. A damaged file keeps every account
// read before the damage: it is renamed aside and the accounts read are
// written back in its place. A file that cannot be read (no access, not a
// regular file, too big) stays where it is, untouched.
TUserForm::TUsersRead TUserForm::ReadUsersFile(const QString& name, TMemTable* users)
{
    users->Clear();
    TUsersRead read;
    if (!PathBase().TablePath(Folders(), name, true, read.Path)) {
        // No folder: no users; a failure to write them names the file all the same.
        read.Path = PathBase().TableFile(Folders(), name, true);
        read.NoFolder = true;
        return read;
    }
    if (UsersFileTooBig(read.Path)) {
        read.State = TUsersState::Unreadable;
    } else {
        switch (LoadTableFile(users, read.Path, &read.KeptAs)) {
        case TTableLoadResult::Loaded:
        case TTableLoadResult::Missing: return read;
        case TTableLoadResult::Unreadable: read.State = TUsersState::Unreadable; break;
        case TTableLoadResult::Damaged:
            read.State = TUsersState::Damaged;
            read.Repaired = !read.KeptAs.isEmpty() && SaveTableFile(users, read.Path);
            break;
        }
    }
    if (read.State == TUsersState::Unreadable) {
        users->Clear();
        FNoFirstStart = true;
        Beep();
        ErrorLines({T(UserTexts::UsersUnreadable), T(UserTexts::FileWord) + Quoted(read.Path),
                    T(ModelTexts::LoginImpossible)});
        return read;
    }
    // The accounts read stay usable; a new first administrator only follows
    // a file that was set aside whole and written again.
    if (!read.Repaired)
        FNoFirstStart = true;
    Beep();
    QStringList lines{T(UserTexts::UsersDamaged)};
    lines << (read.KeptAs.isEmpty() ? T(ModelTexts::DamagedFileNotOverwritten)
                                    : T(ModelTexts::DamagedFileKeptAs) + Quoted(read.KeptAs));
    if (HasUserNames(users))
        lines << T(UserTexts::ReadUsersKept);
    lines << T(UserTexts::FixAfterOpening);
    InfoLines(lines);
    return read;
}

// ---------------------------------------------------------------------------
// The kind grid after a new kind

void SpreadKindGridColumns(TDataVidGrid& kinds)
{
    TDrawGrid* grid = GridOf(kinds.Grid);
    if (!grid || grid->ColCount() <= 0)
        return;
    const int width = std::max(1, grid->ClientWidth() / grid->ColCount());
    for (int c = 0; c < grid->ColCount(); ++c)
        grid->SetColWidths(c, width);
}

// ---------------------------------------------------------------------------
// Construction

TUserForm::TUserForm(QWidget* parent) : TVclForm(parent)
{
    setWindowTitle(T(UserTexts::LogInCaption));
    SetBorderStyle(TFormBorderStyle::bsSingle);
    resize(374, 572);

    UserLabel = new TLabelW(this);
    UserLabel->SetCaption(T(UserTexts::UserLabel));
    ComboBox1 = new TComboBox(this);
    ComboBox1->SetStyle(csDropDownList);
    PasswordLabel = new TLabelW(this);
    PasswordLabel->SetCaption(T(UserTexts::PasswordLabel));
    Edit1 = new QLineEdit(this);
    Edit1->setEchoMode(QLineEdit::Password);

    NameBaseGrid = new TDrawGrid(this);
    NameBaseGrid->SetColCount(1);
    NameBaseGrid->SetFixedCols(0);
    NameBaseGrid->SetRowCount(2);
    NameBaseGrid->SetTag(TagBaseUser);
    NameBaseGrid->SetScrollBars(ssVertical);
    NameBaseGrid->SetFixedColor(ToQColor(clGradientInactiveCaption));
    NameBaseGrid->hide();
    BaseNameEdit = new QLineEdit(NameBaseGrid->Viewport());
    BaseNameEdit->setFrame(false);
    BaseNameEdit->hide();

    OkButton = new QPushButton(T(UserTexts::OkCaption), this);
    CancelButton = new QPushButton(T(UserTexts::CancelCaption), this);
    AddButton = new QPushButton(T(UserTexts::AddCaption), this);
    ReplacelButton = new QPushButton(T(UserTexts::RenameCaption), this);
    DeleteButton = new QPushButton(T(UserTexts::DeleteCaption), this);
    for (QPushButton* b : {AddButton, ReplacelButton, DeleteButton})
        b->hide();
    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, OkButton);
    setTabOrder(OkButton, CancelButton);
}

TUserForm::~TUserForm() = default;

void TUserForm::FormCreate()
{
    TVclForm::FormCreate();
    OfferOldBases();

    PublishForm(this);
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddButtonClick(); });
    connect(ReplacelButton, &QPushButton::clicked, this, [this] { ReplacelButtonClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    NameBaseGrid->OnKeyPress = [this](QObject*, QChar& key) { BaseGridKeyPress(key); };
    NameBaseGrid->OnKeyDown = [this](QObject*, int& key, TShiftState) { BaseGridKeyDown(key); };
    NameBaseGrid->OnDrawCell = [this](TDrawGrid*, QPainter& canvas, int col, int row, const QRect& rect,
                                      TGridDrawState) { BaseGridDrawCell(canvas, col, row, rect); };
    NameBaseGrid->OnDblClick = [this](QObject*) { BaseGridDblClick(); };
    NameBaseGrid->OnMouseUp = [this](QObject*, TMouseButton, TShiftState, int, int) { NameBaseGridMouseUp(); };
    NameBaseGrid->OnEnter = [this](QObject*) { ValidatePendingBaseName(); };

    TControlEvents* editor = TControlEvents::Attach(BaseNameEdit);
    editor->OnExit() = [this](QObject*) { CommitBaseEdit(); };
    editor->OnKeyDown() = [this](QObject*, int& key, TShiftState) {
        if (key == VK_ESCAPE) {
            key = 0;
            CancelBaseEdit();
        } else if (key == VK_RETURN) {
            key = 0;
            NameBaseGrid->SetFocus();
            CommitBaseEdit();  // when the focus could not move (an inactive window)
        }
    };
    // Their characters must not reach the grid, where Enter opens the editor again.
    editor->OnKeyPress() = [](QObject*, QChar& key) {
        if (key == QChar(13) || key == QChar(27))
            key = QChar(0);
    };

    if (!FDataFolderBusy)
        LoadBaseList(QStringLiteral("baseuser"));
    ClearRestoredUserName();
}

// ---------------------------------------------------------------------------
// Showing

void TUserForm::ShowMode(int tag, QWidget* mainWindow)
{
    SetTag(tag);
    LayoutForMode();
    SizeButtons();
    ShowOver(mainWindow);
    // Without a window manager the form may never be activated: the mode's
    // set-up does not wait for it.
    PrepareShowing();
}

void TUserForm::FormActivate()
{
    TVclForm::FormActivate();
    PrepareShowing();
}

void TUserForm::PrepareShowing()
{
    // Once per showing: a message box over the form and back is no new start.
    if (FSetUp || !isVisible())
        return;
    FSetUp = true;
    LayoutForMode();
    if (FDataFolderBusy) {
        // Another copy of the program works on these bases: this one ends
        // before it reads or writes any of them.
        Beep();
        ErrorLines({T(UserTexts::BasesInUse1),
                    Quoted(FDataLock.Folder().isEmpty() ? Session().DataRoot : FDataLock.Folder()),
                    T(UserTexts::BasesInUse2)});
        FClosing = true;
        Close();
        return;
    }
    // Escape is Cancel only where Cancel just closes the form: it ends the
    // program in mode 0 and leaves the user-bases grid's editor in mode 1.
    SetCancelButton(Tag() == 2 ? CancelButton : nullptr);
    switch (Tag()) {
    case 0:
        CenterOverMain();
        FAttempts = 0;
        PrepareLogIn(QStringLiteral("user"));
        SetDefaultButton(OkButton);
        Edit1->clear();
        break;
    case 1:
        CenterOverMain();
        EnterField(NameBaseGrid);
        FEdit = TBaseNameEdit{};
        FChanged = false;
        FPendingAction = 0;
        FRenames = MakeRef<TMemTable>();
        SetDefaultButton(nullptr);
        FillBaseGrid();
        FEvents.clear();
        FOriginals = BaseNames(BaseList());
        GeneralUi().SelectLastRowStart(NameBaseGrid);
        break;
    case 2:
        CenterOverMain();
        FAttempts = 0;
        PrepareSwitchUser();
        SetDefaultButton(OkButton);
        Edit1->clear();
        break;
    default:
        break;
    }
    SizeButtons();
}

void TUserForm::FormDeactivate()
{
    TVclForm::FormDeactivate();
    // Only another form of the program hides it: a message box over the
    // form, or another program, does not. Decided for this showing only: a
    // deactivation of an earlier showing (or one noticed after the form was
    // hidden) never hides the next one.
    if (!isVisible())
        return;
    QTimer::singleShot(0, this, [this, showing = FShowings] {
        QWidget* active = QApplication::activeWindow();
        if (showing != FShowings || !isVisible() || !active || active == this || QApplication::activeModalWidget())
            return;
        // A window disabled until this form is done with (a log-in in
        // another folder, the bases of users) does not take it away.
        if (qobject_cast<TVclForm*>(active) && active->isEnabled())
            hide();
    });
}

void TUserForm::FormHide()
{
    TVclForm::FormHide();
    FSetUp = false;
    ++FShowings;
    if (FEditorOpen)
        CancelBaseEdit();
}

void TUserForm::FormResize()
{
    TVclForm::FormResize();
    LayoutButtons();
}

void TUserForm::FormCloseQuery(bool& canClose)
{
    TVclForm::FormCloseQuery(canClose);
    SaveBaseChanges(FPendingAction);
    if (FClosing) {
        ReleaseAtClose();
        canClose = true;
    } else {
        canClose = false;
    }
}

void TUserForm::CenterOverMain()
{
    QWidget* main = Host<IUserFormHost>().MainWindow();
    if (main && main->isVisible()) {
        GeneralUi().CenterForm(main, this);
        return;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(CenteredPosition(frameGeometry().size(), screen->availableGeometry(), screen->availableGeometry()));
}

// ---------------------------------------------------------------------------
// Where the databases are, the previous version, the base list

QString TUserForm::GetDatabaseFolder()
{
    const QString defaultRoot = PathBase().DefaultDataRoot();
    if (!defaultRoot.isEmpty() && !IsExistingFolder(defaultRoot))
        CreateFolderPath(defaultRoot);
    const TDataRootChoice choice = ChooseDataRoot(defaultRoot, PathBase().LocationFilePath());
    if (choice.WriteDefault)
        PathBase().WriteDataRoot(defaultRoot, true);
    const QStringList tail = {T(UserTexts::WillOpenBases), T(UserTexts::InDefaultFolder),
                              T(UserTexts::AfterLogInSetPath), T(UserTexts::ToYourBases)};
    switch (choice.Notice) {
    case TDataRootNotice::ConfiguredMissing:
        InfoLines(QStringList{T(UserTexts::ConfiguredBasesAt), choice.Configured, T(UserTexts::NotFound)} + tail);
        break;
    case TDataRootNotice::Damaged:
        Beep();
        InfoLines(QStringList{T(UserTexts::BasesDamaged)} + tail);
        break;
    case TDataRootNotice::None:
        break;
    }
    return choice.Root;
}

bool TUserForm::DetectOldBases()
{
    SetDataRoot(GetDatabaseFolder());
    FFirstStart = false;
    // One data folder, one writer: decided before anything in it is touched.
    FDataFolderBusy = FDataLock.Acquire(Session().DataRoot) == TDataFolderLock::TResult::Busy;
    if (FDataFolderBusy)
        return false;
    const TVersionMarker marker = CheckVersionMarker(PathBase().DefaultDataRoot());
    FFirstStart = marker.FirstStart;
    return marker.OldBases;
}

bool TUserForm::ReserveDataFolder(const QString& folder)
{
    if (FDataLock.Held() && SameFolder(FDataLock.Folder(), folder))
        return true;
    return FNextLock.Acquire(folder) != TDataFolderLock::TResult::Busy;
}

void TUserForm::EndDataFolderReservation(bool taken)
{
    // Nothing reserved (the folder could not be locked, or is the one held):
    // the held folder is kept rather than left unguarded.
    if (taken && FNextLock.Held())
        FDataLock.TakeOver(FNextLock);
    else
        FNextLock.Release();
}

void TUserForm::HoldBaseFolder(int fd)
{
    FDataLock.HoldFolder(fd);
}

void TUserForm::OfferOldBases()
{
    if (!DetectOldBases())
        return;
    if (AskLines({T(UserTexts::OldBasesFound), T(UserTexts::ContinueWithOldBases)}, mbYes))
        return;
    if (!AskLines({T(UserTexts::DeleteProgramBases) + Quoted(T(UserTexts::OldProgramName)) + QLatin1Char('?')}, mbNo))
        return;
    const QString hestovar = PathBase().DefaultDataRoot();
    if (!DeleteOldBases(hestovar))
        ErrorLines({T(UserTexts::BaseFolderNotDeleted) + Quoted(JoinPath(hestovar, QStringLiteral("BASE")))});
}

void TUserForm::LoadBaseList(const QString& name)
{
    TMemTable* list = BaseList();
    list->Clear();
    QString path;
    if (PathBase().TablePath(Folders(), name, true, path))
        LoadTableFile(list, path);  // a damaged file is kept aside, an unreadable one held
    if (!BaseNames(list).isEmpty())
        return;
    list->Clear();
    WriteField(AppendEmptyRow(list, 1), 0, T(UserTexts::DefaultBaseName));
    if (!path.isEmpty())
        SaveTableFile(list, path);
    if (!FFirstStart)
        InfoLines({T(UserTexts::DefaultBaseNameSet) + Quoted(T(UserTexts::DefaultBaseName))});
}

void TUserForm::SaveBaseList(const QString& name)
{
    QString path;
    if (PathBase().TablePath(Folders(), name, true, path))
        SaveTableFile(BaseListForFile(BaseList()).get(), path);
}

// ---------------------------------------------------------------------------
// Log-in

bool TUserForm::PrepareLogIn(const QString& name)
{
    auto users = MakeRef<TMemTable>();
    ReadUsersFile(name, users.get());
    const QStringList names = LogInNames(users.get());
    if (!names.isEmpty()) {
        QString last;
        SaveLoadBase().LoadLastUser(last);
        ComboBox1->SetStyle(csDropDownList);
        ComboBox1->SetItems(names);
        ComboBox1->SetItemIndex(PreferredIndex(names, last));
        EnterField(ComboBox1);
        return true;
    }
    if (FNoFirstStart) {
        // Nobody to choose and no first start: the form only lets Cancel end it.
        ComboBox1->SetStyle(csDropDownList);
        ComboBox1->SetItems({});
        EnterField(ComboBox1);
        return false;
    }
    ComboBox1->SetStyle(csDropDown);
    ComboBox1->SetItems({T(UserTexts::TypeNewUserName)});
    ComboBox1->SetItemIndex(0);
    EnterField(ComboBox1);
    if (QLineEdit* line = ComboBox1->lineEdit())
        line->selectAll();
    return false;
}

void TUserForm::PrepareSwitchUser()
{
    const QStringList names = SwitchUserNames(UsersView().Table.get());
    const QString restored = RestoredUserName();
    const QString wanted = IsBlank(restored) ? Session().UserName : restored;
    ComboBox1->SetStyle(csDropDownList);
    ComboBox1->SetItems(names);
    ComboBox1->SetItemIndex(names.isEmpty() ? -1 : PreferredIndex(names, wanted));
    EnterField(ComboBox1);
}

TUserForm::TCheckOutcome TUserForm::CheckLogInPassword(const QString& name, const QString& password,
                                                       const QString& tableName)
{
    auto users = MakeRef<TMemTable>();
    const TUsersRead read = ReadUsersFile(tableName, users.get());
    if (read.State == TUsersState::Unreadable)
        return TCheckOutcome::Failed;
    const QString path = read.Path;
    const QString digest = ParolClass().PasswordDigest(password);
    const TPasswordCheck check = CheckUserPassword(users.get(), name, digest, true);
    switch (check.Verdict) {
    case TPasswordVerdict::Accepted:
        SetBase(check.BaseName, QString());
        SetAdministrator(check.Administrator);
        return TCheckOutcome::Accepted;
    case TPasswordVerdict::Refused:
    case TPasswordVerdict::UnknownName:
        return TCheckOutcome::Refused;
    case TPasswordVerdict::Damaged: DamagedUserRecord(name); return TCheckOutcome::Failed;
    case TPasswordVerdict::FirstStart:
        break;
    }
    if (FNoFirstStart) {
        // The accounts are in a file that could not be read: a new
        // administrator would take every base.
        Beep();
        ErrorLines(
            {T(UserTexts::UsersUnreadable), T(UserTexts::FileWord) + Quoted(path), T(ModelTexts::LoginImpossible)});
        return TCheckOutcome::Failed;
    }
    // The first administrator: kept in the users file before anyone logs in.
    const QString base = T(UserTexts::DefaultBaseName);
    AppendUserRow(users.get(), name, base, T(UserTexts::AdministratorType), digest);
    if (read.NoFolder || path.isEmpty() || !SaveTableFile(users.get(), path)) {
        Beep();
        ErrorLines({T(ModelTexts::SaveFailed) + Quoted(path), T(ModelTexts::LoginImpossible)});
        return TCheckOutcome::Failed;
    }
    SetBase(base, QString());
    SetAdministrator(true);
    if (EnsureBaseListed(BaseList(), base) || !IsExistingFile(JoinPath(PathBase().SharedFolder(Session().DataRoot),
                                                                         QStringLiteral("baseuser"))))
        SaveBaseList(QStringLiteral("baseuser"));
    return TCheckOutcome::Accepted;
}

void TUserForm::DamagedUserRecord(const QString& name)
{
    // Not a wrong password: no try is counted.
    Beep();
    ErrorLines({T(UserTexts::UserRecordDamaged1) + Quoted(name) + T(UserTexts::UserRecordDamaged2),
                T(UserTexts::UserRecordAskAdmin)});
    ComboBox1->setFocus(Qt::OtherFocusReason);
}

void TUserForm::PasswordRefused()
{
    Beep();
    ErrorLines({T(UserTexts::WrongPassword)});
    if (FAttempts < 2) {
        ++FAttempts;
        Edit1->selectAll();
        Edit1->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The third refusal: mode 0 ends the program, mode 2 only hides the form
    // (its close request is refused, the closing flag being clear).
    if (Tag() == 0)
        FClosing = true;
    Close();
}

bool TUserForm::EnsureBaseFolder(const QString& baseName, QString& folder)
{
    // Made held: no other copy writes in it between now and the next start.
    if (PathBase().BaseFolderOf(Session().DataRoot, baseName, folder) && PathBase().CreateHeldFolder(folder))
        return true;
    Beep();
    ErrorLines({T(ModelTexts::FolderNotCreated) +
                Quoted(folder.isEmpty() ? JoinPath(PathBase().SharedFolder(Session().DataRoot), baseName) : folder)});
    return false;
}

void TUserForm::LogIn(const QString& name, const QString& password)
{
    QString user = name;
    if (ComboBox1->Style() == csDropDown) {
        // The first administrator's name, typed: kept without blanks around
        // it, as every user's name is (a name picked from the list is taken
        // as stored).
        user = user == T(UserTexts::TypeNewUserName) ? T(UserTexts::NewUserName) : user.trimmed();
        if (user != name)
            ComboBox1->setEditText(user);
    }
    if (IsBlank(user)) {
        // A user without a name could never be chosen again.
        Beep();
        ErrorLines({T(UserTexts::BlankNameRefused)});
        ComboBox1->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Only a typed name is asked about: a user picked from the list logs in
    // under the name stored, whatever it holds.
    if (const QString why = UserNameError(user); ComboBox1->Style() == csDropDown && !why.isEmpty()) {
        Beep();
        ErrorLines({why});
        ComboBox1->setFocus(Qt::OtherFocusReason);
        return;
    }
    switch (CheckLogInPassword(user, password, QStringLiteral("user"))) {
    case TCheckOutcome::Refused:
        PasswordRefused();
        return;
    case TCheckOutcome::Failed:
        return;
    case TCheckOutcome::Accepted:
        break;
    }
    const QString base = Session().BaseName;
    if (IsBlank(base)) {
        InfoLines({T(ModelTexts::UserHasNoBase), T(ModelTexts::LoginImpossible)});
        FClosing = true;
        Close();
        return;
    }
    SetUserName(user);
    Host<IUserFormHost>().SetMainCaption(Host<IUserFormHost>().ProgramTitle() + T(ModelTexts::CaptionUser) + user);
    QString folder;
    if (!EnsureBaseFolder(base, folder))
        return;
    SetBase(base, folder);
    // A switch to another folder's bases holds only now, with a user of it logged in.
    PathBase().EndFolderSwitch(true);
    Host<IUserFormHost>().EnableMainWindow(true);
    Host<IUserFormHost>().ShowMainWindow();
    hide();
}

bool TUserForm::CancelFolderSwitch()
{
    if (!PathBase().FolderSwitchPending())
        return false;
    // The program goes on with the folder it had, which the location file still names.
    PathBase().EndFolderSwitch(false);
    SetTag(1);
    Host<IUserFormHost>().EnableMainWindow(true);
    hide();
    return true;
}

void TUserForm::SwitchUser(const QString& name, const QString& password)
{
    const QString digest = ParolClass().PasswordDigest(password);
    const TPasswordCheck check = CheckUserPassword(UsersView().Table.get(), name, digest, false);
    if (check.Verdict == TPasswordVerdict::Damaged) {
        DamagedUserRecord(name);
        Host<IUserFormHost>().SwitchUserEnded();
        return;
    }
    if (check.Verdict != TPasswordVerdict::Accepted) {
        PasswordRefused();
        Host<IUserFormHost>().SwitchUserEnded();
        return;
    }
    QString base = check.BaseName;
    if (IsBlank(base)) {
        InfoLines({T(ModelTexts::UserHasNoBase), T(ModelTexts::LoginImpossible)});
        base = Session().BaseName;
    }
    // Decided before anything changes: without the folder the logged-in
    // user stays as he was, with his own base and rights.
    QString folder;
    if (!EnsureBaseFolder(base, folder))
        return;
    SaveLoadBase().SaveBase();
    SaveLoadBase().SavePurseTable(QStringLiteral("purse"));
    SaveLoadBase().SaveKindTables();
    SetUserName(name);
    Host<IUserFormHost>().SetMainCaption(Host<IUserFormHost>().ProgramTitle() + T(ModelTexts::CaptionUser) + name);
    SetBase(base, folder);

    LoadNewBase();
    Host<IUserFormHost>().UserSwitched();
    hide();
    SaveLoadBase().SaveLastUser();
    SetAdministrator(check.Administrator);
    Host<IUserFormHost>().EnableMainWindow(true);
    Host<IUserFormHost>().SwitchUserEnded();
}

// ---------------------------------------------------------------------------
// Buttons and closing

void TUserForm::OkButtonClick()
{
    switch (Tag()) {
    case 0:
        LogIn(ComboBox1->Text(), Edit1->text());
        CancelButton->setEnabled(true);
        GiveBackSystemMenu();
        break;
    case 1:
        if (FEditorOpen)
            CommitBaseEdit();
        FPendingAction = 1;
        SaveBaseChanges(1);
        break;
    case 2:
        SwitchUser(ComboBox1->Text(), Edit1->text());
        break;
    default:
        break;
    }
}

void TUserForm::GiveBackSystemMenu()
{
    const Qt::WindowFlags wanted = Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (BorderStyle() != TFormBorderStyle::bsSingle || (windowFlags() & wanted) == wanted)
        return;
    const bool visible = isVisible();
    setWindowFlags(windowFlags() | wanted);
    if (visible)
        show();
}

void TUserForm::CancelButtonClick()
{
    switch (Tag()) {
    case 0:
        if (CancelFolderSwitch())
            break;
        FClosing = true;
        Close();
        break;
    case 1:
        if (FEditorOpen)
            CancelBaseEdit();
        FPendingAction = 2;
        SaveBaseChanges(2);
        break;
    case 2:
        FClosing = false;
        Host<IUserFormHost>().EnableMainWindow(true);
        hide();
        break;
    default:
        break;
    }
}

void TUserForm::SaveBaseChanges(int action)
{
    if (FClosing)
        return;
    Host<IUserFormHost>().EnableMainWindow(true);
    switch (Tag()) {
    case 0:
        if (!CancelFolderSwitch())
            FClosing = true;
        return;
    case 1: {
        if (action == 0 && FChanged)
            action = AskLines({T(UserTexts::SaveChanges)}, mbYes) ? 1 : 2;
        if (action == 1) {
            if (!ApplyBaseChanges()) {
                Host<IUserFormHost>().EnableMainWindow(false);
                FPendingAction = 0;
                return;
            }
        } else if (action == 2) {
            LoadBaseList(QStringLiteral("baseuser"));
            FillBaseGrid();
        }
        hide();
        FRenames = nullptr;
        FEvents.clear();
        FChanged = false;
        RepaintCurrentGrid();
        FPendingAction = 0;
        return;
    }
    case 2:
        FClosing = false;
        hide();
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// The user-bases window

bool TUserForm::ApplyBaseChanges()
{
    const TBasePlan plan = PlanBaseChanges(FOriginals, FEvents);
    const TSession session = Session();
    if (const QString conflict = FindMoveConflict(plan, session.DataRoot); !conflict.isEmpty()) {
        Beep();
        ErrorLines({T(UserTexts::BaseFolderExists) + Quoted(conflict) + T(UserTexts::AlreadyExistsInBases),
                    T(UserTexts::ChangesNotSaved)});
        return false;
    }
    if (plan.IsDeleted(session.BaseName)) {
        ErrorLines({T(UserTexts::ActiveBaseNotDeleted)});
        return false;
    }

    const TBaseFolderResult folders = ApplyBaseFolders(plan, session.DataRoot);
    for (const QString& folder : folders.NotDeleted)
        ErrorLines({T(UserTexts::BaseFolderNotDeleted) + Quoted(folder)});
    for (const auto& [from, now] : folders.NotMoved)
        ErrorLines({T(UserTexts::BaseFolderNotMoved) + Quoted(from), T(UserTexts::DataKeptIn) + Quoted(now)});

    // Users of deleted bases go, those of renamed bases follow; both decided
    // from the names the bases had when the window opened.
    TDataGrid& users = UsersView();
    if (users.Table) {
        for (int gridRow = users.GridRowCount() - 2; gridRow >= 1; --gridRow)
            if (plan.IsDeleted(ReadField(users.RowOf(gridRow), 1)))
                GeneralClass().DeleteUserRow(gridRow, false);
        RenameBasesOfUsers(users.Table.get(), plan);
        users.Repaint();
    }
    const QString current = plan.NewNameOf(session.BaseName);
    if (current != session.BaseName) {
        QString folder;
        PathBase().BaseFolderOf(session.DataRoot, current, folder);
        SetBase(current, folder);
    }
    SaveBaseList(QStringLiteral("baseuser"));
    // The users file follows at once: the base list file already names the
    // new bases.
    if (!plan.Empty() && UsersLoaded())
        SaveLoadBase().SaveTable(users, QStringLiteral("user"));
    return true;
}

void TUserForm::FillBaseGrid()
{
    // One empty row at the end of the list, and the grid one row longer
    // (its title row).
    TMemTable* list = BaseList();
    while (list->RowCount() > 1 && IsBlank(ReadField(list, list->RowCount() - 1, 0)) &&
           IsBlank(ReadField(list, list->RowCount() - 2, 0)))
        list->DeleteRow(list->RowCount() - 1);
    GeneralClass().RefreshGrid(TagBaseUser);
    NameBaseGrid->SetRowCount(std::max(2, list->RowCount() + 1));
    NameBaseGrid->InvalidateGrid();
}

void TUserForm::DeleteBaseRow(TDrawGrid* grid, int row)
{
    TMemTable* list = BaseList();
    if (!grid || row < 1 || row - 1 >= list->RowCount())
        return;
    const QString name = ReadField(list, row - 1, 0);
    if (IsBlank(name))
        return;  // the empty last row
    const QString current = Session().BaseName;
    if (name == current || OriginalBaseName(FOriginals, FEvents, name) == current) {
        ErrorLines({T(UserTexts::ActiveBaseNotDeleted)});
        return;
    }
    if (!AskLines({T(UserTexts::BaseDeleteWarning), T(UserTexts::ContinueDeleting)}, mbNo))
        return;
    list->DeleteRow(row - 1);
    FillBaseGrid();
    FChanged = true;
    FEvents.push_back({TBaseEvent::Delete, name, QString()});
}

void TUserForm::DeleteButtonClick()
{
    DeleteBaseRow(NameBaseGrid, NameBaseGrid->Row());
    FillBaseGrid();
    NameBaseGrid->SetFocus();
}

void TUserForm::AddButtonClick()
{
    GeneralUi().SelectLastRowStart(NameBaseGrid);
    ValidatePendingBaseName();
    int row = 1;
    const TMemTable* list = BaseList();
    for (int r = 1; r < NameBaseGrid->RowCount(); ++r)
        if (IsBlank(ReadField(list, r - 1, 0))) {
            row = r;
            break;
        }
    NameBaseGrid->SetRow(row);
    FEdit.OldName = ReadField(list, row - 1, 0);
    FEdit.EditedRow = row;
    OpenBaseEditor(row, QString());
}

void TUserForm::ReplacelButtonClick()
{
    NameBaseGrid->SetFocus();
    StartBaseNameEdit(QChar(13), NameBaseGrid);
}

void TUserForm::BaseGridKeyPress(QChar& key)
{
    StartBaseNameEdit(key, NameBaseGrid);
    key = QChar(0);
}

void TUserForm::BaseGridKeyDown(int& key)
{
    if (key != VK_DELETE)
        return;
    key = 0;
    DeleteButtonClick();
}

void TUserForm::StartBaseNameEdit(QChar key, TDrawGrid* grid)
{
    const char16_t k = key.unicode();
    if (!grid || k == 8 || k == 9 || k == 27 || k == 32 || k == 0)
        return;
    const int row = grid->Row();
    if (row < 1)
        return;
    FEdit.OldName = ReadField(BaseList(), row - 1, 0);
    FEdit.EditedRow = row;
    OpenBaseEditor(row, k == 13 ? QString() : QString(key));
}

void TUserForm::BaseGridDblClick()
{
    const int row = NameBaseGrid->Row();
    if (row < 1)
        return;
    FEdit.OldName = ReadField(BaseList(), row - 1, 0);
    FEdit.EditedRow = row;
    OpenBaseEditor(row, QString());
}

void TUserForm::NameBaseGridMouseUp()
{
    if (FEdit.Pending && FEdit.EditedRow > 0)
        ValidatePendingBaseName();
}

void TUserForm::BaseGridDrawCell(QPainter& canvas, int col, int row, const QRect& rect)
{
    GeneralUi().DrawBaseNameCell(NameBaseGrid, canvas, col, row, rect);
}

void TUserForm::OpenBaseEditor(int row, const QString& key)
{
    FEditorOpen = true;
    FEditorCancelled = false;
    GeneralUi().ShowEditBox(NameBaseGrid, BaseNameEdit, key, true, row, 0);
    if (!BaseNameEdit->isVisible()) {
        FEditorOpen = false;
        return;
    }
    if (key.isEmpty())
        BaseNameEdit->selectAll();
}

void TUserForm::CancelBaseEdit()
{
    if (!FEditorOpen)
        return;
    FEditorCancelled = true;
    CommitBaseEdit();
    NameBaseGrid->SetFocus();
}

void TUserForm::CommitBaseEdit()
{
    if (!FEditorOpen)
        return;
    FEditorOpen = false;
    const QString text = BaseNameEdit->text();
    BaseNameEdit->hide();
    BaseNameEdit->setEnabled(false);
    const int row = FEdit.EditedRow;
    if (FEditorCancelled || row < 1) {
        FEditorCancelled = false;
        FEdit.EditedRow = -1;
        NameBaseGrid->InvalidateGrid();
        return;
    }
    TMemTable* list = BaseList();
    while (list->RowCount() < row)
        AppendEmptyRow(list, 1);
    WriteField(list->GetRow(row - 1), 0, text);
    NameBaseGrid->InvalidateCell(0, row);

    FEdit.Pending = true;
    FEdit.Renames = FRenames.get();
    const int32_t before = FRenames ? FRenames->RowCount() : 0;
    TBaseGridAdapter grid(NameBaseGrid);
    PathBase().ValidateBaseName(grid, FEdit);
    if (FEdit.EditedRow == row) {
        // Refused (the message was shown): the list keeps the name it had.
        WriteField(list->GetRow(row - 1), 0, FEdit.OldName);
        FEdit.EditedRow = -1;
    } else if (text != FEdit.OldName) {
        FChanged = true;
        if (FRenames && FRenames->RowCount() > before)
            FEvents.push_back({TBaseEvent::Rename, FEdit.OldName, text});
    }
    FillBaseGrid();
}

void TUserForm::ValidatePendingBaseName()
{
    if (FEditorOpen) {
        CommitBaseEdit();
        return;
    }
    if (!FEdit.Pending || FEdit.EditedRow <= 0)
        return;
    TBaseGridAdapter grid(NameBaseGrid);
    PathBase().ValidateBaseName(grid, FEdit);
}

void TUserForm::UserGridKeyDown(QObject* sender, int& key, TShiftState shift)
{
    (void)shift;
    if (key != VK_DELETE)
        return;
    const TDrawGrid* grid = qobject_cast<TDrawGrid*>(sender);
    const TDataGrid& users = UsersView();
    const int row = grid ? grid->Row() : (users.Grid ? users.Grid->Row() : -1);
    key = 0;
    GeneralClass().DeleteUserRow(row, true);
    users.Repaint();
}

// ---------------------------------------------------------------------------
// Layout

TLogInMetrics TUserForm::Metrics()
{
    TLogInMetrics m;
    const QFontMetrics fm(font());
    m.ButtonHeight = StateButtonHeight() > 0 ? StateButtonHeight() : fm.height() + 10;
    m.LabelHeight = fm.height() + 2;
    GeneralUi().FitButtonWidth(OkButton);
    GeneralUi().FitButtonWidth(ReplacelButton);
    // Never narrower than the caption in this form's font and the button's frame.
    const auto fit = [&fm](const QPushButton* b) { return fm.horizontalAdvance(b->text()) + fm.height(); };
    m.OkWidth = std::max({OkButton->width(), fit(OkButton), fit(CancelButton)});
    m.RenameWidth = std::max({ReplacelButton->width(), fit(ReplacelButton), fit(AddButton), fit(DeleteButton)});
    if (QWidget* main = Host<IUserFormHost>().MainWindow())
        m.MainWidth = main->width();
    return m;
}

void TUserForm::LayoutForMode()
{
    const bool bases = Tag() == 1;
    setWindowTitle(T(bases ? UserTexts::BasesCaption : UserTexts::LogInCaption));
    SetBorderStyle(bases ? TFormBorderStyle::bsSizeable : TFormBorderStyle::bsSingle);
    AddButton->setText(T(bases ? UserTexts::AddBaseCaption : UserTexts::AddCaption));
    for (QWidget* w : {static_cast<QWidget*>(UserLabel), static_cast<QWidget*>(ComboBox1),
                       static_cast<QWidget*>(PasswordLabel), static_cast<QWidget*>(Edit1)})
        w->setVisible(!bases);
    for (QWidget* w : {static_cast<QWidget*>(NameBaseGrid), static_cast<QWidget*>(AddButton),
                       static_cast<QWidget*>(ReplacelButton), static_cast<QWidget*>(DeleteButton)})
        w->setVisible(bases);
}

void TUserForm::SizeButtons()
{
    const TLogInMetrics m = Metrics();
    for (QPushButton* b : {OkButton, CancelButton, AddButton, ReplacelButton, DeleteButton})
        b->resize(b == OkButton || b == CancelButton ? m.OkWidth : m.RenameWidth, m.ButtonHeight);
    if (const std::optional<QFont> gridFont = ExpensesGridFont())
        NameBaseGrid->setFont(*gridFont);
    NameBaseGrid->SetDefaultRowHeight(StateRowHeight() > 0 ? StateRowHeight()
                                                           : QFontMetrics(NameBaseGrid->font()).height() + 6);
    if (Tag() == 1) {
        const TLogInLayout l = LayoutLogInForm(1, m, FBasesSize);
        setMinimumSize(l.Minimum);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(l.Client);
    } else {
        const TLogInLayout l = LayoutLogInForm(Tag(), m, QSize());
        setMinimumSize(l.Minimum);
        setFixedSize(l.Client);
    }
    LayoutButtons();
}

void TUserForm::LayoutButtons()
{
    const TLogInMetrics m = Metrics();
    const bool bases = Tag() == 1;
    const TLogInLayout l = LayoutLogInForm(bases ? 1 : Tag(), m, size());
    if (bases) {
        if (isVisible())
            FBasesSize = size();
        NameBaseGrid->setGeometry(l.Grid);
        NameBaseGrid->SetColWidths(0, std::max(1, NameBaseGrid->ClientWidth()));
        AddButton->setGeometry(l.Add);
        ReplacelButton->setGeometry(l.Rename);
        DeleteButton->setGeometry(l.Delete);
    } else {
        UserLabel->setGeometry(l.UserLabel);
        ComboBox1->setGeometry(l.ComboBox);
        PasswordLabel->setGeometry(l.PasswordLabel);
        Edit1->setGeometry(l.PasswordEdit);
    }
    OkButton->setGeometry(l.Ok);
    CancelButton->setGeometry(l.Cancel);
}
