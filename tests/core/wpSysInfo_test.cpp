/*
 * Checks the version classifier against a table of major and minor numbers with service-pack
 * strings. It also checks which major versions count as ANSI-only, and how environment variables
 * in %NAME% form are expanded. The program's own reported code is pinned to 13 and to Unicode
 * mode, whatever the running kernel.
 */
#include "wpSysInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(wpSysInfo, VersionClassifier)
{
    struct Case {
        uint32_t major, minor;
        const char* sp;
        uint8_t code;
    } cases[] = {
        {2, 0, "", 0},    {3, 51, "", 6},   {4, 0, "", 1},    {4, 10, "A", 4},  {4, 10, "B", 3},
        {4, 89, "", 3},   {4, 90, "", 5},   {5, 0, "", 7},    {5, 1, "", 8},    {5, 2, "", 9},
        {6, 0, "", 10},   {6, 1, "", 11},   {6, 2, "", 12},   {6, 3, "", 13},   {10, 0, "", 13},
    };
    // ClassifyVersion always gets 2 as its first argument. The table shows the service-pack text
    // can split one version: 4.10 gives 4 with "A" and 3 with "B". It also shows 6.3 and 10.0
    // sharing code 13.
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyVersion(2, c.major, c.minor, QString::fromLatin1(c.sp)), c.code)
            << c.major << "." << c.minor << " " << c.sp;
    EXPECT_TRUE(IsAnsiOnlyVersion(5));
    EXPECT_FALSE(IsAnsiOnlyVersion(6));
    EXPECT_FALSE(IsAnsiOnlyVersion(11));
    // The program runs as Unicode, whatever the kernel version.
    EXPECT_EQ(GetVersionCode(), 13);
    EXPECT_TRUE(IsUnicodeWindows());
}

TEST(wpSysInfo, ExpandEnvironmentKeepsUnknownNames)
{
    // The overwrite flag 1 forces a known value, and unsetenv makes sure the second name is
    // absent. Unknown names, a lone '%', and "%%" must pass through unchanged.
    setenv("KD_TEST_FOO", "bar", 1);
    unsetenv("KD_TEST_NOPE");
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"%KD_TEST_FOO%\\x", "bar\\x"},
        {"%KD_TEST_NOPE%", "%KD_TEST_NOPE%"},
        {"100%", "100%"},
        {"%KD_TEST_FOO%%KD_TEST_FOO%", "barbar"},
        {"a%KD_TEST_NOPE%%KD_TEST_FOO%b", "a%KD_TEST_NOPE%barb"},
        {"%%", "%%"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandEnvironment(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}
