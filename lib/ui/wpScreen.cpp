/*
 * Keeps the primary screen's logical resolution and scale factors derived from DpiY.
 * InitializeScreen reads it on the first of nested calls, and FinalizeScreen resets it after the
 * last. While started, ScreenResolution returns that shared snapshot; otherwise it rereads the
 * screen into a per-thread copy on every call.
 */
#include "wpScreen.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

int GStartCount = 0;
TScreenResolution GResolution;
// Answer of ScreenResolution() before start-up; refreshed at each call.
thread_local TScreenResolution GCurrent;

} // namespace

TScreenResolution MakeScreenResolution(int dpiX, int dpiY)
{
    TScreenResolution r;
    // Non-positive readings fall back to 96, so the divisions below never divide by zero. For
    // example, 120 dpi gives a DpiPer96 of 1.25.
    r.DpiX = dpiX > 0 ? dpiX : 96;
    r.DpiY = dpiY > 0 ? dpiY : 96;
    r.DpiPer72 = r.DpiY / 72.0;
    r.Per72Dpi = 72.0 / r.DpiY;
    r.DpiPer96 = r.DpiY / 96.0;
    r.Per96Dpi = 96.0 / r.DpiY;
    return r;
}

TScreenResolution ReadScreenResolution()
{
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (!screen)
        return MakeScreenResolution(96, 96);
    return MakeScreenResolution(int(std::lround(screen->logicalDotsPerInchX())),
                                int(std::lround(screen->logicalDotsPerInchY())));
}

const TScreenResolution& ScreenResolution()
{
    if (GStartCount > 0)
        return GResolution;
    GCurrent = ReadScreenResolution();
    return GCurrent;
}

int ScaleByDpi(int value, int dpiY)
{
    // At 144 dpi, 10 gives 15. Under the default rounding mode halves go to even, so 3 gives 4.5,
    // which rounds to 4.
    return int(std::nearbyint(double(value) * dpiY / 96.0));
}

int ScaleByDpi(int value)
{
    return ScaleByDpi(value, ScreenResolution().DpiY);
}

void InitializeScreen()
{
    if (GStartCount++ == 0)
        GResolution = ReadScreenResolution();
}

void FinalizeScreen()
{
    // Extra finalize calls are ignored, so the count never goes below zero.
    if (GStartCount > 0 && --GStartCount == 0)
        GResolution = TScreenResolution();
}
