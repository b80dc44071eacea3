#pragma once
// The program's fonts on a machine without the original ones.
//
// The forms were laid out in pixels for "MS Sans Serif" and "Tahoma" at 11
// pixels, and the graph asks for "Arial". None exists here; each is mapped to
// an installed font of close metrics (Debian's DejaVu and Liberation, which
// tools/install-deps.sh installs), and the application font is pinned so that
// layouts do not follow the desktop's font settings.

#include <QFont>
#include <QString>
#include <QStringList>

// Family and pixel size of the pinned application font. DejaVu Sans
// Condensed at 11 pixels has the 13-pixel line height and nearly the average
// character width of the original dialog fonts at 8 points.
inline constexpr char PinnedFontFamily[] = "DejaVu Sans Condensed";
constexpr int PinnedFontPixelSize = 11;

// The original font names and the installed families that stand in for them,
// in order of preference.
struct TFontSubstitute {
    const char* Original;
    const char* Substitutes[2];
};
extern const TFontSubstitute FontSubstitutes[];
extern const int FontSubstituteCount;

// Registers every substitute with Qt (QFont::insertSubstitutions).
void InstallFontSubstitutes();
// Removes them again.
void RemoveFontSubstitutes();

// The pinned application font.
QFont PinnedApplicationFont();
// Makes it the application's font (needs a QApplication); returns false
// without one.
bool PinApplicationFont();

// Start-up (counted): the substitutes and, with a QApplication, the pinned
// font. Shut-down removes the substitutes; the application keeps its font.
void InitializeVclFonts();
void FinalizeVclFonts();
