/*
 * Tests the folder lookups against environment variables on a Unix host. The application-data
 * folder follows an absolute XDG_DATA_HOME and otherwise falls back to HOME plus /.local/share.
 * The temp folder follows TMPDIR only when it names an existing absolute folder, and otherwise
 * gives /tmp. The per-user folder under it, and its subfolders, are created with mode 0700. Each
 * case sets its variables through TEnvGuard objects declared inside the loop body. Modes are read
 * with lstat, so a symbolic link is seen as a link and not as its target.
 */
#include "wpSystemFolders.h"

#include "../common/TestUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace testutil;

namespace {

// Returns the whole st_mode, type bits and permissions together, so S_IFDIR | 0700 only matches a
// real directory with exactly that mode. A failing lstat gives 0, which never matches.
mode_t ModeOf(const QString& path)
{
    struct stat st;
    return ::lstat(N(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Builds the per-user folder name from a fixed prefix and the effective uid; uid 1000, for
// example, gives the prefix followed by "1000".
QString UserFolderName()
{
    return QStringLiteral("Keldane-") + QString::number(::geteuid());
}

} // namespace

TEST(SystemFolders, ApplicationDataFollowsXdg)
{
    struct Case {
        const char* xdg;   // nullptr: unset
        const char* home;
        int kind;
        bool trailing;
        const char* expected;
    } cases[] = {
        {"/x/data/", "/h", 0, false, "/x/data"},
        {"/x/data", "/h", 1, true, "/x/data/"},
        {"/x/data", "/h", 2, false, "/x/data"},
        {nullptr, "/h", 0, false, "/h/.local/share"},
        {nullptr, "/h/", 2, true, "/h/.local/share/"},
        {"", "/h", 1, false, "/h/.local/share"},
        {"relative/data", "/h", 0, false, "/h/.local/share"},  // XDG ignores relative values
        {"/x/data", "/h", 3, false, ""},
        {"/x/data", "/h", -1, true, ""},
        {"/x/data", "/h", CSIDL_APPDATA, false, ""},
    };
    // Kinds 0 to 2 all resolve to the same folder, while 3, -1 and CSIDL_APPDATA give an empty
    // string. A trailing slash in the variable is dropped unless trailing is asked for: "/x/data/"
    // with trailing false gives "/x/data".
    for (const Case& c : cases) {
        TEnvGuard xdg("XDG_DATA_HOME", c.xdg);
        TEnvGuard home("HOME", c.home);
        EXPECT_EQ(GetSystemFolder(c.kind, c.trailing), QString::fromUtf8(c.expected))
            << (c.xdg ? c.xdg : "(unset)") << " kind " << c.kind;
    }
    TEnvGuard xdg("XDG_DATA_HOME", "/d");
    // Only the call whose second argument is true ends in a slash.
    EXPECT_EQ(GetAppDataFolder(true, false), QStringLiteral("/d"));
    EXPECT_EQ(GetAppDataFolder(false, true), QStringLiteral("/d/"));
}

TEST(SystemFolders, TempFolderIsTmpdirOrTmp)
{
    // The existing folder from QTemporaryDir is the one TMPDIR value that is accepted. A missing
    // subfolder and a relative name both fall back to /tmp.
    QTemporaryDir dir;
    const QString existing = dir.path();
    struct Case {
        QString tmpdir;  // "-": unset
        bool trailing;
        QString expected;
    } cases[] = {
        {existing, false, existing},
        {existing + u'/', true, existing + u'/'},
        {existing + QStringLiteral("/missing"), false, QStringLiteral("/tmp")},
        {QStringLiteral("relative"), false, QStringLiteral("/tmp")},
        {QStringLiteral("-"), true, QStringLiteral("/tmp/")},
    };
    for (const Case& c : cases) {
        TEnvGuard tmp("TMPDIR", c.tmpdir == u"-" ? nullptr : N(c.tmpdir).constData());
        // TEMP is set to another path in every case, so a result that followed TEMP would fail the
        // comparison.
        TEnvGuard temp("TEMP", "/windows/habit");
        EXPECT_EQ(GetTempFolder(c.trailing), c.expected) << c.tmpdir.toStdString();
    }
}

TEST(UserFolders, CreatedPrivateUnderTmpdir)
{
    QTemporaryDir dir;
    TEnvGuard tmp("TMPDIR", dir.path());
    const QString root = dir.path() + u'/' + UserFolderName();
    // The first call creates the per-user root with mode 0700, and the true argument appends '/'.
    EXPECT_EQ(GetUserTempFolder(true), root + u'/');
    EXPECT_EQ(ModeOf(root), mode_t(S_IFDIR | 0700));

    // Each level of a relative subpath is created as 0700. Asking again for the same existing path
    // succeeds, and only the trailing flag changes the result.
    const QString printing = GetUserFolder(QStringLiteral("Corvello/Printing"), false);
    EXPECT_EQ(printing, root + QStringLiteral("/Corvello/Printing"));
    EXPECT_EQ(ModeOf(root + QStringLiteral("/Corvello")), mode_t(S_IFDIR | 0700));
    EXPECT_EQ(ModeOf(printing), mode_t(S_IFDIR | 0700));
    EXPECT_EQ(GetUserFolder(QStringLiteral("Corvello/Printing"), true), printing + u'/');  // again: accepted

    // A name that climbs with ".." or starts at "/" gives an empty string and creates nothing
    // beside the root.
    EXPECT_EQ(GetUserFolder(QStringLiteral("../escape"), false), QString());
    EXPECT_EQ(GetUserFolder(QStringLiteral("/abs"), false), QString());
    EXPECT_FALSE(Exists(dir.path() + QStringLiteral("/escape")));

    // An own folder that others could enter is closed again.
    ASSERT_EQ(::chmod(N(root).constData(), 0755), 0);
    // A root loosened to 0755 is still returned, and the lookup sets it back to 0700.
    EXPECT_FALSE(GetUserTempFolder(false).isEmpty());
    EXPECT_EQ(ModeOf(root), mode_t(S_IFDIR | 0700));

    // The runtime folder: the session's when it is ours, else the temporary one.
    QTemporaryDir runtime;
    {
        // An XDG_RUNTIME_DIR owned by this user is returned as is, with its mode left at 0700.
        // With the variable unset, the per-user temp root is returned instead.
        TEnvGuard run("XDG_RUNTIME_DIR", runtime.path());
        EXPECT_EQ(GetUserRuntimeFolder(false), runtime.path());
        EXPECT_EQ(ModeOf(runtime.path()), mode_t(S_IFDIR | 0700));
    }
    TEnvGuard run("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(GetUserRuntimeFolder(false), root);
}

// Another user of a shared /tmp must not be able to hand us a folder.
TEST(UserFolders, PlantedFolderIsRefused)
{
    QTemporaryDir dir;
    TEnvGuard tmp("TMPDIR", dir.path());
    const QString root = dir.path() + u'/' + UserFolderName();
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    // mkdir's mode is cut by the umask, so the explicit chmod is what makes the target 0777. The
    // later mode check can then show the refused lookup did not touch it.
    ASSERT_EQ(::mkdir(N(elsewhere).constData(), 0777), 0);
    ASSERT_EQ(::chmod(N(elsewhere).constData(), 0777), 0);

    // A link in its place: refused, and the link's target keeps its mode.
    ASSERT_EQ(::symlink(N(elsewhere).constData(), N(root).constData()), 0);
    // Through the link, every lookup fails: the temp root, a subfolder (which must not appear
    // inside the target), and the runtime folder when XDG_RUNTIME_DIR names the link.
    EXPECT_EQ(GetUserTempFolder(false), QString());
    EXPECT_EQ(GetUserFolder(QStringLiteral("Corvello"), false), QString());
    EXPECT_FALSE(Exists(elsewhere + QStringLiteral("/Corvello")));
    EXPECT_EQ(ModeOf(elsewhere), mode_t(S_IFDIR | 0777));
    {
        TEnvGuard run("XDG_RUNTIME_DIR", N(root).constData());
        EXPECT_EQ(GetUserRuntimeFolder(false), QString());
    }
    ASSERT_EQ(::unlink(N(root).constData()), 0);

    // A file in its place.
    WriteText(root, "x");
    EXPECT_EQ(GetUserTempFolder(false), QString());
    ASSERT_EQ(::unlink(N(root).constData()), 0);

    // A folder of another owner: only root can make one for the test.
    ASSERT_EQ(::mkdir(N(root).constData(), 0700), 0);
    // Giving a folder to another uid needs root, so non-root runs stop here after making the
    // folder.
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another owner needs root";
    // Once the folder belongs to another uid, both GetUserTempFolder and EnsurePrivateFolder
    // refuse it.
    ASSERT_EQ(::chown(N(root).constData(), 65534, 65534), 0);
    EXPECT_EQ(GetUserTempFolder(false), QString());
    EXPECT_FALSE(EnsurePrivateFolder(root));
}
