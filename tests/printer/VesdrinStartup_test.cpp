// Vesdrin's real start-up order, in a program of its own: this main starts
// exactly as Vesdrin's does, and CTest passes it a command line whose two
// options name one key by the printer's collation only (й spelt decomposed
// and in capitals). Parsed through the comparison, they are one option with
// both values; parsed before it was installed, two.

#include "VesdrinUnit.h"
#include "wpCommandLine.h"
#include "wpStringUtils.h"
#include "wpPrinterStringUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(VesdrinStartup, TheCommandLineIsParsedThroughThePrintersComparison)
{
    EXPECT_EQ(NameCompareHook(), &vesdrin::CompareWide);
    TCommandsStorage* options = CommandLineStorage();
    ASSERT_NE(options, nullptr);
    TCommand* option = options->Option(QStringLiteral(u"свой_ключ"));
    ASSERT_NE(option, nullptr) << RawCommandLine().toStdString();
    ASSERT_EQ(option->ValueCount(), 2) << RawCommandLine().toStdString();
    EXPECT_EQ(option->Value(0), u"1");
    EXPECT_EQ(option->Value(1), u"2");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TVesdrinStartup startup(argc, argv);
    return RUN_ALL_TESTS();
}
