#include "winMultiMon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPaintDevice>
#include <QScreen>

namespace {

bool GSystemHasMonitorFunctions = true;

bool HaveScreens()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && !QGuiApplication::screens().isEmpty();
}

// The device context's clip box in device coordinates (moved by its origin).
QRect DeviceClipBox(QPainter* dc)
{
    const QPaintDevice* device = dc->device();
    QRect box(0, 0, device ? device->width() : 0, device ? device->height() : 0);
    if (dc->hasClipping())
        box &= dc->deviceTransform().mapRect(dc->clipBoundingRect()).toAlignedRect();
    return box;
}

QRect Asked(const QRect& monitor, QPainter* dc, const QRect* clip)
{
    QRect r = monitor;
    if (dc)
        r &= DeviceClipBox(dc);
    if (clip)
        r &= *clip;
    return r;
}

HMONITOR HandleOfScreen(qsizetype index)
{
    // Small numbers, never the emulation's handle.
    return reinterpret_cast<HMONITOR>(uintptr_t(0x1000 + index));
}

QScreen* ScreenOfHandle(HMONITOR monitor)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const qsizetype index = qsizetype(reinterpret_cast<uintptr_t>(monitor)) - 0x1000;
    return index >= 0 && index < screens.size() ? screens[index] : nullptr;
}

// The system's functions: every screen a monitor.
bool SystemGetMonitorInfo(HMONITOR monitor, TMonitorInfo& info)
{
    QScreen* screen = ScreenOfHandle(monitor);
    if (!screen || info.Size < MonitorInfoSize)
        return false;
    info.Monitor = screen->geometry();
    info.WorkArea = screen->availableGeometry();
    info.Flags = screen == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    if (info.Size >= MonitorInfoExSize)
        info.Device = screen->name();
    return true;
}

bool SystemEnumDisplayMonitors(QPainter* dc, const QRect* clip, TMonitorEnumProc callback, void* data)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect r = Asked(screens[i]->geometry(), dc, clip);
        if (!r.isEmpty() && !callback(HandleOfScreen(i), dc, r, data))
            break;
    }
    return true;
}

// The emulation: one monitor, the primary screen's size at (0, 0).
QRect ScreenRect()
{
    QScreen* screen = HaveScreens() ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? QRect(QPoint(0, 0), screen->size()) : QRect();
}

QRect WorkAreaRect()
{
    QScreen* screen = HaveScreens() ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->availableGeometry() : QRect();
}

bool EmulatedGetMonitorInfo(HMONITOR monitor, TMonitorInfo& info)
{
    if (reinterpret_cast<uintptr_t>(monitor) != PrimaryMonitorValue || info.Size < MonitorInfoSize)
        return false;
    info.Monitor = ScreenRect();
    info.WorkArea = WorkAreaRect();
    info.Flags = MONITORINFOF_PRIMARY;
    if (info.Size > 71)
        info.Device = QStringLiteral("DISPLAY");
    return true;
}

bool EmulatedEnumDisplayMonitors(QPainter* dc, const QRect* clip, TMonitorEnumProc callback, void* data)
{
    const QRect r = Asked(ScreenRect(), dc, clip);
    if (!r.isEmpty())
        callback(reinterpret_cast<HMONITOR>(PrimaryMonitorValue), dc, r, data);
    return true;
}

bool UseSystemFunctions()
{
    return GSystemHasMonitorFunctions && HaveScreens();
}

bool StubGetMonitorInfo(HMONITOR monitor, TMonitorInfo& info)
{
    GetMonitorInfo = UseSystemFunctions() ? &SystemGetMonitorInfo : &EmulatedGetMonitorInfo;
    return GetMonitorInfo(monitor, info);
}

bool StubEnumDisplayMonitors(QPainter* dc, const QRect* clip, TMonitorEnumProc callback, void* data)
{
    EnumDisplayMonitors = UseSystemFunctions() ? &SystemEnumDisplayMonitors : &EmulatedEnumDisplayMonitors;
    return EnumDisplayMonitors(dc, clip, callback, data);
}

} // namespace

TGetMonitorInfoProc GetMonitorInfo = &StubGetMonitorInfo;
TEnumDisplayMonitorsProc EnumDisplayMonitors = &StubEnumDisplayMonitors;

void ResetMonitorBinding(bool available)
{
    GSystemHasMonitorFunctions = available;
    GetMonitorInfo = &StubGetMonitorInfo;
    EnumDisplayMonitors = &StubEnumDisplayMonitors;
}
