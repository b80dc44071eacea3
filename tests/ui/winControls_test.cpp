// Raw window controls: windows of the window layer on plain widgets, fonts
// passed down by message, the label's click, and the image panel's picture
// fitted, centred and framed in the button face colour.
#include "winControls.h"

#include "UiTestUtils.h"
#include "uiBitmapImage.h"
#include "vclColors.h"
#include "wpExceptions.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Each test gets a shown 300 x 200 host widget and its window handle; controls are created as its
// children.
class WinControlsTest : public uitest::UiUnitsTest {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(300, 200);
        host->show();
        hostWindow = WindowOfWidget(host.get());
    }
    void TearDown() override
    {
        // Destroying the host also destroys any child widgets; processEvents then runs the
        // deferred deletions.
        host.reset();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> host;
    HWND hostWindow = nullptr;
};

// Converting to RGB32 lets pixel() be compared with plain RGB values once alpha is masked off.
QImage Grab(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb Face()
{
    // Alpha is masked off so the value compares with pixel() & 0xFFFFFF.
    return ToQColor(clBtnFace).rgb() & 0xFFFFFF;
}

// A global counter, because TNotifyEvent takes a plain function; tests reset it before use.
int Clicks = 0;
void CountClick(void*, TRefObject*)
{
    ++Clicks;
}

// A picture with a distinct colour in each quarter.
QImage Quarters(int w, int h)
{
    // With odd sizes the right and bottom quarters take the extra pixel. For 40 x 20, red covers x
    // 0..19 and y 0..9, and yellow covers x 20..39 and y 10..19.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return image;
}

} // namespace

TEST_F(WinControlsTest, WindowsThroughTheWindowLayer)
{
    // Creating a control adds one subclass record; releasing everything must bring the count back
    // to this baseline.
    const int subclassesBefore = SubclassRecordCount();
    RefPtr<TWinPanel> panel = TWinControl::Create<TWinPanel>(hostWindow);
    ASSERT_TRUE(IsWindow(panel->Handle()));
    EXPECT_EQ(panel->WindowClassName(), "TWinPanel");
    EXPECT_EQ(panel->Widget()->parentWidget(), host.get());
    EXPECT_EQ(TWndAPI::Class().GetWindowLong(panel->Handle(), GWL_HWNDPARENT), reinterpret_cast<intptr_t>(hostWindow));
    EXPECT_TRUE(TWndAPI::Class().GetWindowLong(panel->Handle(), GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(SubclassRecordCount(), subclassesBefore + 1) << "the window runs through the control's thunk";
    EXPECT_FALSE(IsWindowVisible(panel->Handle())) << "created without WS_VISIBLE";

    // Bounds round-trip unchanged, and SetVisible(false) hides the widget as well as the window.
    panel->SetBounds(QRect(10, 20, 120, 80));
    EXPECT_EQ(panel->GetBounds(), QRect(10, 20, 120, 80));
    panel->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(panel->Handle()));
    panel->SetVisible(false);
    EXPECT_FALSE(panel->Widget()->isVisible());

    RefPtr<TWinLabel> label = TWinControl::Create<TWinLabel>(panel->Handle());
    // A new label starts at 31 x 13 before any SetBounds.
    EXPECT_EQ(label->GetBounds(), QRect(0, 0, 31, 13));
    EXPECT_EQ(label->Widget()->parentWidget(), panel->Widget());
    EXPECT_TRUE(TWndAPI::Class().GetWindowLong(label->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);

    const HWND window = panel->Handle();
    const HWND labelWindow = label->Handle();
    panel = nullptr;  // destroys its window; the label's goes with the widget
    EXPECT_FALSE(IsWindow(window));
    // The label's widget is deleted through deferred delete, so those events must be sent before
    // its window can be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(IsWindow(labelWindow));
    EXPECT_EQ(label->Handle(), nullptr) << "WM_NCDESTROY cleared the handle";
    label = nullptr;
    QCoreApplication::processEvents();
    // Once every control is released and the events are processed, no subclass record is left
    // over.
    EXPECT_EQ(SubclassRecordCount(), subclassesBefore);
}

TEST_F(WinControlsTest, OwnerWidgetGoingFirstLeavesTheControlHarmless)
{
    // The owner widget is deleted while the control lives on; the control's handle is cleared and
    // later calls do nothing.
    auto* owner = new QWidget(host.get());
    RefPtr<TWinLabel> label = TWinControl::Create<TWinLabel>(WindowOfWidget(owner));
    const HWND window = label->Handle();
    delete owner;
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(label->Handle(), nullptr);
    label->SetText("after");  // no window: nothing happens
    label = nullptr;
}

TEST_F(WinControlsTest, CreatingWithoutAParentWidgetRaises)
{
    // A null parent raises EOSError instead of producing a window.
    EXPECT_THROW(TWinControl::Create<TWinPanel>(nullptr), EOSError);
}

TEST_F(WinControlsTest, FontsPassDownByMessage)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(19);
    RefPtr<TWinPanel> panel = TWinControl::Create<TWinPanel>(hostWindow);
    TWndAPI& api = TWndAPI::Class();
    EXPECT_EQ(api.SendMessage(panel->Handle(), WM_GETFONT, 0, 0), 0) << "no font set yet";
    // WM_SETFONT carries the QFont's address in wParam, and WM_GETFONT returns that same pointer;
    // before any font is set it returns 0.
    api.SendMessage(panel->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(&font), 0);
    EXPECT_EQ(api.SendMessage(panel->Handle(), WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(&font));

    RefPtr<TWinLabel> label = TWinControl::Create<TWinLabel>(panel->Handle());
    // A label created under the panel takes the panel's font pointer, and its widget gets pixel
    // size 19.
    EXPECT_EQ(label->FontHandle(), &font) << "SetParent gives the child its parent's font";
    EXPECT_EQ(label->Widget()->font().pixelSize(), 19);
}

TEST_F(WinControlsTest, LabelShowsItsTextAndClicksOnReleaseInside)
{
    RefPtr<TWinLabel> label = TWinControl::Create<TWinLabel>(hostWindow);
    label->SetBounds(QRect(5, 5, 120, 30));
    label->SetVisible(true);
    const QImage empty = Grab(label->Widget());
    label->SetText("Size 4x3");
    EXPECT_EQ(TWndAPI::Class().GetWindowText(label->Handle()), "Size 4x3");
    const QImage text = Grab(label->Widget());
    // (60, 15) in the empty grab is background, and the text must change more than 20 pixels of
    // the label.
    EXPECT_GT(uitest::CountPixelsNot(text, text.rect(), empty.pixel(60, 15)), 20) << "the text is painted";

    // A click counts only when a left press and its release both fall inside the label. A release
    // at x = 200, outside the 120-wide label, a release with no press, and a right click all leave
    // the count at 1.
    Clicks = 0;
    label->OnClick = TNotifyEvent(nullptr, &CountClick);
    QWidget* w = label->Widget();
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(Clicks, 1);
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(Clicks, 1) << "released outside";
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(Clicks, 1) << "a release without a press on the label";
    QTest::mouseClick(w, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(Clicks, 1);
}

TEST(WinControlsPure, PointParams)
{
    // x goes into the low 16 bits and y into the high bits, so (2, 1) packs to 0x00010002. The -3
    // case shows negative coordinates survive the round trip.
    EXPECT_EQ(PointOfParam(MakePointParam(-3, 70)), QPoint(-3, 70));
    EXPECT_EQ(MakePointParam(2, 1), LPARAM(0x00010002));
}

QSize CacheSize(const TImagePanel& panel)
{
    const TDibBitmap* cache = panel.CachedPicture();
    // When no picture is cached, this returns an empty QSize.
    return cache ? QSize(cache->Width(), cache->Height()) : QSize();
}

// A 4 x 2 picture of grey levels, for any file named *.grey: its 2 x 2
// blocks average to 85 (0, 100, 200, 40) and 150 (60, 240, 120, 180).
RefPtr<TImageSource> GreyLoader(TStream&, const QString&)
{
    // The stream is ignored and the picture is built in memory.
    const int levels[2][4] = {{0, 100, 60, 240}, {200, 40, 120, 180}};
    QImage picture(4, 2, QImage::Format_BGR888);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixel(x, y, qRgb(levels[y][x], levels[y][x], levels[y][x]));
    return MakeRef<TBitmapImageSource>(ImageToBitmap(picture));
}

// The panel shows what the library's loaders read and MakePreviewBitmap
// makes of it: halved bilinearly, each pixel the mean of its 2 x 2 block.
TEST_F(WinControlsTest, ImagePanelPaintsTheLibrarysPreview)
{
    // The loader is registered only around the load and unregistered before the ASSERT, so a
    // failure can't leave it registered.
    RegisterImageLoader({QStringLiteral("grey")}, &GreyLoader);
    QTemporaryDir dir;
    const QString grey = dir.filePath("picture.grey");
    // The file's bytes don't matter; the .grey extension picks the loader.
    testutil::WriteText(grey, "any bytes");
    RefPtr<TImagePanel> panel = TWinControl::Create<TImagePanel>(hostWindow);
    // The 4 x 2 picture halves to 2 x 1 to fit the width of 2. In a height of 3 it is centred on
    // row (3 - 1) / 2 = 1, so rows 0 and 2 show button face.
    panel->SetBounds(QRect(0, 0, 2, 3));
    panel->SetVisible(true);
    const bool loaded = panel->LoadFromFile(grey);
    UnregisterImageLoader(&GreyLoader);
    ASSERT_TRUE(loaded);
    // Image keeps the source's width of 4; only the cached copy used for painting shrinks.
    EXPECT_EQ(panel->Image()->Width(), 4);
    const QImage shot = Grab(panel->Widget());
    // The cache is built by the paint that Grab triggers.
    EXPECT_EQ(CacheSize(*panel), QSize(2, 1));
    // The block means 85 and 150 are 0x55 and 0x96 in each channel.
    EXPECT_EQ(shot.pixel(0, 1) & 0xFFFFFF, 0x555555u);  // centred: row 1 of 3
    EXPECT_EQ(shot.pixel(1, 1) & 0xFFFFFF, 0x969696u);
    EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, Face());
    EXPECT_EQ(shot.pixel(1, 2) & 0xFFFFFF, Face());
}

TEST_F(WinControlsTest, ImagePanelFitsCentresAndFrames)
{
    QTemporaryDir dir;
    const QString small = dir.filePath("small.png");
    const QString wide = dir.filePath("wide.png");
    const QString notPicture = dir.filePath("note.png");
    ASSERT_TRUE(Quarters(40, 20).save(small));
    ASSERT_TRUE(Quarters(200, 100).save(wide));
    testutil::WriteText(notPicture, "not a picture");

    RefPtr<TImagePanel> panel = TWinControl::Create<TImagePanel>(hostWindow);
    panel->SetBounds(QRect(0, 0, 100, 60));
    panel->SetVisible(true);

    // No picture: all button face.
    QImage shot = Grab(panel->Widget());
    // With nothing loaded, every pixel is button face.
    EXPECT_EQ(uitest::CountPixelsNot(shot, shot.rect(), Face()), 0);

    // Smaller than the panel: its own size, centred at (30, 20).
    ASSERT_TRUE(panel->LoadFromFile(small));
    shot = Grab(panel->Widget());
    EXPECT_EQ(CacheSize(*panel), QSize(40, 20));
    EXPECT_EQ(shot.pixel(31, 21) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.pixel(68, 38) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(uitest::CountPixelsNot(shot, QRect(0, 0, 100, 20), Face()), 0) << "top strip";
    EXPECT_EQ(uitest::CountPixelsNot(shot, QRect(0, 40, 100, 20), Face()), 0) << "bottom strip";
    EXPECT_EQ(uitest::CountPixelsNot(shot, QRect(0, 20, 30, 20), Face()), 0) << "left strip";
    EXPECT_EQ(uitest::CountPixelsNot(shot, QRect(70, 20, 30, 20), Face()), 0) << "right strip";

    // Larger: scaled to 100 x 50 at (0, 5).
    ASSERT_TRUE(panel->LoadFromFile(wide));
    shot = Grab(panel->Widget());
    EXPECT_EQ(CacheSize(*panel), QSize(100, 50));
    EXPECT_EQ(uitest::CountPixelsNot(shot, QRect(0, 0, 100, 5), Face()), 0);
    EXPECT_EQ(shot.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.pixel(90, 50) & 0xFFFFFF, 0xFFFF00u);

    // A resize drops the cached picture; the next paint fits the new box.
    panel->SetBounds(QRect(0, 0, 50, 60));
    EXPECT_FALSE(panel->CachedPicture());
    shot = Grab(panel->Widget());
    EXPECT_EQ(CacheSize(*panel), QSize(50, 25));

    // A failed load clears the image, so the panel paints all button face again.
    EXPECT_FALSE(panel->LoadFromFile(notPicture));
    EXPECT_FALSE(panel->Image());
    shot = Grab(panel->Widget());
    EXPECT_EQ(uitest::CountPixelsNot(shot, shot.rect(), Face()), 0);
}
