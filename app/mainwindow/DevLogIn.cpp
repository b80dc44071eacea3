/*
 * Logs a user in with no log-in window, reading the "user" table of the base folder under the data
 * root. An empty table gets a first administrator row and marks a first start. The user is picked
 * by the given name, else the last user, else the first row. The base folder is resolved and made,
 * then the model's user, base and folder are set and the main window is told. The mode lives in
 * the hidden form's Tag, and EndProgram raises FEnding before closing so the form's close query
 * lets the close through.
 */
#include "DevLogIn.h"

#include "GeneralUnit.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "ParolUnit.h"
#include "PathBaseUnit.h"
#include "SaveLoadBase.h"

#include "kdMemTable.h"
#include "vclForms.h"
#include "vclGrids.h"
#include "wpFileUtils.h"

#include <utility>

namespace {

QString T(const char16_t* text)
{
    return QString::fromUtf16(text);
}

const QString FirstUserName = QStringLiteral("Новый пользователь");
const QString FirstBaseName = QStringLiteral("Base1");

} // namespace

TDevLogInStep::TDevLogInStep(const QString& userName) : FUserName(userName) {}

TDevLogInStep::~TDevLogInStep() = default;

void TDevLogInStep::CreateHelperForm(TVCLApplication&) {}

void TDevLogInStep::Begin()
{
    SetMode(0);
    if (!LogIn())
        EndProgram();
}

bool TDevLogInStep::LogIn()
{
    TMyType& my = MyType();
    QString usersPath;
    auto users = MakeRef<TMemTable>();
    if (PathBase().TablePath(TTableFolders{my.DataRoot, my.BaseFolder}, QStringLiteral("user"), true, usersPath))
        users->LoadFromFile(usersPath);
    if (!LoadSucceeded(users->LastLoadResult()))
        return false;  // never written over: the accounts may still be there
    if (users->RowCount() == 0) {
        // The four fields are name, base, type "1" (read back as administrator below) and the
        // digest of an empty password; the table is saved before use, so a failed write ends the
        // log-in.
        TTableRow* row = AppendEmptyRow(users.get(), 4);
        WriteField(row, 0, FirstUserName);
        WriteField(row, 1, FirstBaseName);
        WriteField(row, 2, u"1");
        WriteField(row, 3, ParolClass().PasswordDigest(QString()));
        if (!SaveTableFile(users.get(), usersPath))
            return false;
        FFirstStart = true;
    }
    QString name = FUserName;
    if (name.isEmpty())
        SaveLoadBase().LoadLastUser(name);
    // A named user who is not in the table fails the log-in; only when no name was given does a
    // missing last user fall back to row 0, so a missing name read from the last user still logs
    // in as the first user.
    int32_t found = -1;
    for (int32_t i = 0; i < users->RowCount() && found < 0; ++i)
        if (!name.isEmpty() && ReadField(users.get(), i, 0) == name)
            found = i;
    if (found < 0 && FUserName.isEmpty())
        found = 0;
    if (found < 0)
        return false;
    const QString base = ReadField(users.get(), found, 1);
    if (!OperationsWithNumbers().IsNotBlank(base)) {
        ModelMessages().ShowInfo(T(ModelTexts::UserHasNoBase) + QLatin1Char('\n') + T(ModelTexts::LoginImpossible));
        return false;
    }
    QString folder;
    if (!PathBase().BaseFolderOf(my.DataRoot, base, folder) || !CreateFolderPath(folder))
        return false;
    const QString type = ReadField(users.get(), found, 2);
    my.UserName = ReadField(users.get(), found, 0);
    my.BaseName = base;
    my.BaseFolder = folder;
    my.Administrator = type == u"1" || type == T(ModelTexts::UserAdministrator);
    if (IMainWindowLink* link = MainWindowLink()) {
        link->SetUserCaption(my.UserName);
        link->ShowAfterLogIn();
    }
    HideForm();
    return true;
}

int TDevLogInStep::Mode() const
{
    // With no form the mode reads 0 and SetMode does nothing.
    return FForm ? int(FForm->Tag()) : 0;
}

void TDevLogInStep::SetMode(int mode)
{
    if (FForm)
        FForm->SetTag(mode);
}

void TDevLogInStep::ShowInMode(int mode)
{
    SetMode(mode);
    // Without a window: a new log-in (after the databases moved) logs the
    // same user in again; the other modes have nothing to show.
    if (mode == 0) {
        if (!LogIn())
            EndProgram();
    } else if (IMainWindowLink* link = MainWindowLink()) {
        link->SetWindowEnabled(true);
    }
}

void TDevLogInStep::HideForm()
{
    if (FForm)
        FForm->hide();
}

bool TDevLogInStep::TakeFirstStart()
{
    // Returns the flag once and clears it, so a first start is reported to one caller only.
    return std::exchange(FFirstStart, false);
}

void TDevLogInStep::EndProgram()
{
    FEnding = true;
    if (FForm)
        FForm->Close();
}

void TDevLogInStep::UserGridKeyDown(int& key, TShiftState)
{
    TDrawGrid* grid = MyType().UserView.Grid;
    // Delete removes the current user row; zeroing the key keeps the grid from handling it again.
    if (key == VK_DELETE && grid) {
        GeneralClass().DeleteUserRow(grid->Row(), true);
        key = 0;
    }
}
