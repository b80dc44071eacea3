/*
 * Tests how a command line is split into tokens, how tokens are grouped under options, and what is
 * stored for the running process. Tokens and Values copy results out of TStringList and TCommand
 * into QStringList so they can be compared directly. The quoting test encodes arguments with
 * Python's subprocess.list2cmdline, and splitting that output must give back the original
 * arguments.
 */
#include "wpCommandLine.h"
#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <QStringList>


namespace {

QStringList Tokens(const QString& text)
{
    RefPtr<TStringList> list = MakeRef<TStringList>();
    SplitCommandLine(text, *list);
    QStringList out;
    for (int32_t i = 0; i < list->GetCount(); ++i)
        out << list->GetString(i);
    return out;
}

QStringList Values(TCommand* cmd)
{
    QStringList out;
    // cmd is null for an option that is absent; the loop condition then gives an empty list.
    for (int32_t i = 0; cmd && i < cmd->ValueCount(); ++i)
        out << cmd->Value(i);
    return out;
}

// Python's subprocess.list2cmdline is the reference for Windows-style quoting.
QString List2CmdLine(const QStringList& args)
{
    return QString::fromUtf8(testutil::RunPython(
        "import subprocess, sys; sys.stdout.write(subprocess.list2cmdline(sys.stdin.read().split('\\n')))",
        args.join(u'\n').toUtf8()));
}

} // namespace

TEST(wpCommandLine, SplitRemovesQuotes)
{
    // Quotes are removed wherever they sit in a token, runs of spaces and tabs separate tokens, an
    // unclosed quote runs to the end of the line, and an empty line gives no tokens.
    const struct {
        const char* line;
        QStringList tokens;
    } cases[] = {
        {"prog.exe \"a b\" -X c -y", {"prog.exe", "a b", "-X", "c", "-y"}},
        {"a\"b\"c", {"abc"}},
        {"  x\t\ty  ", {"x", "y"}},
        {"\"unterminated quote", {"unterminated quote"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(QString::fromUtf8(c.line)), c.tokens) << c.line;
}

TEST(wpCommandLine, ParseGroupsValuesUnderLowerCasedOptions)
{
    RefPtr<TStringList> list = MakeRef<TStringList>();
    RefPtr<TCommandsStorage> storage = MakeRef<TCommandsStorage>();
    // Tokens before the first option go under the empty name. Each dash token opens a lower-cased
    // option that takes the plain tokens after it, and lookup ignores case. The result is three
    // commands: the unnamed one, x with c, and y with none.
    ParseCommandLine(QStringLiteral("prog.exe \"a b\" -X c -y"), *list, *storage);

    EXPECT_EQ(Values(storage->Option(QString())), (QStringList{"prog.exe", "a b"}));
    EXPECT_EQ(Values(storage->Option(QStringLiteral("x"))), QStringList{"c"});
    EXPECT_EQ(Values(storage->Option(QStringLiteral("X"))), QStringList{"c"});
    ASSERT_TRUE(storage->HasOption(QStringLiteral("y")));
    EXPECT_EQ(storage->Option(QStringLiteral("y"))->ValueCount(), 0);
    EXPECT_FALSE(storage->HasOption(QStringLiteral("z")));
    EXPECT_EQ(storage->Commands().Count(), 3);
}

TEST(wpCommandLine, SplitUndoesWindowsStyleQuoting)
{
    const QStringList sets[] = {
        {"prog.exe", "a b", "-X", "c", "-y"},
        {"/usr/bin/corvello", "tab\there", "ёлка палка", "plain"},
    };
    for (const QStringList& args : sets)
        EXPECT_EQ(Tokens(List2CmdLine(args)), args);
    // This pins the reference encoder's output: only the argument that contains a space gets
    // quotes.
    EXPECT_EQ(List2CmdLine({"prog.exe", "a b", "-X", "c", "-y"}), QStringLiteral("prog.exe \"a b\" -X c -y"));
}

TEST(wpCommandLine, ProgramFileNameIsThisExecutable)
{
    // This relies on the test binary being named core_tests. The unnamed option's first value must
    // be the first token of the line rebuilt from argv.
    EXPECT_TRUE(ProgramFileName().endsWith(QStringLiteral("/core_tests"))) << ProgramFileName().toStdString();
    ASSERT_NE(CommandLineStorage(), nullptr);
    // The raw line is rebuilt from argv; its first token is how we were started.
    EXPECT_TRUE(CommandLineTokens()->GetString(0).endsWith(QStringLiteral("core_tests")));
    EXPECT_EQ(CommandLineStorage()->Option(QString())->Value(0), CommandLineTokens()->GetString(0));
}
