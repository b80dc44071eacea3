#pragma once
// Shared helpers of the widget tests: the framework's units for a test suite,
// modal dialogs driven by timers (never a blocking wait), images on disk.
// Python as an oracle comes from the helpers of every layer (testutil).

#include "kdUiStartup.h"

#include "../common/TestUtils.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace uitest {

// Starts the application framework's units for the suite (counted, so suites
// may nest them freely).
class UiUnitsTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { Units() = std::make_unique<TUiUnits>(); }
    static void TearDownTestSuite() { Units().reset(); }

private:
    static std::unique_ptr<TUiUnits>& Units()
    {
        static std::unique_ptr<TUiUnits> units;
        return units;
    }
};

// Calls act with the modal dialog as soon as one is up. If act leaves it open,
// it is closed after a few seconds and the test fails, so nothing waits forever.
inline void WhenModal(std::function<void(QWidget*)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            if (++*tries > 1000) {
                poll->stop();
                poll->deleteLater();
                ADD_FAILURE() << "no modal dialog appeared";
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        QPointer<QWidget> guard(modal);
        QTimer::singleShot(5000, [guard] {
            if (guard && guard->isVisible()) {
                ADD_FAILURE() << "the modal dialog was left open";
                guard->close();
                if (guard && guard->isVisible())
                    guard->hide();
            }
        });
        act(modal);
    });
    poll->start();
}

// Where tests leave pictures for a person to look at.
inline QString ArtifactPath(const QString& name)
{
    const QString dir = QStringLiteral(CORVELLO_BINARY_DIR "/test-artifacts");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

// Number of pixels of image inside rect that differ from colour.
inline int CountPixelsNot(const QImage& image, const QRect& rect, QRgb colour)
{
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF))
                ++n;
    return n;
}

} // namespace uitest
