// The monitor functions: the screens of the Qt application, or the
// single-monitor emulation with its record-size rules and clipping.
#include "winMultiMon.h"

#include "UiTestUtils.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <vector>

namespace {

// One call of the enumeration callback: the monitor handle and the rectangle passed with it.
struct TSeen {
    HMONITOR Monitor;
    QRect Rect;
};

// Enumeration callback: data is the caller's vector, and returning true asks for the enumeration
// to go on.
bool Collect(HMONITOR monitor, QPainter*, const QRect& rect, void* data)
{
    static_cast<std::vector<TSeen>*>(data)->push_back({monitor, rect});
    return true;
}

class WinMultiMonTest : public uitest::UiUnitsTest {
protected:
    // Puts the binding back to the system functions, so a test that switched to the emulation
    // leaves nothing behind for the next one.
    void TearDown() override { ResetMonitorBinding(true); }
};

} // namespace

TEST_F(WinMultiMonTest, SystemFunctionsListTheScreens)
{
    // true selects the Qt screens; false, used in the next test, selects the single-monitor
    // emulation.
    ResetMonitorBinding(true);
    std::vector<TSeen> seen;
    EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr, &Collect, &seen));
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(seen.size(), size_t(screens.size()));
    TMonitorInfo info;
    ASSERT_TRUE(GetMonitorInfo(seen[0].Monitor, info));
    EXPECT_EQ(info.Monitor, screens[0]->geometry());
    EXPECT_EQ(info.Device, screens[0]->name());
    // A real screen's handle must differ from the fixed primary handle of the emulation.
    EXPECT_NE(reinterpret_cast<uintptr_t>(seen[0].Monitor), PrimaryMonitorValue);
}

TEST_F(WinMultiMonTest, EmulationHasOneMonitor)
{
    ResetMonitorBinding(false);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const auto primary = reinterpret_cast<HMONITOR>(PrimaryMonitorValue);

    TMonitorInfo info;
    // The extended size asks for the device name as well; the plain 40-byte size leaves it empty,
    // and anything smaller is refused.
    info.Size = MonitorInfoExSize;
    ASSERT_TRUE(GetMonitorInfo(primary, info));
    EXPECT_EQ(info.Monitor, QRect(QPoint(0, 0), screen));
    EXPECT_EQ(info.WorkArea, QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(info.Flags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(info.Device, "DISPLAY");

    TMonitorInfo plain;
    plain.Size = MonitorInfoSize;
    ASSERT_TRUE(GetMonitorInfo(primary, plain));
    EXPECT_TRUE(plain.Device.isEmpty()) << "a 40-byte record has no device name";
    plain.Size = 39;
    EXPECT_FALSE(GetMonitorInfo(primary, plain));
    // The emulation knows only the primary handle, so any other value fails.
    EXPECT_FALSE(GetMonitorInfo(reinterpret_cast<HMONITOR>(uintptr_t(7)), info));

    std::vector<TSeen> seen;
    EnumDisplayMonitors(nullptr, nullptr, &Collect, &seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Monitor, primary);
    EXPECT_EQ(seen[0].Rect, QRect(QPoint(0, 0), screen));

    // Cut by the rectangle asked for, and by the device context's clip box
    // moved by its origin.
    seen.clear();
    const QRect clip(-10, -10, 50, 40);
    // The clip spans x from -10 to 39 and y from -10 to 29; cut by the screen, which starts at the
    // origin, that leaves 0 to 39 and 0 to 29, a 40 by 30 rectangle.
    EnumDisplayMonitors(nullptr, &clip, &Collect, &seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Rect, QRect(0, 0, 40, 30));

    QImage image(200, 100, QImage::Format_RGB32);
    QPainter dc(&image);
    // The clip rectangle is in painter coordinates; moved by the translation (20, 10) it covers
    // (20, 10, 30, 30) on the device, which is what the callback receives.
    dc.translate(20, 10);
    dc.setClipRect(QRect(0, 0, 30, 30));
    seen.clear();
    EnumDisplayMonitors(&dc, nullptr, &Collect, &seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Rect, QRect(20, 10, 30, 30));

    seen.clear();
    // This rectangle lies wholly above and to the left of the screen, so the intersection is
    // empty.
    const QRect away(-100, -100, 10, 10);
    EnumDisplayMonitors(nullptr, &away, &Collect, &seen);
    EXPECT_TRUE(seen.empty()) << "nothing left: no call";
}
