// Vesdrin, the table printer. Corvello starts it without arguments after
// writing a print job into the print folder; everything happens in the
// form's first showing (VesdrinUnit.h).

#include "VesdrinUnit.h"
#include "vclApplication.h"
#include "winApplication.h"
#include "wpExceptions.h"

#include <memory>

int main(int argc, char** argv)
{
    return RunGuarded([&] {
        // No display-scaling declaration precedes the first window: Qt 6 reads
        // each screen's scale itself and lays out in device-independent pixels,
        // so there is nothing for the program to declare.
        TVesdrinStartup startup(argc, argv);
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
