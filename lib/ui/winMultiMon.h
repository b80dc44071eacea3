#pragma once
// The system's multi-monitor functions, bound on first use, with a
// single-monitor emulation when they are missing. A monitor here is one of
// the Qt application's screens; a device context is a QPainter (its clip box
// and origin).
//
// Main thread only.

#include <QRect>
#include <QString>

#include <cstdint>

class QPainter;

using HMONITOR = struct HMONITOR__*;
// The handle of the emulation's one monitor.
constexpr uintptr_t PrimaryMonitorValue = 0x12340042;
constexpr uint32_t MONITORINFOF_PRIMARY = 1;
// Record sizes: without and with the device name.
constexpr uint32_t MonitorInfoSize = 40;
constexpr uint32_t MonitorInfoExSize = 72;

struct TMonitorInfo {
    uint32_t Size = MonitorInfoExSize;  // in: what the caller's record holds
    QRect Monitor;
    QRect WorkArea;
    uint32_t Flags = 0;
    QString Device;  // only for records larger than 71 bytes
};

// Called once per monitor with the part of it that is asked for; false stops.
using TMonitorEnumProc = bool (*)(HMONITOR monitor, QPainter* dc, const QRect& rect, void* data);
using TGetMonitorInfoProc = bool (*)(HMONITOR monitor, TMonitorInfo& info);
using TEnumDisplayMonitorsProc = bool (*)(QPainter* dc, const QRect* clip, TMonitorEnumProc callback, void* data);

// Both start at a binding stub that settles, on its first call, on the
// system's function (the screens of the Qt application) or the emulation.
extern TGetMonitorInfoProc GetMonitorInfo;
extern TEnumDisplayMonitorsProc EnumDisplayMonitors;

// Puts the binding stubs back; with available false the stubs settle on the
// emulation (tests, and a system without the functions).
void ResetMonitorBinding(bool available = true);
