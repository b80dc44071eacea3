#include "winAPI0.h"
#include "winFileAPI.h"
#include "wpFileUtils.h"

#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <cfenv>

namespace {

// The program's folder moved, for one scope, to a folder of the test's own,
// so what the test puts beside "the program" lands in its temporary folder.
class TProgramIn : public TFileAPI {
public:
    explicit TProgramIn(QString folder) : FFile(std::move(folder) + QStringLiteral("/program")) {}
    QString GetModuleFileName(uintptr_t module) override
    {
        return module == 0 ? FFile : TFileAPI::GetModuleFileName(module);
    }

private:
    QString FFile;
};

class TProgramFolderGuard {
public:
    explicit TProgramFolderGuard(const QString& folder)
    {
        testutil::TApiGuard api(MakeRef<TProgramIn>(folder));
        wpFileUtils_initialize(0, nullptr);
    }
    ~TProgramFolderGuard() { wpFileUtils_initialize(0, nullptr); }
    TProgramFolderGuard(const TProgramFolderGuard&) = delete;
    TProgramFolderGuard& operator=(const TProgramFolderGuard&) = delete;
};

}  // namespace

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

// A bare name is looked for in the program's folder only: a system library
// found through the system's search path by that name does not count.
TEST(winAPI0, BareNamesLoadFromTheProgramFolderOnly)
{
    EXPECT_EQ(LoadLibraryFromProgramFolder(QStringLiteral("libz.so.1")), nullptr);
    EXPECT_EQ(LoadLibraryFromProgramFolderA("libz.so.1"), nullptr);
    EXPECT_EQ(LoadLibraryFromProgramFolderA(QByteArray()), nullptr);

    // It beside the program under two names of its own: one of text, one
    // of 8 bits that are not valid UTF-8 (for the byte-name loader only).
    QTemporaryDir here;
    ASSERT_TRUE(here.isValid());
    TProgramFolderGuard program(here.path());
    ASSERT_TRUE(GetProgramFolder().startsWith(here.path())) << GetProgramFolder().toStdString();
    const QByteArray stem = "libkdloadtest-" + QByteArray::number(qint64(::getpid()));
    const QByteArray folder = QFile::encodeName(GetProgramFolder()) + '/';
    const QByteArray text = stem + ".so", bytes = stem + "-\xE9.so";
    ASSERT_EQ(::symlink("/lib/x86_64-linux-gnu/libz.so.1", (folder + text).constData()), 0);
    ASSERT_EQ(::symlink("/lib/x86_64-linux-gnu/libz.so.1", (folder + bytes).constData()), 0);
    const QString before = GetCurrentFolder(false);
    void* w = LoadLibraryFromProgramFolder(QString::fromLatin1(text));
    void* a = LoadLibraryFromProgramFolderA(text);
    void* b = LoadLibraryFromProgramFolderA(bytes);
    ::unlink((folder + text).constData());
    ::unlink((folder + bytes).constData());
    EXPECT_EQ(GetCurrentFolder(false), before);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(GetProcAddress(w, "zlibVersion"), nullptr);
    EXPECT_EQ(a, w) << "both loaders find the same file";
    EXPECT_EQ(b, w);
    FreeLibrary(w);
    FreeLibrary(a);
    FreeLibrary(b);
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
