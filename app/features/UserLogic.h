#pragma once
// UserLogic: the rules of log-in and of the user-bases window, apart from
// any widget. Every routine takes what it works on as arguments (tables,
// folders, names) and returns what it decided; the forms of UserUnit and
// HelperFormUnit show the messages and move the results into the program
// state.
//
// What these rules guarantee:
// - a password is checked against the row of that exact name only; a name
//   no row has is refused, unless the table holds no user at all (the first
//   start, when the first administrator is made);
// - the base list file never gets blank rows, and the first administrator's
//   base is added to it only when it is missing;
// - the changes of one session of the user-bases window (renames and
//   deletions, in the order they were made) become one plan over the names
//   the bases had when the window opened. Folders are deleted first and
//   moved through temporary names, so a swap of two names or "delete A, then
//   rename B to A" loses nothing; a folder is never moved onto one that is
//   there, and nothing is done when any move would be;
// - the previous-version clean-up deletes only the BASE folder it detected,
//   never a link's target;
// - the location file is rewritten only when it was missing or said nothing
//   usable, never when it could not be read; a configured folder that is
//   missing (an unmounted disk), or holds no bases and cannot take them,
//   gives the default folder for this run only.
//
// Base folders are built through TPathBase::BaseFolderOf, the one validity
// check of base names: a name that is no valid base name never becomes a
// path. Needs the units PathBaseUnit (and the core library) started.

#include "kdMemTable.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Where the databases are

enum class TDataRootNotice : uint8_t {
    None,
    ConfiguredMissing,  // the folder the location file names does not exist
    Damaged,            // the location file could not be read or names nothing
};

struct TDataRootChoice {
    QString Root;             // the data root for this run
    TDataRootNotice Notice = TDataRootNotice::None;
    QString Configured;       // what the location file named (ConfiguredMissing)
    bool WriteDefault = false;  // the location file is to name the default folder
};

// Reads the location file (pathbase.ini, [path base] path) and decides; writes
// nothing but the named folder's BASE, made when missing as the start would
// make it. A missing file or one without a usable path gives the default
// folder and asks for it to be written; a file that could not be read gives
// the default without a write; a path that is not an existing folder, or one
// without BASE where BASE cannot be made, gives the default for this run and
// keeps the file as it is.
TDataRootChoice ChooseDataRoot(const QString& defaultRoot, const QString& locationFile);

// ---------------------------------------------------------------------------
// The version marker and the databases of the previous version

struct TVersionMarker {
    bool OldBases = false;    // databases of the previous version are there
    bool FirstStart = false;  // this version had not run before
};

// The marker file "path" in the Hestovar folder (the folder is created when
// missing): missing means a first start (the marker is created, no old
// bases); a row whose first field is "0", or no row, means the databases at
// the default place come from the previous version; anything else means this
// version ran before. The marker is rewritten as the single row "1". A marker
// that cannot be read counts as "ran before" and is left alone; old bases
// stand only when <hestovar>/BASE/baseuser exists.
TVersionMarker CheckVersionMarker(const QString& hestovar);

// Deletes <hestovar>/BASE with everything in it (links removed, never
// followed), makes sure the Hestovar folder exists and writes the marker "1".
// Nothing else under Hestovar and nothing outside it is touched. False when
// BASE could not be deleted whole.
bool DeleteOldBases(const QString& hestovar);

// ---------------------------------------------------------------------------
// Users

// Empty when a name typed for a new user, or as a user's new name, may be
// taken; otherwise why not: a name with invisible or control characters
// (HasInvisibleChars) would look like another user's in every list. A name
// already stored is never asked about: its user still logs in.
QString UserNameError(const QString& name);
// The name an account that comes from outside (an archive's info table)
// joins the users under, by the same rule: the name itself when it could be
// typed, else the name without its invisible and control characters; empty
// when nothing visible is left, and the account is not to join.
QString IncomingUserName(const QString& name);

// "1" and "Администратор" are administrators.
bool IsAdministratorType(const QString& type);
// A row with a non-empty name (field 0).
bool HasUserNames(const TMemTable* users);
// Field 0 of every row where it is not empty (the log-in list).
QStringList LogInNames(const TMemTable* users);
// Names of the rows whose name, base and type are all not blank (the
// change-user list; blank as in the amount rules: nothing above a space).
QStringList SwitchUserNames(const TMemTable* users);
// The index of wanted in names, else 0.
int PreferredIndex(const QStringList& names, const QString& wanted);

enum class TPasswordVerdict : uint8_t {
    Accepted,
    Refused,      // the name's row has another digest
    UnknownName,  // no row has the name (and users exist)
    Damaged,      // the name's row has no digest: no password can match it
    FirstStart,   // no user at all: the first administrator is to be made
};

struct TPasswordCheck {
    TPasswordVerdict Verdict = TPasswordVerdict::UnknownName;
    QString BaseName;          // Accepted: the row's base (field 1)
    bool Administrator = false;  // Accepted: the row's type (field 2)
};

// The first row whose field 0 equals name exactly decides (an empty name is
// nobody's): its digest
// (field 3) against digest. firstStartAllowed: a table without any user name
// answers FirstStart (the log-in from the users file); otherwise it answers
// UnknownName (the change of user, checked against the users in memory).
TPasswordCheck CheckUserPassword(const TMemTable* users, const QString& name, const QString& digest,
                                 bool firstStartAllowed);

// Appends (name, base, type, digest).
void AppendUserRow(TMemTable* users, const QString& name, const QString& base, const QString& type,
                   const QString& digest);

// ---------------------------------------------------------------------------
// The base list ("baseuser": one field, the base name)

// The names, blank rows left out.
QStringList BaseNames(const TMemTable* bases);
// Adds name when no row has exactly that name; drops blank rows. True when
// the list changed.
bool EnsureBaseListed(TMemTable* bases, const QString& name);
// The rows as the file holds them: blank rows left out.
RefPtr<TMemTable> BaseListForFile(const TMemTable* bases);

// ---------------------------------------------------------------------------
// The user-bases window: one plan from the session's changes

struct TBaseEvent {
    enum TKind : uint8_t { Rename, Delete };
    TKind Kind = Rename;
    QString OldName;  // Rename: the name before; Delete: the name deleted
    QString NewName;  // Rename only
};

struct TBasePlan {
    // Original names whose folders and users go.
    QStringList Deleted;
    // Original name -> new name, for bases that keep their data.
    std::vector<std::pair<QString, QString>> Moves;

    bool IsDeleted(const QString& original) const { return Deleted.contains(original); }
    // The new name of a moved original; the name itself otherwise.
    QString NewNameOf(const QString& original) const;
    bool Empty() const { return Deleted.isEmpty() && Moves.empty(); }
};

// Follows the events in order over the names the bases had when the window
// opened. A rename with a blank old name adds a base (nothing on disk yet); a
// rename with a blank new name, or to the same name, changes nothing; a
// deletion ends the base that has that name at that moment.
TBasePlan PlanBaseChanges(const QStringList& originals, const std::vector<TBaseEvent>& events);
// The name the base now called name had when the window opened; empty for a
// base added in the window or a name no base has.
QString OriginalBaseName(const QStringList& originals, const std::vector<TBaseEvent>& events, const QString& name);

// The first new name whose folder under <dataRoot>/BASE is there (a folder,
// a file or a link) and is not itself deleted or moved away by the plan;
// empty when there is none.
QString FindMoveConflict(const TBasePlan& plan, const QString& dataRoot);

struct TBaseFolderResult {
    QStringList NotDeleted;      // folders that could not be deleted whole
    // Moves that did not happen: the folder and where its data is now (its
    // own place, or the temporary name when the second step failed).
    std::vector<std::pair<QString, QString>> NotMoved;
    bool Ok() const { return NotDeleted.isEmpty() && NotMoved.empty(); }
};

// Carries the plan out on the folders under <dataRoot>/BASE: deletions first,
// then every move through a temporary name beside it (so chains and cycles
// need no order), never onto an existing path. Folders that do not exist are
// skipped, as are names that are no valid base names. Callers check
// FindMoveConflict first.
TBaseFolderResult ApplyBaseFolders(const TBasePlan& plan, const QString& dataRoot);

// Field 1 of every users row whose base is a moved original gets the new
// name; returns how many rows changed. Rows of deleted bases are left for the
// caller (who deletes them through the users view).
int RenameBasesOfUsers(TMemTable* users, const TBasePlan& plan);

// ---------------------------------------------------------------------------
// The name-and-password dialog

// Whether a row other than skipRow has the name in field 0, ignoring case by
// the Russian collation.
bool IsKindNameTaken(const TMemTable* kinds, const QString& name, int32_t skipRow);

enum class TPasswordChange : uint8_t { WrongOld, Mismatch, Accepted };
TPasswordChange CheckPasswordChange(const QString& storedDigest, const QString& oldDigest,
                                    const QString& newPassword, const QString& confirmation);

// ---------------------------------------------------------------------------
// Geometry of the log-in form

struct TLogInLayout {
    QSize Client;    // the client size the form takes
    QSize Minimum;   // its minimum client size
    QRect UserLabel, ComboBox, PasswordLabel, PasswordEdit;  // modes 0 and 2
    QRect Grid, Add, Rename, Delete;                         // mode 1
    QRect Ok, Cancel;
};

struct TLogInMetrics {
    int ButtonHeight = 25;
    int LabelHeight = 16;
    int OkWidth = 75;      // OK and Cancel
    int RenameWidth = 90;  // Add, Rename and Delete
    int MainWidth = 0;     // the main window's width (0: none shown)
};

// Modes 0 and 2: 374 pixels wide, a 250-pixel user box and password edit,
// the height ending two thirds of a button height under OK and Cancel.
// Mode 1: at least 562 pixels and a third of the main window wide, at least
// 3 x Add.top + 8 x Add.height high; client is the size the user gave it (an
// empty size takes the start size). OK stands a third of the free width from
// the left edge, Cancel as far from the right edge.
TLogInLayout LayoutLogInForm(int mode, const TLogInMetrics& metrics, QSize client);
