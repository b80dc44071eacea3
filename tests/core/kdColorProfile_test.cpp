/*
 * Checks the four built-in colour profiles. Each must be found by its exact name, be a
 * TColorProfile3, and carry ICC bytes equal to the installed file with a consistent header. The
 * current-profile slot must start empty and take and release exactly one reference.
 */
#include "kdColorProfile.h"

#include "../common/TestUtils.h"

#include <gtest/gtest.h>

namespace {

uint32_t Be32(const QByteArray& b, int at)
{
    // Reads a big-endian 32-bit value, the byte order of ICC headers. The uint8_t casts stop sign
    // extension of bytes above 127.
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

} // namespace

// The embedded bytes are Debian's icc-profiles-free files, byte for byte, and
// each is an RGB display profile whose header agrees with its size.
TEST(ColorProfile, FourProfilesHoldTheEmbeddedIccData)
{
    struct Case {
        const char* Name;
        const char* File;
        TColorProfile* Profile;
    } cases[] = {
        {"sRGB", "sRGB.icc", SRGBColorProfile()},
        {"YUVsRGB", "sRGB.icc", YUVsRGBColorProfile()},
        {"AdobeRGB", "compatibleWithAdobeRGB1998.icc", AdobeRGBColorProfile()},
        {"FunkyRGB", "LStar-RGB.icc", FunkyRGBColorProfile()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NE(c.Profile, nullptr);
        EXPECT_EQ(FindColorProfile(c.Name), c.Profile);
        EXPECT_EQ(c.Profile->Name(), QString(c.Name));
        EXPECT_EQ(std::string(c.Profile->className()), "TColorProfile3");
        const QByteArray& icc = c.Profile->Profile();
        EXPECT_EQ(icc, testutil::ReadText(QString("/usr/share/color/icc/") + c.File))
            << "icc-profiles-free is installed by tools/install-deps.sh";
        // 132 bytes is the 128-byte ICC header plus the tag count, so every offset read below is
        // in range.
        ASSERT_GE(icc.size(), 132);
        // The header starts with the profile size; the colour space sits at offset 16 and the
        // 'acsp' signature at 36.
        EXPECT_EQ(Be32(icc, 0), uint32_t(icc.size()));
        EXPECT_EQ(icc.mid(36, 4), QByteArray("acsp"));
        EXPECT_EQ(icc.mid(16, 4), QByteArray("RGB "));
    }
    // Lookup is case-sensitive.
    EXPECT_EQ(FindColorProfile("srgb"), nullptr);
    // The current slot is empty until something sets it.
    EXPECT_EQ(CurrentColorProfile(), nullptr);
}

TEST(ColorProfile, CurrentSlotHoldsOneReference)
{
    TColorProfile* srgb = SRGBColorProfile();
    const int before = srgb->RefCount();
    // Setting a profile takes one reference, and clearing with nullptr gives it back.
    SetCurrentColorProfile(RefPtr<TColorProfile>(srgb));
    EXPECT_EQ(srgb->RefCount(), before + 1);
    EXPECT_EQ(CurrentColorProfile().get(), srgb);
    SetCurrentColorProfile(nullptr);
    EXPECT_EQ(srgb->RefCount(), before);
}
