#pragma once
// Version code, platform flags and environment-string expansion.
//
// The version code chose between wide and ANSI system functions. Here every
// text path is Unicode, so the program's code is fixed at 13; the classifier
// stays a pure function so its table is kept exact.

#include <QString>

#include <cstdint>

// Code for a system version: platform id, major, minor, service-pack text.
uint8_t ClassifyVersion(uint32_t platform, uint32_t major, uint32_t minor, const QString& servicePack);

uint8_t GetVersionCode();
bool IsUnicodeWindows();       // codes 7..13
bool IsAnsiOnlyVersion(uint8_t code); // codes 1..5
bool IsWow64();

// Replaces every %NAME% whose variable is set; unknown names and lone '%' stay as they are.
QString ExpandEnvironment(const QString& text);

void wpSysInfo_Initialize(int argc, char** argv);
void wpSysInfo_Finalize();
