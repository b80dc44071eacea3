#include "kdUiStartup.h"

#include "MessageBoxUnit.h"
#include "uiReportSink.h"
#include "vclApplication.h"
#include "vclForms.h"
#include "uiBitmapImage.h"
#include "winAppEventList.h"
#include "winApplication.h"
#include "winHooks.h"
#include "winWndAPI.h"
#include "vclFonts.h"
#include "winFontUtils.h"
#include "wpScreen.h"

#include <iterator>

namespace {

struct TUiUnitEntry {
    void (*initialize)();
    void (*finalize)();
};

// In start-up order; finished in reverse.
const TUiUnitEntry GUiUnits[] = {
    // The screen's pixel layout for the DIBs (the bitmap units start with
    // the core units).
    {&InitializeBitmapImage, &FinalizeBitmapImage},
    // Pictures read by Qt's readers reach the library's images (the picture
    // preview of the file dialogs).
    {&InitializeQtImageLoader, &FinalizeQtImageLoader},
    {&InitializeFontUtils, &FinalizeFontUtils},
    {&InitializeScreen, &FinalizeScreen},
    // Font substitutes and the pinned application font.
    {&InitializeVclFonts, &FinalizeVclFonts},
    {&InitializeMessageBoxUnit, &FinalizeMessageBoxUnit},
    // Library reports in the message box (only with a QApplication).
    {[] { InstallUiReportSink(); }, &RemoveUiReportSink},
    // The window layer, the hook manager (and the wheel message), the event
    // queue's message, the application factories and the forms' registered
    // message. Finished before the report sink goes, so what the
    // application's shut-down reports is still shown.
    {&InitializeWndAPI, &FinalizeWndAPI},
    {&InitializeHooks, &FinalizeHooks},
    {&InitializeAppEventList, &FinalizeAppEventList},
    {&InitializeWinApplication, &FinalizeWinApplication},
    {&InitializeVclApplication, &FinalizeVclApplication},
    {&InitializeVclForms, &FinalizeVclForms},
};

} // namespace

TUiUnits::TUiUnits()
{
    for (const TUiUnitEntry& u : GUiUnits)
        u.initialize();
}

TUiUnits::~TUiUnits()
{
    for (auto it = std::rbegin(GUiUnits); it != std::rend(GUiUnits); ++it)
        it->finalize();
}
