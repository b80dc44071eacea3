#pragma once
// The program's file name and command line, recorded at start-up, and the
// parse of the command line into options. Nothing in the programs reads
// options; only ProgramFileName is used.

#include "kdHashLists.h"
#include "kdLists.h"
#include "kdStrings.h"

#include <QString>

class TCommandItem : public TRefObject {
public:
    KD_CLASS(TCommandItem)
    explicit TCommandItem(const QString& text) : Text(text) {}
    QString Text;
};

// One option: its values, in order, as TCommandItems owned by the list.
class TCommand : public TKeyItem {
public:
    KD_CLASS(TCommand)
    TCommand(THashItem* bucket, const QString& key) : TKeyItem(bucket, key) {}
    void Dispose() override;

    int32_t ValueCount() const { return Count(); }
    QString Value(int32_t index) const;
    void AddValue(const QString& text);
};

// Options by lower-cased name (251 buckets). Values before the first option,
// the program path first, belong to the option with the empty name.
class TCommandsStorage : public THashList {
public:
    KD_CLASS(TCommandsStorage)
    TCommandsStorage() : THashList(251) {}
    void Dispose() override;

    TKeyItem* CreateItem(THashItem* bucket, const QString& key) override;
    void ItemRemoved(TKeyItem* item) override;
    // Within a bucket: equal code units, or equal to the program's name
    // comparison when it installed one (wpStringUtils.h).
    bool SameKey(const QString& a, const QString& b) const override;

    bool HasOption(const QString& name);
    // Nil when the option is absent.
    TCommand* Option(const QString& name);
    // Every command, bucket by bucket; rebuilt after a command is created or removed.
    const TList& Commands();

private:
    RefPtr<TList> FCommands;  // the flat list (borrowed entries), nil until asked for
};

// Appends each token of the text to the list: tokens end at a character
// below 33 outside double quotes; every double quote toggles quoting and is
// removed from the token.
void SplitCommandLine(const QString& text, TStringList& list);
// Fills the token list and the storage: a token beginning with "-" names the
// current option (lower-cased, without the "-"); any other non-empty token is
// a value of the current option.
void ParseCommandLine(const QString& text, TStringList& list, TCommandsStorage& storage);

// Read through the file API at start-up.
QString ProgramFileName();
QString RawCommandLine();
TStringList* CommandLineTokens();
TCommandsStorage* CommandLineStorage();

void wpCommandLine_Initialize(int argc, char** argv);
void wpCommandLine_Finalize();
