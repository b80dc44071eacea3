#pragma once
// Named colour profiles made from the embedded ICC data. Four exist from
// start-up to shut-down: "sRGB" and "YUVsRGB" (the same sRGB profile),
// "AdobeRGB" and "FunkyRGB". Nothing in the programs reads the bytes; they
// are kept for whoever tags or converts pictures.

#include "SysObj2.h"

#include <QByteArray>
#include <QString>

class TColorProfile : public TRefObject {
public:
    KD_CLASS(TColorProfile)
    TColorProfile(QString name, QByteArray profile) : FName(std::move(name)), FProfile(std::move(profile)) {}

    const QString& Name() const { return FName; }
    // The ICC profile as embedded.
    const QByteArray& Profile() const { return FProfile; }

protected:
    ~TColorProfile() override = default;

private:
    QString FName;
    QByteArray FProfile;
};

// A three-channel (RGB) profile.
class TColorProfile3 : public TColorProfile {
public:
    KD_CLASS(TColorProfile3)
    using TColorProfile::TColorProfile;

protected:
    ~TColorProfile3() override = default;
};

// The profile of that name (exact), nil when unknown or outside start-up.
TColorProfile* FindColorProfile(const QString& name);
TColorProfile* SRGBColorProfile();
TColorProfile* YUVsRGBColorProfile();
TColorProfile* AdobeRGBColorProfile();
TColorProfile* FunkyRGBColorProfile();

// The current-profile slot: one reference, empty unless someone sets it.
RefPtr<TColorProfile> CurrentColorProfile();
void SetCurrentColorProfile(RefPtr<TColorProfile> profile);

// Start-up: the lock and the four profiles; shut-down frees them and empties
// the current-profile slot. Counted.
void kdColorProfile_Initialize();
void kdColorProfile_Finalize();
