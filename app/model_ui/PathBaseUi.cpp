#include "PathBaseUi.h"

#include "GeneralUnit.h"
#include "MyTypeUi.h"
#include "PathBaseUnit.h"
#include "winFileDialogs.h"
#include "vclForms.h"
#include "winWndAPI.h"

bool ChooseDatabaseFolder()
{
    if (!GeneralClass().AdministratorOrTold())
        return false;
    QWidget* main = MyTypeUi().MainForm.data();
    RefPtr<TOpenDialog> dialog = MakeRef<TOpenDialog>(main ? WindowOfWidget(main) : nullptr);
    dialog->SetFolderMode(true);
    // Only an existing folder is taken; anything else counts as a cancel.
    if (!dialog->Execute() || dialog->FileName().isEmpty())
        return false;
    return PathBase().MoveDatabases(dialog->FileName());
}
