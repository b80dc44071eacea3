#pragma once
// The screen's logical resolution, read once at start-up, and the scale
// factors derived from the vertical one. Later changes of the resolution are
// not followed: layouts computed at start-up stay consistent.

struct TScreenResolution {
    int DpiX = 96;
    int DpiY = 96;
    double DpiPer72 = 96.0 / 72.0;   // dpi / 72: points to pixels
    double Per72Dpi = 72.0 / 96.0;   // 72 / dpi: pixels to points
    double DpiPer96 = 1.0;           // dpi / 96: scale from the design resolution
    double Per96Dpi = 1.0;           // 96 / dpi
};

// The resolution of the primary screen now (96 when no GUI application or
// screen exists), and the factors made from it.
TScreenResolution ReadScreenResolution();
TScreenResolution MakeScreenResolution(int dpiX, int dpiY);

// The values read at start-up; before start-up, the values of now.
const TScreenResolution& ScreenResolution();

// round(value * dpi / 96) with the vertical resolution (halves to even).
int ScaleByDpi(int value);
int ScaleByDpi(int value, int dpiY);

// Start-up and shut-down (counted: the first start reads, the last ends).
void InitializeScreen();
void FinalizeScreen();
