#pragma once
// The two sides of the log-in: what the start-up and the main window ask of
// the log-in form (ILogInStep), and what the log-in form asks of the main
// window (IMainWindowLink).
//
// The log-in form is made first, so it is the toolkit's main form: the
// program's loop ends only when it really closes. Its mode (its Tag) tells
// the main window whether the next activation loads a base: 0 after a log-in
// (and again after the databases moved), 1 once loaded, 2 while another user
// is being chosen. The main window never shows the log-in form over a loaded
// base by itself; it asks through this interface.

#include "winKeys.h"

#include <QString>

class QWidget;
class TVCLApplication;
class TVclForm;

class ILogInStep {
public:
    virtual ~ILogInStep() = default;
    // Start-up, first form: made through the application, so it becomes the
    // program's main form. Its creation finds the database root, makes the
    // first-start checks and loads the base list.
    virtual TVclForm* CreateLogInForm(TVCLApplication& app) = 0;
    // Start-up, after the main window: the dialog that adds and renames
    // kinds and changes passwords, when the log-in step has one.
    virtual void CreateHelperForm(TVCLApplication& app) = 0;
    // Start-up, once every form exists: the log-in form shown in mode 0.
    virtual void Begin() = 0;

    // The log-in form's mode: 0 log-in, 1 bases of users, 2 change user.
    virtual int Mode() const = 0;
    virtual void SetMode(int mode) = 0;
    // Shows the log-in form in a mode (over the main window once it is
    // shown). The commands call it: 1 for "Базы пользователей" (the main
    // window stays disabled until the form is done), 2 for "Сменить
    // пользователя"; 0 is a new log-in (after the databases moved).
    virtual void ShowInMode(int mode) = 0;
    virtual void HideForm() = 0;
    // The log-in form is on show (a log-in, the bases of users or a change
    // of user is under way).
    virtual bool Showing() const { return false; }
    // The previous-version test marked a first start: the information
    // dialog is shown once after the load. Reading clears the mark.
    virtual bool TakeFirstStart() = 0;
    // The main window's close: the log-in form may really close now, and
    // its close ends the program's loop.
    virtual void EndProgram() = 0;
    // The users grid's key handler: Delete deletes the user row.
    virtual void UserGridKeyDown(int& key, TShiftState shift) = 0;
    // The data folder's lock through a move or a switch of folders
    // (IDatabaseLocationHost).
    virtual bool ReserveDataFolder(const QString& root) = 0;
    virtual void EndDataFolderReservation(bool taken) = 0;
    // A base folder a restore made or swapped in, locked through fd: held
    // with the data folder from now on (IArhiveHost::HoldRestoredBase).
    // Takes fd over.
    virtual void HoldBaseFolder(int fd) = 0;
};

class IMainWindowLink {
public:
    virtual ~IMainWindowLink() = default;
    // The window the log-in form is centred over.
    virtual QWidget* Window() = 0;
    // " Tolvaria      Пользователь: <name>".
    virtual void SetUserCaption(const QString& userName) = 0;
    // After a log-in (user, base and folders set): the main window enabled
    // and shown; it loads the base at its first activation, or on the first
    // pass of the loop when no window manager activates it.
    virtual void ShowAfterLogIn() = 0;
    virtual void SetWindowEnabled(bool enabled) = 0;
    // Change user, once the log-in form has saved the old base and loaded
    // the new user's (exactly once): the window shows it without loading
    // again (kind grids fitted, purse box refilled, the page on show with
    // its totals).
    virtual void RefreshForUser() = 0;
};
