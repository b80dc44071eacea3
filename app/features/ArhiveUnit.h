#pragma once
// ArhiveUnit: TArhiveType backs a base up as one zip archive of its folder,
// restores a base from such an archive (over the current base or as a new
// one), and keeps the automatic copies written on every close.
//
// What may never happen here is losing a base:
// - an archive is written to a temporary file and renamed into place, so an
//   older archive of the same name survives a failed write, and the
//   automatic copies are pruned only after today's copy was written;
// - an archive is unpacked once in a work folder of our own in the
//   program's temporary folder to check it (every checksum, the info table
//   that marks our archives, and that every table loads) before the base is
//   touched; one that would unpack to more than a base ever holds (256 MiB)
//   is refused before anything of it is unpacked;
// - the restored base is put together in a new folder beside the base and
//   swapped in by renames, so a restore that fails on the way leaves the
//   base as it was;
// - a restore never changes who is logged in or what he may do, and never
//   deletes an account: the archive's users are merged into the users table
//   (an account there keeps its password and type; one brought in by an
//   ordinary user is an ordinary user), and a user a restore names is only
//   preselected in the change-user form, which asks his password;
// - a user who is no administrator replaces no base but her own, and an
//   archive's accounts join a base that was there only when the archive was
//   made of that base;
// - a new base under the open base's name is restored and loaded as a
//   restore over the open base; a name differing from a base's only in case
//   is refused.
//
// The windows that do not belong to this unit (the main window, its filters
// and wait panel, the log-in form) are reached through IArhiveHost
// (ProgramHost.h); not connected, nothing is shown and the model alone is
// brought up to date. The last ArhiveUnit_Finalize uninstalls the host.

#include "ProgramHost.h"

#include <QString>
#include <QStringList>

class TMemTable;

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
    // is deleted then); *reason then says why, in Russian, when the system
    // said why. A base whose folder was not read gets no copy (true).
    // The copy holds what the session read: *lacking gets the files it was
    // made without (tables not read or damaged, anything of the base that
    // cannot be read now or is no plain file), with their reasons.
    // Such a copy never replaces one of the day that holds any of those
    // tables: it is written beside it ("<day> неполная.zip", then
    // "<day> неполная (2).zip"...), and *besideFile gets its path. Those go
    // with their day when the 30 days' copies are pruned.
    // A table whose file is a link to a plain file goes in with the bytes
    // it leads to; no other link is followed.
    bool AutoCopyOnClose(bool saveFirst, QString* reason = nullptr, QStringList* lacking = nullptr,
                         QStringList* lackingReasons = nullptr, QString* besideFile = nullptr);
    // The main window's activation after a damaged table was found.
    void RestoreFromAutoCopy();

    // -- inner operations ----------------------------------------------------------
    // <application data>/HestovarCopy/<base name>, created when missing;
    // empty when the base name is no valid base name.
    QString GetAutoCopyFolder();
    // Saves the tables (unless the caller just did: saveFirst false), writes
    // the info table into the base folder and zips the folder into
    // archiveFile. False (reported unless quiet) when the archive was not
    // written; an older file of that name then stays.
    // failedSaves (with their reason) are saves the caller made just before
    // (saveFirst false): they are told in the same box as the archive, and
    // so are the files the archive was written without (a table not read
    // is never copied, a FIFO or a device never read, a file or folder that
    // cannot be read left out; a table's link is read only when it leads to
    // a plain file).
    bool WriteArchive(const QString& archiveFile, const QString& folder, const QString& baseName,
                      const QString& userName, bool quiet = false, bool saveFirst = true,
                      QStringList failedSaves = {}, QString saveReason = {});
    void ReplaceCurrentBase(const QString& archiveFile);
    bool AskNewBaseName(QString& name);
    bool RestoreAsNewBase(const QString& archiveFile, const QString& targetFolder, const QString& name);
    bool RestoreIntoFolder(const QString& archiveFile, const QString& targetFolder);
    bool UnpackToSideFolder(const QString& archiveFile, const QString& targetFolder);
    bool CheckArchive(const QString& archiveFile, const QString& sideFolder);
    // replacedBase: the base was there before the restore (it keeps its
    // accounts; the archive's join it only when it was made of that base).
    void AddRestoredUsers(const QString& restoredFolder, const QString& newBaseName, bool replacedBase = false);
    void ResolveUserClash(const QString& name, QString& uniqueName);
    void RestoreUsers(const QString& loggedInUser, const QString& savedBaseName);
    void ReloadAfterRestore();
    // ::FindRowByColumn (a blank text finds no row).
    int32_t FindRowByColumn(const TMemTable* table, int column, const QString& text) const;
    int32_t FindFreeRow(const TMemTable* table, int column, const QString& text) const
    {
        return FindRowByColumn(table, column, text);
    }
    // The user's name in the user column of the restored base's tables.
    void RenameUserInTables(const QString& baseFolder, const QString& oldName, const QString& newName);

    // The side folder for checking an archive: "MyArviveInfo" in a new work
    // folder of ours (kdTempManager), released by CheckArchive; empty when
    // none could be made.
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
