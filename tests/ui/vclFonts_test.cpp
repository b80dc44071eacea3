// The original font names resolve to installed fonts; the application font is pinned.
#include "vclFonts.h"

#include "UiTestUtils.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

namespace {
class VclFontsTest : public uitest::UiUnitsTest {};
}

TEST_F(VclFontsTest, OriginalNamesResolveToTheirSubstitutes)
{
    for (int i = 0; i < FontSubstituteCount; ++i) {
        const TFontSubstitute& s = FontSubstitutes[i];
        SCOPED_TRACE(s.Original);
        // The first substitute is installed (tools/install-deps.sh), so it is the one used.
        ASSERT_TRUE(QFontDatabase::hasFamily(QString::fromLatin1(s.Substitutes[0])));
        QFont f(QString::fromLatin1(s.Original));
        f.setPixelSize(11);
        EXPECT_EQ(QFontInfo(f).family(), QString::fromLatin1(s.Substitutes[0]));
    }
    // Arial's stand-in has Arial's advance widths: "Arial" at 2048 units per
    // em gives "0" an advance of 1139 units, 22.25 pixels at 40.
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(40);
    arial.setHintingPreference(QFont::PreferNoHinting);
    EXPECT_NEAR(QFontMetricsF(arial).horizontalAdvance(u'0'), 22.25, 0.5);
}

TEST_F(VclFontsTest, ApplicationFontIsPinned)
{
    const QFont app = QApplication::font();
    EXPECT_EQ(QFontInfo(app).family(), QString::fromLatin1(PinnedFontFamily));
    EXPECT_EQ(QFontInfo(app).pixelSize(), PinnedFontPixelSize);
    // The line height of the original dialog fonts at 8 points.
    EXPECT_EQ(QFontMetrics(app).height(), 13);
    QWidget w;
    EXPECT_EQ(QFontInfo(w.font()).family(), QString::fromLatin1(PinnedFontFamily));
}
