#pragma once
// UserUnit: TUserForm, the log-in form. It is the first form the start-up
// creates (so closing it ends the program) and lives, hidden between
// showings, for the whole run. Its Tag chooses one of three modes, set
// through ShowMode:
//   0  log-in: choose a user, type the password          "Выберите пользователя"
//   1  user bases: add, rename and delete bases          "Базы пользователей"
//   2  change of user while the main window is open      "Выберите пользователя"
//
// Creating the form finds the database root (pathbase.ini), offers to drop
// the databases of the previous version and loads the base list. Whether
// another copy of the program runs is decided before that, in main(), by
// TSingleInstance (app/mainwindow/SingleInstance.h): a second copy creates no
// form and touches no file. A copy of another session (another runtime
// folder) gets past that; the form then holds the data folder itself
// (DataFolderLock.h), and a copy that finds it held reads and writes nothing
// in it and ends with a message at its first showing.
//
// What the form guarantees (the rules themselves are in UserLogic.h):
// - three refused passwords end the program in mode 0 and only hide the form
//   in mode 2; a name no user has is refused; a blank first-administrator
//   name is refused with a beep and the form stays;
// - a users file that cannot be read is renamed aside ("user.damaged-...")
//   before the empty one is written, and a file that could not be renamed is
//   never written over;
// - in mode 2 the password is checked against the users in memory (a user
//   added in the users grid and not saved yet has the digest the grid wrote),
//   and a refused switch, or one whose base folder cannot be made, changes
//   nothing of the logged-in user (name, base, rights); an accepted one
//   saves the old base and reads each table of the new one once;
// - mode 1 applies its renames and deletions once, on OK, as one plan made
//   from the names the bases had when the window opened; a name the grid
//   refuses is not kept in the list; a base folder that cannot be created at
//   log-in or change of user is reported, not passed over in silence.
//
// The form runs its mode's set-up once per showing, when it is shown (a
// window manager's activation is not waited for): a message box over it and
// back does not start the attempt count again. It hides itself when another
// form of the program (not a message box over it) becomes active while it
// is on show; a deactivation noticed late never hides a later showing.
//
// The program state is read and written only through a few adapter routines
// in UserUnit.cpp. What the form needs of the main window goes through
// IUserFormHost (ProgramHost.h).

#include "UserLogic.h"

#include "DataFolderLock.h"
#include "PathBaseUnit.h"
#include "ProgramHost.h"
#include "vclForms.h"

#include "kdMemTable.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QLineEdit;
class QPainter;
class QPushButton;
class TComboBox;
class TDataVidGrid;
class TDrawGrid;
class TLabelW;

// The kind grid's columns after the dialog added a kind, when the main
// window does not fit them (IUserFormHost::FitKindGridColumns): every column
// the same width.
void SpreadKindGridColumns(TDataVidGrid& kinds);

class TUserForm : public TVclForm {
    Q_OBJECT
public:
    explicit TUserForm(QWidget* parent = nullptr);
    ~TUserForm() override;

    // The form resource's controls.
    TLabelW* UserLabel = nullptr;
    TComboBox* ComboBox1 = nullptr;
    TLabelW* PasswordLabel = nullptr;
    QLineEdit* Edit1 = nullptr;       // the password
    TDrawGrid* NameBaseGrid = nullptr;  // Tag -12, one column "Имя базы"
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* ReplacelButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    // The in-place editor of NameBaseGrid (a child of the grid while shown).
    QLineEdit* BaseNameEdit = nullptr;

    // Sets the Tag, lays the form out for that mode and shows it, over the
    // main window when there is one (TVclForm::ShowOver: modal for it while
    // it is disabled). Callers (start-up, the menus, the database move, the
    // restore) show the form only through this.
    void ShowMode(int tag, QWidget* mainWindow = nullptr);

    // Set when the form may really close: the program is ending. The main
    // window's own close sets it and then calls Close().
    bool Closing() const { return FClosing; }
    void SetClosing(bool value) { FClosing = value; }
    // Another copy of the program holds the data folder (found at creation):
    // the first showing tells the user and ends the program.
    bool DataFolderBusy() const { return FDataFolderBusy; }
    // A move or a switch to another data folder holds it, beside the current
    // one, before anything there is written: false when another copy holds
    // it. Ended with taken when the program works on it from now on (the
    // old folder let go once the new one is held), otherwise the old folder
    // stays the held one.
    bool ReserveDataFolder(const QString& folder);
    void EndDataFolderReservation(bool taken);
    // A base folder a restore made or swapped in, locked through fd.
    void HoldBaseFolder(int fd);
    // This version had not run before (read at creation): the main window
    // shows its first-start information.
    bool FirstStart() const { return FFirstStart; }
    // Refused passwords of the current showing.
    int Attempts() const { return FAttempts; }

    // -- handlers -----------------------------------------------------------------
    void OkButtonClick();
    void CancelButtonClick();
    void AddButtonClick();
    void ReplacelButtonClick();
    void DeleteButtonClick();
    void NameBaseGridMouseUp();
    void BaseGridKeyPress(QChar& key);
    void BaseGridKeyDown(int& key);
    void BaseGridDblClick();
    void BaseGridDrawCell(QPainter& canvas, int col, int row, const QRect& rect);
    // The users grid's key handler, wired by the main window: Delete deletes
    // the current user row after a confirmation.
    void UserGridKeyDown(QObject* sender, int& key, TShiftState shift);

    // -- operations --------------------------------------------------------------------
    // The data root: the location file's folder, else the default one.
    QString GetDatabaseFolder();
    // Sets the data root; true when the previous version's databases are there.
    bool DetectOldBases();
    void OfferOldBases();
    // The base list from the shared table; one row "Base1" when it has none.
    void LoadBaseList(const QString& name);
    // Fills the user box from the shared table; true when it has users.
    bool PrepareLogIn(const QString& name);
    void PrepareSwitchUser();
    void LogIn(const QString& name, const QString& password);
    void SwitchUser(const QString& name, const QString& password);
    // action: 0 the close box, 1 OK, 2 Cancel.
    void SaveBaseChanges(int action);
    // Mode 1's OK: the session's plan carried out (folders, users, the
    // current base) and the base list saved. False, with nothing changed,
    // when a base would be moved onto a folder that is there.
    bool ApplyBaseChanges();
    void DeleteBaseRow(TDrawGrid* grid, int row);
    void SaveBaseList(const QString& name);
    void FillBaseGrid();
    void StartBaseNameEdit(QChar key, TDrawGrid* grid);
    void LayoutForMode();
    void LayoutButtons();
    void SizeButtons();

    // The session of the user-bases window, for the tests.
    const std::vector<TBaseEvent>& BaseEvents() const { return FEvents; }
    bool BasesChanged() const { return FChanged; }

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormDeactivate() override;
    void FormHide() override;
    void FormResize() override;
    void FormCloseQuery(bool& canClose) override;

private:
    // The mode's set-up, once per showing (FormActivate's work).
    void PrepareShowing();
    enum class TCheckOutcome { Accepted, Refused, Failed };
    enum class TUsersState { Read, Damaged, Unreadable };
    struct TUsersRead {
        TUsersState State = TUsersState::Read;
        QString Path;           // named even when its folder could not be made
        bool NoFolder = false;  // the file's folder could not be made: no users, nothing written
        QString KeptAs;         // Damaged: where the file was set aside
        bool Repaired = false;  // Damaged: the accounts read are in the file again
    };
    // Reads, sets aside and tells the user; see UserUnit.cpp.
    TUsersRead ReadUsersFile(const QString& name, TMemTable* users);
    // TUserForm::CheckPassword: mode 0's check against the shared table (the
    // first administrator is made when it has no user). The current base
    // name and the administrator flag are set only on acceptance.
    TCheckOutcome CheckLogInPassword(const QString& name, const QString& password, const QString& tableName);
    void PasswordRefused();
    // A user row without a digest: told as damaged, no try counted.
    void DamagedUserRecord(const QString& name);
    // Cancel or the close box while another folder's bases wait for a
    // log-in: the old folder stays. False when no switch is pending.
    bool CancelFolderSwitch();
    bool EnsureBaseFolder(const QString& baseName, QString& folder);
    void OpenBaseEditor(int row, const QString& key);
    void CommitBaseEdit();
    void CancelBaseEdit();
    void ValidatePendingBaseName();
    void CenterOverMain();
    void GiveBackSystemMenu();
    TLogInMetrics Metrics();

    bool FClosing = false;
    bool FFirstStart = false;
    // The users file could not be read (or not be written again after a
    // damage): no first administrator is made in this run.
    bool FNoFirstStart = false;
    // The data folder, held while the program runs; busy: another copy
    // holds it and this one ends at its first showing.
    TDataFolderLock FDataLock;
    TDataFolderLock FNextLock;  // the folder a move or a switch goes to
    bool FDataFolderBusy = false;
    bool FSetUp = false;       // the mode's set-up ran for this showing
    int FShowings = 0;         // showings ended (hides), for late deactivations
    int FAttempts = 0;
    int FPendingAction = 0;    // 0 close box, 1 OK, 2 Cancel
    // The user-bases window: the names at opening, what was done since, in order.
    QStringList FOriginals;
    std::vector<TBaseEvent> FEvents;
    RefPtr<TMemTable> FRenames;  // "old TAB new" rows of the grid's validation
    TBaseNameEdit FEdit;
    bool FChanged = false;
    bool FEditorOpen = false;
    bool FEditorCancelled = false;
    QSize FBasesSize;          // the size the user gave the user-bases window
};
