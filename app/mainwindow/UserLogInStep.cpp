/*
 * Forwards the log-in step's requests to the log-in form. The form is held in a QPointer, so each
 * method does nothing, or gives a neutral answer, once the form is gone or was never made. The
 * form's Tag carries the current mode. ShowInMode disables the main window for mode 1 before
 * showing the form. The data-folder reservation calls pass straight through to the form.
 */
#include "UserLogInStep.h"

#include "HelperFormUnit.h"
#include "UserUnit.h"

#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

TUserLogInStep::TUserLogInStep() = default;

TUserLogInStep::~TUserLogInStep() = default;

void TUserLogInStep::Begin()
{
    ShowInMode(0);
}

int TUserLogInStep::Mode() const
{
    // With no form the mode reads as 0.
    return FForm ? int(FForm->Tag()) : 0;
}

void TUserLogInStep::SetMode(int mode)
{
    if (FForm)
        FForm->SetTag(mode);
}

void TUserLogInStep::ShowInMode(int mode)
{
    if (!FForm)
        return;
    // The bases of users are edited with the main window out of reach:
    // its views show the base names being changed.
    QWidget* main = MyTypeUi().MainForm.data();
    if (mode == 1 && main)
        main->setEnabled(false);
    // Over the main window once it is up; the first log-in has none.
    FForm->ShowMode(mode, main);
}

void TUserLogInStep::HideForm()
{
    if (FForm)
        FForm->hide();
}

bool TUserLogInStep::Showing() const
{
    return FForm && FForm->isVisible();
}

bool TUserLogInStep::TakeFirstStart()
{
    // Reports the form's first start only on the first call; every later call returns false.
    if (!FForm || FFirstStartTaken || !FForm->FirstStart())
        return false;
    FFirstStartTaken = true;
    return true;
}

void TUserLogInStep::EndProgram()
{
    if (!FForm)
        return;
    FForm->SetClosing(true);
    FForm->Close();
}

void TUserLogInStep::LogInAs(const QString& user, const QString& password)
{
    if (!FForm)
        return;
    FForm->ComboBox1->SetText(user);
    FForm->Edit1->setText(password);
    // Clicking OK runs the form's own checks, the same path a person's click takes.
    FForm->OkButton->click();
}

TUserForm* TUserLogInStep::Form() const
{
    return FForm.data();
}

THelperForm* TUserLogInStep::Helper() const
{
    return FHelper.data();
}

bool TUserLogInStep::Ended() const
{
    return FForm && FForm->Closing();
}

void TUserLogInStep::UserGridKeyDown(int& key, TShiftState shift)
{
    if (FForm)
        FForm->UserGridKeyDown(GridOf(MyType().UserView.Grid), key, shift);
}

bool TUserLogInStep::ReserveDataFolder(const QString& root)
{
    // With no form the reservation counts as granted.
    return !FForm || FForm->ReserveDataFolder(root);
}

void TUserLogInStep::HoldBaseFolder(int fd)
{
    // The form takes over the descriptor. With no form it is closed here, so it does not stay
    // open.
    if (FForm)
        FForm->HoldBaseFolder(fd);
    else if (fd >= 0)
        ::close(fd);
}

void TUserLogInStep::EndDataFolderReservation(bool taken)
{
    if (FForm)
        FForm->EndDataFolderReservation(taken);
}
