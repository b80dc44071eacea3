#include "vclFonts.h"

#include <QApplication>

const TFontSubstitute FontSubstitutes[] = {
    {"MS Sans Serif", {"DejaVu Sans Condensed", "DejaVu Sans"}},
    {"MS Shell Dlg", {"DejaVu Sans Condensed", "DejaVu Sans"}},
    {"MS Shell Dlg 2", {"DejaVu Sans Condensed", "DejaVu Sans"}},
    {"Tahoma", {"DejaVu Sans Condensed", "DejaVu Sans"}},
    {"Verdana", {"DejaVu Sans", "Liberation Sans"}},
    // Metric clones: same advance widths.
    {"Arial", {"Liberation Sans", "DejaVu Sans"}},
    {"Times New Roman", {"Liberation Serif", "DejaVu Serif"}},
    {"Courier New", {"Liberation Mono", "DejaVu Sans Mono"}},
};
const int FontSubstituteCount = int(sizeof FontSubstitutes / sizeof FontSubstitutes[0]);

void InstallFontSubstitutes()
{
    // Each entry passes both of its substitutes, first one preferred.
    for (const TFontSubstitute& s : FontSubstitutes)
        QFont::insertSubstitutions(QLatin1String(s.Original),
                                   {QLatin1String(s.Substitutes[0]), QLatin1String(s.Substitutes[1])});
}

void RemoveFontSubstitutes()
{
    for (const TFontSubstitute& s : FontSubstitutes)
        QFont::removeSubstitutions(QLatin1String(s.Original));
}

QFont PinnedApplicationFont()
{
    QFont font{QString::fromLatin1(PinnedFontFamily)};
    font.setPixelSize(PinnedFontPixelSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

bool PinApplicationFont()
{
    // Without a QApplication (a plain QCoreApplication or QGuiApplication) the cast fails and no
    // font is set.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    QApplication::setFont(PinnedApplicationFont());
    return true;
}

namespace {
int GFontsStartCount = 0;
}

void InitializeVclFonts()
{
    // Post-increment: the first call sees 0 and installs; later calls only count.
    if (GFontsStartCount++ > 0)
        return;
    InstallFontSubstitutes();
    PinApplicationFont();
}

void FinalizeVclFonts()
{
    // Counts 2 to 1 remove nothing, 1 to 0 removes; a count already at 0 stays there. The pinned
    // application font is never reset.
    if (GFontsStartCount > 0 && --GFontsStartCount == 0)
        RemoveFontSubstitutes();
}
