/*
 * Holds ini text as a tree of line items that can be written back line for line. Collections keep
 * their items in a doubly linked list and hold one reference to each: InsertItem adds the
 * reference, RemoveItem drops it, and the ItemAdded and ItemRemoving hooks run around these so
 * subclasses can keep their indexes. TIniIdentList hashes its idents by lower-cased name and
 * tracks the last ident for new entries. TIniStorage keeps root items ahead of its sections and
 * indexes the sections the same way. The Read and Write functions find or create a section and
 * ident and touch only the text after the ident's "=".
 */
#include "kdIniStorage.h"

#include "kdHashUtils.h"
#include "kdIniParser.h"
#include "wpStringUtils.h"
#include "wpTypes.h"

#include <algorithm>

namespace {

bool HasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

} // namespace

// ---------------------------------------------------------------------------
// Items

void TCommonIniItem::WriteToSaver(TTextSaver& saver) const
{
    // A saver is an ITextWriter, so this goes through the virtual WriteTo like any other writer.
    WriteTo(saver);
}

void TCommonIniItem::AttachTo(TIniCollection* owner)
{
    FOwner = owner;
}

void TCommonIniItem::Remove()
{
    // RemoveItem drops the collection's reference, which can end this item when nothing else holds
    // it.
    if (FOwner)
        FOwner->RemoveItem(this);
}

void TCommonIniItem::Dispose()
{
    // A collection holds a reference to each of its items, so a linked item
    // only ends here when references were miscounted; unlink it all the same
    // so the collection keeps no dangling link.
    if (FOwner)
        FOwner->Unlink(this);
    TRefObject::Dispose();
}

void TIniEmptyLine::WriteTo(ITextWriter& writer) const
{
    writer.WriteLine(FBlanks);
}

void TIniEmptyLine::CopyInto(TIniCollection& target) const
{
    target.AddItem(MakeRef<TIniEmptyLine>(FBlanks).get());
}

void TIniTextLine::WriteTo(ITextWriter& writer) const
{
    writer.WriteLine(FText);
}

void TIniTextLine::CopyInto(TIniCollection& target) const
{
    target.AddItem(MakeRef<TIniTextLine>(FText).get());
}

void TIniComment::CopyInto(TIniCollection& target) const
{
    target.AddItem(MakeRef<TIniComment>(FText, FCommentPos).get());
}

TIniIdent::TIniIdent(const QString& text, int32_t nameStart, int32_t nameLength, int32_t valueStart)
    : TIniTextLine(text), FNameStart(nameStart), FNameLength(nameLength), FValueStart(valueStart)
{
    // The lower-cased name and its hash are fixed here. SetValue only changes text after
    // ValueStart, so both stay valid.
    FLowerName = WideLowerCaseRange(FText, nameStart, nameLength);
    FHash = HashWideModulo(FLowerName, HashSize);
}

void TIniIdent::SetValue(QStringView value)
{
    // For "Key = v", ValueStart is 6: "Key = " is kept and the new value is appended.
    FText.truncate(FValueStart);
    FText.append(value);
}

void TIniIdent::CopyInto(TIniCollection& target) const
{
    target.AddItem(MakeRef<TIniIdent>(FText, FNameStart, FNameLength, FValueStart).get());
}

// ---------------------------------------------------------------------------
// TIniCollection

void TIniCollection::AddItem(TCommonIniItem* item)
{
    // TakeOut drops the old owner's reference. Without this one, an item held only by its old
    // collection would end before being inserted.
    RefPtr<TCommonIniItem> keep(item);  // alive while it moves between collections
    TakeOut(item);
    InsertItem(item, FLast);
}

void TIniCollection::TakeOut(TCommonIniItem* item)
{
    KD_ASSERT(item, "No item to add");
    // A collection inside itself would be written, and kept alive, forever.
    for (const TCommonIniItem* p = this; p; p = p->FOwner)
        KD_ASSERT(p != item, "A collection cannot hold itself");
    if (item->FOwner)
        item->FOwner->RemoveItem(item);
}

void TIniCollection::InsertItem(TCommonIniItem* item, TCommonIniItem* after)
{
    // A null after inserts at the front; AddItem passes FLast, which appends.
    KD_ASSERT(item && !item->FOwner && item != this, "The item belongs to a collection");
    KD_ASSERT(!after || after->FOwner == this, "The place is not in this collection");
    KD_ASSERT(IsRoot() || !item->AsSection(), "Sections belong to the storage root");
    item->AddRef();  // the collection's reference
    item->FPrev = after;
    item->FNext = after ? after->FNext : FFirst;
    if (item->FNext)
        item->FNext->FPrev = item;
    else
        FLast = item;
    if (after)
        after->FNext = item;
    else
        FFirst = item;
    ++FCount;
    // The owner and links are set before ItemAdded, so the hooks can walk Prev and Next of the new
    // item.
    item->AttachTo(this);
    ItemAdded(item);
}

void TIniCollection::Unlink(TCommonIniItem* item)
{
    // Only the links change here; the reference is dropped by RemoveItem, or by Dispose when the
    // item is already ending.
    if (item->FPrev)
        item->FPrev->FNext = item->FNext;
    else
        FFirst = item->FNext;
    if (item->FNext)
        item->FNext->FPrev = item->FPrev;
    else
        FLast = item->FPrev;
    item->FPrev = nullptr;
    item->FNext = nullptr;
    item->FOwner = nullptr;
    --FCount;
}

void TIniCollection::RemoveItem(TCommonIniItem* item)
{
    KD_ASSERT(item && item->FOwner == this, "The item is not in this collection");
    // ItemRemoving runs before Unlink so the hooks can still walk from the item to its neighbours.
    ItemRemoving(item);
    Unlink(item);
    item->Release();
}

void TIniCollection::Clear()
{
    // Each removal from the end is a constant-time unlink.
    while (FLast)
        RemoveItem(FLast);
}

void TIniCollection::Assign(const TIniCollection& source)
{
    KD_ASSERT(&source != this, "A collection cannot be assigned from itself");
    // The source may be one of our own items, which Clear lets go.
    RefPtr<TIniCollection> keep(const_cast<TIniCollection*>(&source));
    Clear();
    for (const TCommonIniItem* item = source.First(); item; item = item->Next())
        item->CopyInto(*this);
}

void TIniCollection::WriteTo(ITextWriter& writer) const
{
    WriteHeader(writer);
    for (const TCommonIniItem* item = FFirst; item; item = item->Next())
        item->WriteTo(writer);
}

RefPtr<TIniCollection> TIniCollection::MakeEmptyCopy() const
{
    return MakeRef<TIniCollection>();
}

void TIniCollection::CopyInto(TIniCollection& target) const
{
    // MakeEmptyCopy is virtual, so the copy keeps the subclass and its header. It is added to the
    // target before it is filled.
    RefPtr<TIniCollection> copy = MakeEmptyCopy();
    target.AddItem(copy.get());
    for (const TCommonIniItem* item = FFirst; item; item = item->Next())
        item->CopyInto(*copy);
}

bool TIniCollection::EndsWithBlankLine() const
{
    // An empty collection does not end with a blank line; otherwise the last item decides, nested
    // collections included.
    return FLast && FLast->EndsWithBlankLine();
}

void TIniCollection::Dispose()
{
    // Releases every item's reference before the base unlinks this collection from its owner.
    Clear();
    TCommonIniItem::Dispose();
}

// ---------------------------------------------------------------------------
// TIniIdentList

void TIniIdentList::RegisterIdent(TIniIdent* ident)
{
    if (!FIdentHash) {
        // The table is made on the first ident, with every bucket null, and is dropped only by
        // Clear.
        FIdentHash = std::make_unique<TIniIdent*[]>(TIniIdent::HashSize);
        std::fill_n(FIdentHash.get(), TIniIdent::HashSize, nullptr);
    }
    // The newest first: the one read last is the one found.
    TIniIdent*& bucket = FIdentHash[ident->Hash()];
    // Duplicate names are allowed; since new idents go to the bucket's front, FindIdent returns
    // the one added last.
    ident->FHashNext = bucket;
    bucket = ident;
}

void TIniIdentList::UnregisterIdent(TIniIdent* ident)
{
    if (!FIdentHash)
        return;
    // Walking the links, not the nodes, lets the head of the bucket be unlinked like any other
    // entry.
    for (TIniIdent** link = &FIdentHash[ident->Hash()]; *link; link = &(*link)->FHashNext)
        if (*link == ident) {
            *link = ident->FHashNext;
            break;
        }
    ident->FHashNext = nullptr;
}

void TIniIdentList::ItemAdded(TCommonIniItem* item)
{
    TIniIdent* ident = item->AsIdent();
    if (!ident)
        return;
    RegisterIdent(ident);
    // FLastIdent is the ident nearest the end. A new one right after it, or at the very end,
    // replaces it at once.
    if (!FLastIdent || ident->Prev() == FLastIdent || ident == Last()) {
        FLastIdent = ident;
        return;
    }
    // Somewhere in the middle: the last ident line only moves when the new
    // one comes after it.
    for (const TCommonIniItem* p = ident->Next(); p; p = p->Next())
        if (p == FLastIdent)
            return;
    FLastIdent = ident;
}

void TIniIdentList::ItemRemoving(TCommonIniItem* item)
{
    TIniIdent* ident = item->AsIdent();
    if (!ident)
        return;
    UnregisterIdent(ident);
    if (FLastIdent == ident) {
        FLastIdent = nullptr;
        // Prev is still linked here because the hook runs before Unlink; the nearest earlier ident
        // becomes the last, or none.
        for (TCommonIniItem* p = ident->Prev(); p; p = p->Prev())
            if (TIniIdent* before = p->AsIdent()) {
                FLastIdent = before;
                break;
            }
    }
}

void TIniIdentList::Clear()
{
    // With the table and FLastIdent already gone, each removal skips the bucket search and the
    // backward scan.
    FIdentHash.reset();
    FLastIdent = nullptr;
    TIniCollection::Clear();
}

namespace {

// Two lower-cased names: equal code units, or equal to the program's name
// comparison when it installed one (wpStringUtils.h). The bucket stays the
// lower-cased name's.
bool SameIniName(const QString& a, const QString& b)
{
    const TNameCompareProc compare = NameCompareHook();
    // Both names are already lower-cased and in the same bucket; the hook only decides equality
    // within it.
    return compare ? compare(a, b, true) == 0 : a == b;
}

} // namespace

TIniIdent* TIniIdentList::FindIdent(const QString& name) const
{
    if (!FIdentHash)
        return nullptr;
    const QString lower = WideLowerCase(name);
    // The lookup is lower-cased and hashed the same way as TIniIdent's constructor, so it lands in
    // the same bucket.
    for (TIniIdent* p = FIdentHash[HashWideModulo(lower, TIniIdent::HashSize)]; p; p = p->FHashNext)
        if (SameIniName(p->LowerName(), lower))
            return p;
    return nullptr;
}

TIniIdent* TIniIdentList::GetOrCreateIdent(const QString& name, int32_t indent)
{
    if (TIniIdent* found = FindIdent(name))
        return found;
    // Invalid names give null, and nothing is added.
    if (!IsValidIdentName(name))
        return nullptr;
    indent = std::max(indent, 0);
    // Example: "Size" with indent 2 becomes "  Size=", with NameStart 2, length 4 and ValueStart
    // 7, the line's end, so the value is empty.
    QString line(indent, QChar(u' '));
    line += name;
    line += u'=';
    RefPtr<TIniIdent> ident = MakeRef<TIniIdent>(line, indent, int32_t(name.size()), int32_t(line.size()));
    // The new line goes after the last ident, or first when there is none, ahead of comments and
    // objects that follow the idents.
    InsertItem(ident.get(), FLastIdent);
    // The returned pointer stays valid while the collection holds the item.
    return ident.get();
}

TIniIdent* TIniIdentList::GetOrCreateIdent(const QString& name)
{
    return GetOrCreateIdent(name, IdentIndent());
}

TIniObject* TIniIdentList::FirstObject() const
{
    for (TCommonIniItem* p = First(); p; p = p->Next())
        if (TIniObject* object = p->AsObject())
            return object;
    return nullptr;
}

TIniObject* TIniIdentList::NextObject(const TIniObject* object) const
{
    // An object that is not in this list gives null instead of walking another collection.
    if (!object || object->Owner() != this)
        return nullptr;
    for (TCommonIniItem* p = object->Next(); p; p = p->Next())
        if (TIniObject* next = p->AsObject())
            return next;
    return nullptr;
}

RefPtr<TIniCollection> TIniIdentList::MakeEmptyCopy() const
{
    return MakeRef<TIniIdentList>();
}

// ---------------------------------------------------------------------------
// Sections and objects

bool TCommonIniSection::EndsWithBlankLine() const
{
    // An empty one ends with its header line.
    return TIniIdentList::EndsWithBlankLine();
}

void TCommonIniSection::WriteHeader(ITextWriter& writer) const
{
    // TIniCollection::WriteTo calls this before the items, so the header line comes first.
    writer.WriteLine(FHeader);
}

RefPtr<TIniCollection> TCommonIniSection::MakeEmptyCopy() const
{
    return MakeRef<TCommonIniSection>(FHeader, FNameStart, FNameLength);
}

TIniSection::TIniSection(const QString& header, int32_t nameStart, int32_t nameLength)
    : TCommonIniSection(header, nameStart, nameLength)
{
    // The name is lower-cased and hashed once, as for idents, and FindSection relies on it.
    FLowerName = WideLowerCaseRange(FHeader, nameStart, nameLength);
    FHash = HashWideModulo(FLowerName, HashSize);
}

RefPtr<TIniCollection> TIniSection::MakeEmptyCopy() const
{
    return MakeRef<TIniSection>(FHeader, FNameStart, FNameLength);
}

RefPtr<TIniCollection> TIniObject::MakeEmptyCopy() const
{
    return MakeRef<TIniObject>(FHeader, FNameStart, FNameLength, FTypeStart, FIndent);
}

RefPtr<TIniCollection> TIniExtraObject::MakeEmptyCopy() const
{
    return MakeRef<TIniExtraObject>(FHeader, FKeyword, FNameStart, FNameLength, FTypeStart, FIndent);
}

// ---------------------------------------------------------------------------
// TIniStorage

void TIniStorage::WriteToSaver(TTextSaver& saver) const
{
    WriteTo(saver);
}

void TIniStorage::WriteTo(ITextWriter& writer) const
{
    // The root items come first in the chain, then the sections.
    TIniIdentList::WriteTo(writer);
}

void TIniStorage::AddItem(TCommonIniItem* item)
{
    RefPtr<TCommonIniItem> keep(item);
    TakeOut(item);
    // Sections are appended. Other items go just before the first section, or at the front when
    // the first section is the first item.
    if (item->AsSection() || !FFirstSection)
        InsertItem(item, Last());
    else
        InsertItem(item, FFirstSection->Prev());
}

void TIniStorage::ItemAdded(TCommonIniItem* item)
{
    if (TIniSection* section = item->AsSection()) {
        // AddItem puts every section last, so the sections stay together at the end of the chain.
        KD_ASSERT(section == Last(), "A section goes after the last section");
        if (!FFirstSection)
            FFirstSection = section;
        ++FSectionCount;
        RegisterSection(section);
        return;
    }
    TIniIdentList::ItemAdded(item);
}

void TIniStorage::ItemRemoving(TCommonIniItem* item)
{
    if (TIniSection* section = item->AsSection()) {
        UnregisterSection(section);
        --FSectionCount;
        // The item after a section is a section or null, because the sections come last, and that
        // makes the cast hold.
        if (FFirstSection == section)
            FFirstSection = static_cast<TIniSection*>(section->Next());
        return;
    }
    TIniIdentList::ItemRemoving(item);
}

void TIniStorage::RegisterSection(TIniSection* section)
{
    if (!FSectionHash) {
        FSectionHash = std::make_unique<TIniSection*[]>(TIniSection::HashSize);
        std::fill_n(FSectionHash.get(), TIniSection::HashSize, nullptr);
    }
    TIniSection*& bucket = FSectionHash[section->Hash()];
    section->FHashNext = bucket;
    bucket = section;
}

void TIniStorage::UnregisterSection(TIniSection* section)
{
    if (!FSectionHash)
        return;
    for (TIniSection** link = &FSectionHash[section->Hash()]; *link; link = &(*link)->FHashNext)
        if (*link == section) {
            *link = section->FHashNext;
            break;
        }
    section->FHashNext = nullptr;
}

void TIniStorage::CopyInto(TIniCollection&) const
{
    // The root cannot be nested in another collection, so copying it into one fails an assertion.
    AssertionFailed("Method not applicable", UnitNameOfFile(__FILE__).c_str(), __LINE__);
}

void TIniStorage::Clear()
{
    // Dropping the indexes first makes each removal in the base Clear skip their upkeep.
    FSectionHash.reset();
    FFirstSection = nullptr;
    FSectionCount = 0;
    TIniIdentList::Clear();
}

void TIniStorage::Assign(const TIniCollection& source)
{
    TIniIdentList::Assign(source);
}

TIniSection* TIniStorage::NextSection(const TIniSection* section) const
{
    if (!section || section->Owner() != this)
        return nullptr;
    // Sections come last in the chain, so the next item is a section or null.
    return static_cast<TIniSection*>(section->Next());
}

TIniSection* TIniStorage::LastSection() const
{
    // When any section exists, the last item of the chain is a section.
    return FFirstSection ? static_cast<TIniSection*>(Last()) : nullptr;
}

TIniSection* TIniStorage::FindSection(const QString& name) const
{
    if (!FSectionHash)
        return nullptr;
    const QString lower = WideLowerCase(name);
    for (TIniSection* p = FSectionHash[HashWideModulo(lower, TIniSection::HashSize)]; p; p = p->FHashNext)
        if (SameIniName(p->LowerName(), lower))
            return p;
    return nullptr;
}

TIniSection* TIniStorage::GetOrCreateSection(const QString& name)
{
    if (TIniSection* found = FindSection(name))
        return found;
    // Names that would not parse back as the same header give null.
    if (!IsValidSectionName(name))
        return nullptr;
    // One blank line between the file's last line and the new header; it
    // goes to the last section, which is what the file's end belongs to.
    if (!IsEmpty() && !EndsWithBlankLine()) {
        RefPtr<TIniEmptyLine> blank = MakeRef<TIniEmptyLine>();
        if (TIniSection* last = LastSection())
            last->AddItem(blank.get());
        else
            AddItem(blank.get());
    }
    // The name starts at 1, right after "[".
    const QString header = QStringLiteral("[") + name + u']';
    RefPtr<TIniSection> section = MakeRef<TIniSection>(header, 1, int32_t(name.size()));
    AddItem(section.get());
    return section.get();
}

QString TIniStorage::ReadString(const QString& section, const QString& name, const QString& defaultValue) const
{
    const TIniSection* s = FindSection(section);
    const TIniIdent* ident = s ? s->FindIdent(name) : nullptr;
    if (!ident)
        return defaultValue;
    const QStringView value = ident->Value();
    qsizetype end = value.size();
    // The value already starts after the blanks following "=", so only trailing blanks are
    // trimmed: "Key = abc  " gives "abc".
    while (end > 0 && IsBlankChar(value[end - 1]))
        --end;
    return value.left(end).toString();
}

QString TIniStorage::ReadTabbedString(const QString& section, const QString& name,
                                      const QString& defaultValue) const
{
    const TIniSection* s = FindSection(section);
    const TIniIdent* ident = s ? s->FindIdent(name) : nullptr;
    if (!ident)
        return defaultValue;
    // Only blanks lie between the "=" after the name and the value's start.
    const QString& line = ident->Text();
    // Example: for "Key =\tA", ValueStart is 6 and ReadString gives "A". Here only spaces after
    // "=" are skipped, so the result is "\tA", and trailing blanks are kept.
    qsizetype at = line.indexOf(u'=', ident->NameStart() + ident->NameLength());
    if (at < 0 || at >= ident->ValueStart())
        return ident->Value().toString();
    ++at;
    while (at < ident->ValueStart() && line[at] == u' ')
        ++at;
    return line.mid(at);
}

void TIniStorage::WriteString(const QString& section, const QString& name, const QString& value)
{
    TIniSection* s = GetOrCreateSection(section);
    // Both lookups give null only for names that fail the validity checks.
    KD_ASSERT_AT(s, "Assertion failure", "kdIniStorage", 981);
    TIniIdent* ident = s->GetOrCreateIdent(name);
    KD_ASSERT_AT(ident, "Assertion failure", "kdIniStorage", 983);
    // Line breaks are folded to spaces so that the value cannot add lines to the file.
    ident->SetValue(SingleLineValue(value));
}

int32_t TIniStorage::ReadInteger(const QString& section, const QString& name, int32_t defaultValue) const
{
    const TIniSection* s = FindSection(section);
    const TIniIdent* ident = s ? s->FindIdent(name) : nullptr;
    if (!ident)
        return defaultValue;
    QStringView value = ident->Value();
    while (!value.isEmpty() && IsBlankChar(value.back()))
        value.chop(1);
    int32_t result;
    // Text that is not an integer gives the default, as does a missing ident.
    return TryParseIntegerText(value, result) ? result : defaultValue;
}

void TIniStorage::WriteInteger(const QString& section, const QString& name, int32_t value)
{
    TIniSection* s = GetOrCreateSection(section);
    KD_ASSERT_AT(s, "Assertion failure", "kdIniStorage", 1012);
    TIniIdent* ident = s->GetOrCreateIdent(name);
    KD_ASSERT_AT(ident, "Assertion failure", "kdIniStorage", 1014);
    ident->SetValue(IntToWideStr(value));
}

bool TIniStorage::ReadBool(const QString& section, const QString& name, bool defaultValue) const
{
    // Any nonzero integer reads as true, and text that is not a number gives the default.
    return ReadInteger(section, name, defaultValue ? 1 : 0) != 0;
}

void TIniStorage::WriteBool(const QString& section, const QString& name, bool value)
{
    WriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniStorage::SaveTo(ITextWriter& writer) const
{
    try {
        WriteTo(writer);
        // A TTextSaver writes nothing until Flush, so it is flushed here; its short-write error
        // also ends up as false.
        if (auto* saver = dynamic_cast<TTextSaver*>(&writer))
            saver->Flush();
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------

bool IsValidIdentName(const QString& name)
{
    if (name.isEmpty() || HasLineBreak(name))
        return false;
    const QString line = name + u'=';
    // The name is valid only if name + "=" classifies as an ident whose name is the whole string.
    // "a b" fails because the word ends at 1 and "b" is not "=".
    const TIniLineInfo info = ClassifyIniLine(line);
    return info.Kind == TIniLineKind::Ident && info.NameStart == 0 && info.NameLength == name.size();
}

bool IsValidSectionName(const QString& name)
{
    if (HasLineBreak(name))
        return false;
    const QString header = QStringLiteral("[") + name + u']';
    // Leading or trailing blanks, or a "]", break the round trip: "a]b" gives a name of length 1,
    // not 3. An empty name gives "[]", which passes.
    const TIniLineInfo info = ClassifyIniLine(header);
    return info.Kind == TIniLineKind::Section && info.NameStart == 1 && info.NameLength == name.size();
}

QString SingleLineValue(const QString& value)
{
    if (!HasLineBreak(value))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c == u'\r' || c == u'\n') {
            // A two-character break (CR LF or LF CR) is one break.
            const char16_t other = c == u'\r' ? u'\n' : u'\r';
            // "a\r\nb\nc" becomes "a b c", while "\n\n" is two breaks and gives two spaces.
            if (i + 1 < value.size() && value[i + 1].unicode() == other)
                ++i;
            out += u' ';
        } else {
            out += QChar(c);
        }
    }
    return out;
}
