#pragma once
// ArhiveUnit: TArhiveType backs a base up as one zip archive of its folder,
// restores a base from such an archive (over the current base or as a new
// one), and keeps the automatic copies written on every close.
//
// What may never happen here is losing a base:
// - an archive is written to a temporary file and renamed into place, so an
//   older archive of the same name survives a failed write, and the
//   automatic copies are pruned only after today's copy was written;
// - an archive is unpacked once beside itself to check it (every checksum,
//   and the info table that marks our archives) before the base is touched;
// - the restored base is put together in a new folder beside the base and
//   swapped in by renames, so a restore that fails on the way leaves the
//   base as it was.
//
// The windows that do not belong to this unit (the main window, its filters
// and wait panel, the log-in form) are reached through IArhiveHost; without
// a host nothing is shown and the model alone is brought up to date.

#include <QString>

#include <functional>

class TMemTable;

class IArhiveHost {
public:
    virtual ~IArhiveHost() = default;
    // Filters of the current view and the five operation tables off, search
    // highlight cleared.
    virtual void ClearFilters() {}
    // The main form disabled under a centred panel with the text; and back.
    virtual void ShowWaitPanel(const QString& text) { (void)text; }
    virtual void HideWaitPanel() {}
    virtual void ShowPage(int page) { (void)page; }
    // The main window's caption: program title + "      Пользователь: " + name.
    virtual void SetUserCaption(const QString& userName) { (void)userName; }
    // The log-in form in change-user mode (Tag 2).
    virtual void ShowChangeUserForm() {}
    virtual void HideLoginForm() {}
    // The tables were loaded anew: grids, purse list, bases grid, the page's
    // button panel, totals and the analysis mode follow.
    virtual void TablesReloaded(int page) { (void)page; }
};

// The host (nil: none); returns the previous one.
IArhiveHost* SetArhiveHost(IArhiveHost* host);

// Asks the name of a base restored as a new base: true with the name on OK.
// The default shows TArhiveNameForm over the main form; tests script it.
using TNewBaseNameAsker = std::function<bool(QString& name)>;
TNewBaseNameAsker SetNewBaseNameAsker(TNewBaseNameAsker asker);

class TArhiveType {
public:
    // -- commands ------------------------------------------------------------------
    // The menu's backup: a save dialog, then the archive.
    void BackupBase();
    void RestoreFromMenu();
    // The main window's close: today's copy in the automatic-copies folder,
    // then the copies beyond the newest 30 deleted. saveFirst saves the
    // tables first; without it the caller has just saved them (they are not
    // written twice). False when today's copy could not be written (nothing
    // is deleted then).
    bool AutoCopyOnClose(bool saveFirst);
    // The main window's activation after a damaged table was found.
    void RestoreFromAutoCopy();

    // -- inner operations ----------------------------------------------------------
    // <data root>/BASE, created when missing; empty when there is no data root.
    QString GetBaseRoot();
    // <application data>/HestovarCopy/<base name>, created when missing;
    // empty when the base name is no valid base name.
    QString GetAutoCopyFolder();
    // Saves the tables (unless the caller just did: saveFirst false), writes
    // the info table into the base folder and zips the folder into
    // archiveFile. False (reported unless quiet) when the archive was not
    // written; an older file of that name then stays.
    bool WriteArchive(const QString& archiveFile, const QString& folder, const QString& baseName,
                      const QString& userName, bool quiet = false, bool saveFirst = true);
    void ReplaceCurrentBase(const QString& archiveFile);
    bool AskNewBaseName(QString& name);
    bool RestoreAsNewBase(const QString& archiveFile, const QString& targetFolder, const QString& name);
    bool RestoreIntoFolder(const QString& archiveFile, const QString& targetFolder);
    bool UnpackToSideFolder(const QString& archiveFile, const QString& targetFolder);
    bool CheckArchive(const QString& archiveFile, const QString& sideFolder);
    void AddRestoredUsers(const QString& restoredFolder, const QString& newBaseName);
    void ResolveUserClash(const QString& name, QString& uniqueName);
    void RestoreUsers(const QString& loggedInUser, const QString& savedBaseName);
    void ReloadAfterRestore();
    void ReloadBase(const QString& userName);
    // The first row whose field column is the text; -1.
    int32_t FindRowByColumn(const TMemTable* table, int column, const QString& text) const;
    int32_t FindFreeRow(const TMemTable* table, int column, const QString& text) const
    {
        return FindRowByColumn(table, column, text);
    }
    // The user's name in the user column of the restored base's tables.
    void RenameUserInTables(const QString& baseFolder, const QString& oldName, const QString& newName);

    // The side folder for checking an archive: <archive folder>/MyArviveInfo,
    // or the same followed by "(n)" while that exists.
    QString SideFolderFor(const QString& archiveFile) const;
    // The archive's files put into targetFolder (files of the same name
    // replaced, others kept) all at once: built beside it, then swapped in.
    bool UnpackIntoFolder(const QString& archiveFile, const QString& targetFolder);
    // "2024-03-15": today as the name of a copy.
    static QString TodayCopyName();
};

TArhiveType& ArhiveType();

// The user a restore as a new base named, whom the change-user form
// preselects; empty when there is none or the unit has not started.
QString RestoredUserName();
void ClearRestoredUserName();

void ArhiveUnit_Initialize();
void ArhiveUnit_Finalize();
