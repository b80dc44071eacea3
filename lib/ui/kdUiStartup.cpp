#include "kdUiStartup.h"

#include "MessageBoxUnit.h"
#include "uiReportSink.h"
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
    {&InitializeFontUtils, &FinalizeFontUtils},
    {&InitializeScreen, &FinalizeScreen},
    // Font substitutes and the pinned application font.
    {&InitializeVclFonts, &FinalizeVclFonts},
    {&InitializeMessageBoxUnit, &FinalizeMessageBoxUnit},
    // Library reports in the message box (only with a QApplication).
    {[] { InstallUiReportSink(); }, &RemoveUiReportSink},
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
