/*
 * Keeps four named colour profiles built from embedded ICC bytes in a fixed array, plus one
 * reference-counted current-profile slot guarded by a critical section. Start-up and shut-down are
 * counted: only the first start creates the lock and the profiles, and only the last matching
 * shut-down frees them. Outside that span the lookups return null.
 */
#include "kdColorProfile.h"

#include "kdColorProfileRes.h"
#include "wpThreads2.h"

namespace {

enum { ProfileSRGB, ProfileYUVsRGB, ProfileAdobeRGB, ProfileFunkyRGB, ProfileCount };

// Number of unmatched kdColorProfile_Initialize calls.
int GStartCount = 0;
TCriticalSection* GLock = nullptr;
TColorProfile* GProfiles[ProfileCount] = {};
TColorProfile* GCurrent = nullptr;

QByteArray Bytes(const unsigned char* data, int size)
{
    return QByteArray(reinterpret_cast<const char*>(data), size);
}

} // namespace

TColorProfile* FindColorProfile(const QString& name)
{
    for (TColorProfile* p : GProfiles)
        if (p && p->Name() == name)
            return p;
    return nullptr;
}

TColorProfile* SRGBColorProfile()
{
    return GProfiles[ProfileSRGB];
}

TColorProfile* YUVsRGBColorProfile()
{
    return GProfiles[ProfileYUVsRGB];
}

TColorProfile* AdobeRGBColorProfile()
{
    return GProfiles[ProfileAdobeRGB];
}

TColorProfile* FunkyRGBColorProfile()
{
    return GProfiles[ProfileFunkyRGB];
}

RefPtr<TColorProfile> CurrentColorProfile()
{
    if (!GLock)
        return nullptr;
    GLock->Enter();
    // The reference is taken under the lock, so the profile stays alive even if another thread
    // replaces the slot right after.
    RefPtr<TColorProfile> p(GCurrent);
    GLock->Leave();
    return p;
}

void SetCurrentColorProfile(RefPtr<TColorProfile> profile)
{
    if (!GLock)
        return;
    GLock->Enter();
    TColorProfile* old = GCurrent;
    // The slot takes over the caller's reference; the old one is released after Leave, so its
    // destructor never runs while the lock is held.
    GCurrent = profile.detach();
    GLock->Leave();
    ReleaseRef(old);
}

void kdColorProfile_Initialize()
{
    if (GStartCount++ > 0)
        return;
    GLock = new TCriticalSection();
    const QByteArray srgb = Bytes(SRGBProfileData, SRGBProfileSize);
    GProfiles[ProfileSRGB] = new TColorProfile3("sRGB", srgb);
    // Built from the same sRGB bytes under another name.
    GProfiles[ProfileYUVsRGB] = new TColorProfile3("YUVsRGB", srgb);
    GProfiles[ProfileAdobeRGB] = new TColorProfile3("AdobeRGB", Bytes(AdobeRGBProfileData, AdobeRGBProfileSize));
    GProfiles[ProfileFunkyRGB] = new TColorProfile3("FunkyRGB", Bytes(LStarRGBProfileData, LStarRGBProfileSize));
}

void kdColorProfile_Finalize()
{
    // An extra Finalize is ignored. Only the call that brings the count to 0 tears down.
    if (GStartCount <= 0 || --GStartCount > 0)
        return;
    // The slot is emptied while GLock still exists; SetCurrentColorProfile does nothing once the
    // lock is gone.
    SetCurrentColorProfile(nullptr);
    for (TColorProfile*& p : GProfiles) {
        ReleaseRef(p);
        p = nullptr;
    }
    ReleaseRef(GLock);
    GLock = nullptr;
}
