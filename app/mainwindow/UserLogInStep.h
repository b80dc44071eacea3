#pragma once
// UserLogInStep: the program's log-in through the log-in form (TUserForm)
// and its name-and-password dialog (THelperForm).
//
// What it guarantees:
// - the log-in form is the first form made, so it is the program's main
//   form: the loop ends only when it really closes (the main window's close,
//   Cancel or the third refused password of mode 0, a user without a base);
// - Begin shows it in mode 0 ("Выберите пользователя"); the main window is
//   shown, and loads the base, only after a user was accepted;
// - ShowInMode(1), the bases of users, disables the main window until the
//   form is done with (OK, Cancel or its close box enable it again); mode 2,
//   the change of user, leaves the main window as it is;
// - shown while the main window is up, the form stays above it (a window
//   transient for it), and is modal for it while the main window is
//   disabled for it: the bases of users, a log-in in another folder;
// - each mode's set-up (the user list, the attempt count) runs when the form
//   is shown, whether or not a window manager activates it;
// - the first start the form found at its creation is handed over once.

#include "LogInLink.h"

#include <QPointer>
#include <QString>

class THelperForm;
class TUserForm;

class TUserLogInStep : public ILogInStep {
public:
    TUserLogInStep();
    ~TUserLogInStep() override;
    TUserLogInStep(const TUserLogInStep&) = delete;
    TUserLogInStep& operator=(const TUserLogInStep&) = delete;

    TVclForm* CreateLogInForm(TVCLApplication& app) override;
    void CreateHelperForm(TVCLApplication& app) override;
    void Begin() override;
    int Mode() const override;
    void SetMode(int mode) override;
    void ShowInMode(int mode) override;
    void HideForm() override;
    bool Showing() const override;
    bool TakeFirstStart() override;
    void EndProgram() override;
    void UserGridKeyDown(int& key, TShiftState shift) override;
    bool ReserveDataFolder(const QString& root) override;
    void EndDataFolderReservation(bool taken) override;
    void HoldBaseFolder(int fd) override;

    // The bases of users and the change of user, for the commands that open
    // them (tool-bar button, menu items).
    void ShowUserBases() { ShowInMode(1); }
    void ShowChangeUser() { ShowInMode(2); }

    // What a person does on the form in mode 0 or 2: the name chosen (or
    // typed at a first start), the password typed, OK pressed. For runs
    // without a person: benchmarks and drivers of the whole program.
    void LogInAs(const QString& user, const QString& password);

    TUserForm* Form() const;
    THelperForm* Helper() const;
    // The program is ending: the form was let close.
    bool Ended() const;

private:
    QPointer<TUserForm> FForm;
    QPointer<THelperForm> FHelper;
    bool FFirstStartTaken = false;
};
