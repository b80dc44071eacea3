#include "winAPI0.h"
#include "wpFileUtils.h"

#include <gtest/gtest.h>

#include <cfenv>

TEST(winAPI0, LibrariesLoadFromTheProgramFolderWithoutMovingTheCurrentFolder)
{
    const QString before = GetCurrentFolder(false);
    EXPECT_EQ(LoadLibraryFromProgramFolder(QStringLiteral("kernel32.dll")), nullptr);
    EXPECT_EQ(LoadLibraryFromProgramFolder(QString()), nullptr);
    EXPECT_EQ(GetCurrentFolder(false), before);

    void* z = LoadLibraryFromProgramFolder(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"));
    ASSERT_NE(z, nullptr);
    EXPECT_NE(GetProcAddress(z, "zlibVersion"), nullptr);
    EXPECT_EQ(GetProcAddress(z, "noSuchExport"), nullptr);
    FreeLibrary(z);
}

TEST(winAPI0, FPUEnvironmentSurvivesTheCall)
{
    const int before = fegetround();
    CallPreservingFPU([] { return fesetround(FE_UPWARD); });
    EXPECT_EQ(fegetround(), before);
}

TEST(winAPI0, ShellItemFactoryIsNotImplementedUnlessReplaced)
{
    void* item = reinterpret_cast<void*>(1);
    EXPECT_EQ(CallSHCreateItemFromParsingName(QStringLiteral("/tmp"), nullptr, nullptr, &item), E_NOTIMPL);
    EXPECT_EQ(item, nullptr);
    auto previous = SetSHCreateItemFromParsingName([](const QString&, void*, const void*, void**) { return S_OK; });
    EXPECT_EQ(CallSHCreateItemFromParsingName(QStringLiteral("/tmp"), nullptr, nullptr, &item), S_OK);
    SetSHCreateItemFromParsingName(previous);
}
