/*
 * Holds the one application in a file-local pointer. The constructor registers each new
 * application there. GetApplication builds it through the installed factory on first use, then
 * initialises it. Dispose clears the pointer.
 */
#include "kdApplication.h"

#include "wpExceptions.h"

namespace {

TApplication* GApp = nullptr;
TCreateAppProc GCreateApp = nullptr;

} // namespace

TApplication::TApplication()
{
    KD_ASSERT(GApp == nullptr, "Application already exists");
    GApp = this;
}

void TApplication::Dispose()
{
    FOwnedObject = nullptr;
    if (GApp == this)
        GApp = nullptr;
    TPostEventList::Dispose();
}

TCreateAppProc AppFactory()
{
    return GCreateApp;
}

void SetAppFactory(TCreateAppProc factory)
{
    GCreateApp = factory;
}

TApplication* GetApplication()
{
    if (!GApp) {
        KD_ASSERT(GCreateApp != nullptr, "kdApplication.CreateApp() not Assigned");
        // The factory must construct a TApplication, whose constructor sets GApp; Initialize then
        // runs once, on that first use.
        GCreateApp();
        KD_ASSERT(GApp != nullptr, "kdApplication.CreateApp() not set App variable");
        GApp->Initialize();
    }
    return GApp;
}

TApplication* CurrentApplication()
{
    return GApp;
}

void FreeApplication()
{
    if (TApplication* app = GApp)
        app->Release();
}
