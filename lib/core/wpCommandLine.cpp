/*
 * Splits a command line into tokens and groups them by option into a hash list keyed by the
 * lower-cased option name. Each option's values are stored under it. Commands builds a flat list
 * of the stored commands on demand. CreateItem and ItemRemoved empty that list, so the next call
 * rebuilds it. wpCommandLine_Initialize fills the process-wide globals from the running process,
 * and wpCommandLine_Finalize drops them.
 */
#include "wpCommandLine.h"

#include "winFileAPI.h"
#include "wpStringUtils.h"

// ---------------------------------------------------------------------------
// TCommand

void TCommand::Dispose()
{
    // The command's values are cleared before the base class is disposed.
    Clear();  // the values belong to the command
    TKeyItem::Dispose();
}

QString TCommand::Value(int32_t index) const
{
    const auto* item = static_cast<const TCommandItem*>(Get(index));
    return item ? item->Text : QString();
}

void TCommand::AddValue(const QString& text)
{
    Add(MakeRef<TCommandItem>(text).detach());
}

// ---------------------------------------------------------------------------
// TCommandsStorage

void TCommandsStorage::Dispose()
{
    FCommands = nullptr;
    THashList::Dispose();
}

TKeyItem* TCommandsStorage::CreateItem(THashItem* bucket, const QString& key)
{
    // Any new key empties the cached list, so Commands picks up the new command on its next call.
    if (FCommands)
        FCommands->ClearNoRelease();
    return new TCommand(bucket, key);
}

void TCommandsStorage::ItemRemoved(TKeyItem* item)
{
    if (FCommands)
        FCommands->ClearNoRelease();
    THashList::ItemRemoved(item);
}

bool TCommandsStorage::SameKey(const QString& a, const QString& b) const
{
    const TNameCompareProc compare = NameCompareHook();
    // Without a hook the comparison is exact and case-sensitive; the lookups lower-case the name
    // for this reason.
    return compare ? compare(a, b, true) == 0 : a == b;
}

bool TCommandsStorage::HasOption(const QString& name)
{
    // The name is lower-cased in the same way ParseCommandLine stores it, so HasOption("Out")
    // finds "-OUT".
    return Contains(WideLowerCase(name));
}

TCommand* TCommandsStorage::Option(const QString& name)
{
    TKeyItem* item = nullptr;
    if (!Find(WideLowerCase(name), item))
        return nullptr;
    return static_cast<TCommand*>(item);
}

const TList& TCommandsStorage::Commands()
{
    if (!FCommands)
        FCommands = MakeRef<TList>();
    // The list is rebuilt only when it is empty, in bucket order rather than in the order the
    // options came.
    if (FCommands->Count() == 0) {
        for (int32_t b = 0; b < BucketCount(); ++b)
            if (THashItem* bucket = BucketAt(b))
                for (TKeyItem* item = bucket->First(); item; item = item->Next())
                    FCommands->Add(item);
    }
    return *FCommands;
}

// ---------------------------------------------------------------------------
// Parsing

void SplitCommandLine(const QString& text, TStringList& list)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Every character up to code 32, which includes space, tab and newline, separates tokens.
        while (i < n && text[i].unicode() <= 32)
            ++i;
        if (i >= n)
            break;
        QString token;
        bool quoted = false;
        for (; i < n; ++i) {
            const char16_t c = text[i].unicode();
            if (c == u'"') {
                // The quotes only switch the mode. For example, a"b c"d gives the single token ab
                // cd.
                quoted = !quoted;
                continue;  // quotes never reach the token
            }
            if (c < 33 && !quoted)
                break;
            token += QChar(c);
        }
        // A lone "" yields an empty token; ParseCommandLine later skips it.
        list.Add(token);
    }
}

void ParseCommandLine(const QString& text, TStringList& list, TCommandsStorage& storage)
{
    SplitCommandLine(text, list);
    QString option;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const QString token = list.GetString(i);
        if (token.isEmpty())
            continue;
        // For -O x y, option "o" gets the values x and y. Tokens that come before any option go
        // under an empty option name.
        if (token.startsWith(u'-')) {
            option = WideLowerCase(token.mid(1));
            // An option with no values still gets an entry, so HasOption finds it. A repeated
            // option adds its values to the same command.
            storage.GetOrAdd(option);
            continue;
        }
        // The cast holds because CreateItem makes every stored item a TCommand.
        static_cast<TCommand*>(storage.GetOrAdd(option))->AddValue(token);
    }
}

// ---------------------------------------------------------------------------
// The process's own

namespace {
QString GProgramFileName;
QString GRawCommandLine;
RefPtr<TStringList> GTokens;
RefPtr<TCommandsStorage> GStorage;

} // namespace

QString ProgramFileName()
{
    return GProgramFileName;
}

QString RawCommandLine()
{
    return GRawCommandLine;
}

TStringList* CommandLineTokens()
{
    return GTokens.get();
}

TCommandsStorage* CommandLineStorage()
{
    return GStorage.get();
}

void wpCommandLine_Initialize(int, char**)
{
    GProgramFileName = FileAPI().GetModuleFileName(0);
    GRawCommandLine = FileAPI().GetCommandLine();
    GTokens = MakeRef<TStringList>();
    GStorage = MakeRef<TCommandsStorage>();
    ParseCommandLine(GRawCommandLine, *GTokens, *GStorage);
}

void wpCommandLine_Finalize()
{
    // The globals are released in the reverse order of their creation.
    GStorage = nullptr;
    GTokens = nullptr;
    GRawCommandLine.clear();
    GProgramFileName.clear();
}
