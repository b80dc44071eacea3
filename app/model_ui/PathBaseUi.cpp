#include "PathBaseUi.h"

#include "MyTypeUi.h"
#include "PathBaseUnit.h"
#include "uiFileDialogSeam.h"
#include "vclForms.h"

#include <QStringList>

bool ChooseDatabaseFolder()
{
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::Folder;
    request.Owner = MyTypeUi().MainForm.data();
    QStringList paths;
    if (!FileDialogUi()->Execute(request, paths) || paths.isEmpty() || paths.first().isEmpty())
        return false;
    return PathBase().MoveDatabases(paths.first());
}
