#pragma once
// DevLogIn: a log-in step without a log-in window, for the benchmarks of
// the running program (the program itself logs in through UserLogInStep).
// It sets the database root, the base list, the user, the base and the
// folders through the model's routines, exactly as a log-in leaves them,
// and shows the main window. Its form is hidden and, being made first, is the program's main
// form: the program ends when the main window's close ends it.
//
// No password is asked: it logs in as the user named, else the last user,
// else the first user of the "user" table; with no user at all it makes the
// first administrator ("Новый пользователь" in "Base1", empty password) and
// marks a first start.

#include "LogInLink.h"

#include <QPointer>
#include <QString>

class TVclForm;

class TDevLogInStep : public ILogInStep {
public:
    explicit TDevLogInStep(const QString& userName = QString());
    ~TDevLogInStep() override;

    TVclForm* CreateLogInForm(TVCLApplication& app) override;
    void CreateHelperForm(TVCLApplication& app) override;
    void Begin() override;
    int Mode() const override;
    void SetMode(int mode) override;
    void ShowInMode(int mode) override;
    void HideForm() override;
    bool TakeFirstStart() override;
    void EndProgram() override;
    void UserGridKeyDown(int& key, TShiftState shift) override;

    // Logs the user in (see above); false when the user has no base or the
    // base folder cannot be made, with the log-in's messages.
    bool LogIn();
    TVclForm* Form() const { return FForm.data(); }
    bool Ended() const { return FEnding; }

private:
    QString FUserName;
    QPointer<TVclForm> FForm;
    bool FFirstStart = false;
    bool FEnding = false;
};
