#pragma once
// The ICC profiles embedded in the library (see tools/gen_color_profiles.py):
// sRGB, an Adobe RGB (1998) compatible profile and an L*-RGB profile.

extern const unsigned char SRGBProfileData[];
extern const int SRGBProfileSize;
extern const unsigned char AdobeRGBProfileData[];
extern const int AdobeRGBProfileSize;
extern const unsigned char LStarRGBProfileData[];
extern const int LStarRGBProfileSize;
