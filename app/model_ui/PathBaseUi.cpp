#include "PathBaseUi.h"

#include "MyTypeUi.h"
#include "PathBaseUnit.h"
#include "vclForms.h"
#include "winFileDialogs.h"

bool ChooseDatabaseFolder()
{
    auto dialog = MakeRef<TOpenDialog>(WindowOfWidget(MyTypeUi().MainForm.data()));
    dialog->SetFolderMode(true);
    if (!dialog->Execute() || dialog->FileName().isEmpty())
        return false;
    return PathBase().MoveDatabases(dialog->FileName());
}
