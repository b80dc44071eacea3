// Vesdrin, the table printer. Corvello starts it without arguments after
// writing a print job into the print folder; everything happens in the
// form's first activation (VesdrinUnit.h).

#include "VesdrinUnit.h"
#include "kdStartup.h"
#include "kdUiStartup.h"
#include "vclApplication.h"
#include "winApplication.h"
#include "wpExceptions.h"

#include <memory>

int main(int argc, char** argv)
{
    return RunGuarded([&] {
        TCoreUnits units(argc, argv);
        TVclQtApplication qt(argc, argv);
        TUiUnits uiUnits;
        TPrinterUnits printerUnits;
        const bool unattended = IsUnattendedRun();
        std::unique_ptr<TStderrMessageBox> quietBoxes;
        if (unattended)
            quietBoxes = std::make_unique<TStderrMessageBox>();

        TVCLApplication* app = CreateVCLApplication(true, true);
        TPrintingForm* form = nullptr;
        app->CreateForm(form);
        form->SetUnattended(unattended);
        app->Run();
        return ExitCode();
    });
}
