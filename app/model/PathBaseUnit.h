#pragma once
// TPathBase: where table files live, and the base names an administrator
// types into the bases grid of the log-in form.
//
// Shared tables lie in <data root>/BASE, the others in the logged-in user's
// base folder, <data root>/BASE/<base name>. A base name becomes a folder
// name, and folders named after bases are created, moved and deleted with
// everything in them; so a name is checked before any path is built from it,
// whether it was typed or read from a file.
//
// A stateless class with one global instance (PathBaseUnit_Initialize /
// PathBaseUnit_Finalize). The data root and the base folder belong to the
// program state and are passed in.

#include <QString>

class TMemTable;

// The two folders a table path can be built in.
struct TTableFolders {
    QString DataRoot;    // holds BASE
    QString BaseFolder;  // the logged-in user's base folder
};

// What base-name validation reads and changes in the bases grid.
class IBaseNameGrid {
public:
    virtual ~IBaseNameGrid() = default;
    virtual int RowCount() const = 0;
    virtual void SetRowCount(int count) = 0;
    // The name shown in a grid row (row 0 is the title row); empty past the end.
    virtual QString BaseName(int row) const = 0;
};

// A base-name edit in progress; kept in the program state.
struct TBaseNameEdit {
    bool Pending = false;        // an edit waits for validation
    int EditedRow = -1;          // the grid row being edited; 0 or less: none
    QString OldName;             // the name before the edit
    bool MoveBaseData = false;   // a base was renamed: its data must move
    TMemTable* Renames = nullptr;  // one-field rows "old TAB new"; nil: not kept
};

class TPathBase {
public:
    // Empty when the name may be a base name; otherwise the text that tells
    // the user why not. Refused: blank names; names with control characters;
    // names with > < * ? / | \ : or a double quotation mark; "." and "..";
    // leading or trailing blanks; the names of the shared files in BASE
    // (user, baseuser, Corvello.ini, in any case); names longer than a
    // folder name can be (255 bytes of UTF-8); names that begin with a dot
    // (hidden folders, and the program's own work folders beside the bases
    // are named so); names with invisible characters (HasInvisibleChars),
    // which would look like another base in every list. Every road that
    // takes a new base name asks this.
    QString BaseNameError(const QString& name) const;
    bool IsValidBaseName(const QString& name) const { return BaseNameError(name).isEmpty(); }
    // A base name read from the bases list or the users may name a folder:
    // every rule above but the leading dot and the invisible characters,
    // which older versions let pass, so such a base still loads.
    bool IsBaseFolderName(const QString& name) const;

    // A table name relative to its folder: one or more '/'-separated parts
    // (one leading '/' allowed, as in "/Debt/debt3"), none empty, "." or
    // "..", none with a backslash, a control character or > < * ? | : ".
    bool IsValidTableName(const QString& name) const;

    // A folder the location file may name as the data root: an absolute
    // path to an existing folder that is not the file system's root, nor a
    // link (or chain of links) that leads there, and whose BASE, when there
    // is one, is no such link either: the bases would land at the top of
    // the file system, beside everything else on the machine.
    bool UsableDataRoot(const QString& path) const;

    // <data root>/BASE. Empty for an empty data root. Also the backup's
    // TArhiveType::GetBaseRoot: the folder is made by whatever writes into
    // it, not by asking for its name.
    QString SharedFolder(const QString& dataRoot) const;
    // <data root>/BASE/<base name>; false, path untouched, when the data root
    // is empty or the name can name no base folder (IsBaseFolderName).
    bool BaseFolderOf(const QString& dataRoot, const QString& baseName, QString& path) const;

    // Makes folder, with every missing folder above it, for writing in a
    // data folder: BASE, a base folder, a folder in a base. Each folder made
    // is locked from the moment it exists, before anything is written in it,
    // and held with the data folder it lies in (TDataFolderLock::
    // HoldMadeFolder): another data folder whose BASE, or one of whose bases,
    // is a link to it is refused at once, not only from the next start. True
    // when the folder is there (one found there is the start's to hold);
    // false when it cannot be made, or another copy of the program took it
    // the moment it was made.
    bool CreateHeldFolder(const QString& folder) const;

    // The path of a table file, its folder (with all missing parents, by
    // CreateHeldFolder) and the file itself (empty) created when missing.
    // False, with path untouched, when the folder is not known, the name is
    // no table name, the folder cannot be created or the file cannot be
    // opened: a caller must then neither load nor save that table. A folder
    // standing at the file's name is named all the same: it loads as
    // unreadable and is held.
    bool TablePath(const TTableFolders& folders, const QString& name, bool shared, QString& path) const;
    // The file a table lives in, built without touching the disk: what a
    // message names when TablePath could not make its folder. Empty when
    // the folder is not known or the name is no table name.
    QString TableFile(const TTableFolders& folders, const QString& name, bool shared) const;

    // Checks the base name just typed into the bases grid (runs while an edit
    // is pending and a row is being edited). A blank name outside the last
    // row, an invalid name and a name another row has are refused with a
    // message, and the grid loses its last row when rows 2 and 3 are blank.
    // An accepted name is recorded as a rename ("old TAB new") and flags the
    // data move when an existing base got another name. The pending flag is
    // cleared in every case.
    void ValidateBaseName(IBaseNameGrid& grid, TBaseNameEdit& edit) const;
    // Whether a grid row from 1 to RowCount - 1, other than the edited one,
    // has the name, ignoring case; false when no row is being edited.
    bool IsBaseNameTaken(const IBaseNameGrid& grid, const QString& name, int editedRow) const;

    // Every run of separators becomes one (the data root after a move). The
    // separator here is '/'; a backslash is an ordinary character of a name.
    QString CollapseDoubleBackslashes(const QString& path) const;

    // -- where the databases live (PathBaseLocation.cpp) ----------------------------
    // <application data>/Hestovar/pathbase.ini; empty when there is no
    // application-data folder.
    QString LocationFilePath() const;
    // The "Hestovar" folder: the data root when the location file says nothing.
    QString DefaultDataRoot() const;
    // Writes the data root; clearFirst drops the file's other lines. A file
    // that could not be read is not written over. False on failure.
    bool WriteDataRoot(const QString& dataRoot, bool clearFirst) const;
    // The bases list (shared folder) into the state object; one row "Base1"
    // when it is empty.
    void LoadBaseList(const QString& fileName) const;
    // Moves every database to folder/BASE. The copy is made beside the
    // target first and put in place by a rename only once it is whole; the
    // location file changes only after that. A folder/BASE without a bases
    // list is merged into: the files it has are kept. True when the data
    // root changed.
    bool MoveDatabases(const QString& folder) const;
    void ResetOperationTables() const;

    // A move that found bases in the chosen folder and was told to open
    // them: the log-in form asks for a user of that folder. Until a correct
    // log-in there, the location file still names the old folder.
    bool FolderSwitchPending() const { return FSwitchPending; }
    // accepted: a user of the new folder logged in, the location file names
    // it. Otherwise the old folder is the data root again, with its bases
    // list and users.
    void EndFolderSwitch(bool accepted) const;

private:
    // The only state: the data root a pending switch came from.
    mutable bool FSwitchPending = false;
    mutable QString FSwitchFromRoot;
};

// Whether text holds a character that shows nothing or changes how the text
// around it shows, so that two names can look the same: control (Cc) and
// format (Cf) characters (zero-width spaces and joiners, bidi marks,
// embeddings, overrides and isolates, the soft hyphen, the byte-order mark),
// line and paragraph separators, the other default-ignorable code points
// (variation selectors, Hangul fillers, tags) and a half of a surrogate pair.
// Names people tell apart by sight (bases, users) refuse them when typed.
bool HasInvisibleChars(const QString& text);
// text without the characters HasInvisibleChars finds: what is left of a
// name brought in from outside (a restore's accounts) once they are gone.
QString WithoutInvisibleChars(const QString& text);
// text as a message shows it: each such character written as its code
// ("<U+200B>"), so the box shows where it stands and an override turns no
// text round.
QString InvisibleCharsShown(const QString& text);

// The global instance (asserts when the unit has not started).
TPathBase& PathBase();

// Counted unit start-up.
void PathBaseUnit_Initialize();
void PathBaseUnit_Finalize();
