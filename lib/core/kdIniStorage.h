#pragma once
// The round-trip ini tree. Every line read is kept as an item: blank lines,
// comments, lines the parser does not understand, idents (name = value),
// section headers and nested object blocks ("object name: type" ... "end").
// Written back, each item gives its line exactly as it was read; only values
// that were changed and lines that were added differ.
//
// An item belongs to at most one collection, which holds one reference to it
// and links its items in order. Names are looked up lower-cased and hashed,
// and when a name occurs twice the one read last is found.

#include "kdIniInterfaces.h"
#include "wpExceptions.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

class TIniCollection;
class TIniIdent;
class TIniIdentList;
class TIniSection;
class TIniStorage;
class TIniObject;
class TTextSaver;

class TCommonIniItem : public TRefObject {
public:
    KD_CLASS(TCommonIniItem)

    TIniCollection* Owner() const { return FOwner; }
    TCommonIniItem* Prev() const { return FPrev; }
    TCommonIniItem* Next() const { return FNext; }

    // Writes the item's lines.
    virtual void WriteToSaver(TTextSaver& saver) const;
    virtual void WriteTo(ITextWriter& writer) const = 0;
    // Sets the owner; linking is the collection's business.
    virtual void AttachTo(TIniCollection* owner);
    // Adds a copy of the item (with its items) to target.
    virtual void CopyInto(TIniCollection& target) const = 0;

    // The item's last line is a blank line (a collection: its last item's,
    // or its header's).
    virtual bool EndsWithBlankLine() const { return false; }

    // The item as one of the kinds the lists look for (nil when it is not):
    // cheaper than a dynamic_cast on every line read.
    virtual TIniIdent* AsIdent() { return nullptr; }
    virtual TIniSection* AsSection() { return nullptr; }
    virtual TIniObject* AsObject() { return nullptr; }

    // Takes the item out of its collection; when the collection held the only
    // reference, the item ends here.
    void Remove();

    void Dispose() override;

protected:
    friend class TIniCollection;
    friend class TIniStorage;

    TIniCollection* FOwner = nullptr;
    TCommonIniItem* FPrev = nullptr;
    TCommonIniItem* FNext = nullptr;
};

// A line of blanks only. It holds no items; the blanks it was read with are
// written back.
class TIniEmptyLine : public TCommonIniItem {
public:
    KD_CLASS(TIniEmptyLine)
    explicit TIniEmptyLine(const QString& blanks = QString()) : FBlanks(blanks) {}
    const QString& Blanks() const { return FBlanks; }
    void WriteTo(ITextWriter& writer) const override;
    void CopyInto(TIniCollection& target) const override;
    bool EndsWithBlankLine() const override { return true; }

private:
    QString FBlanks;
};

// One line kept verbatim.
class TIniTextLine : public TIniEmptyLine {
public:
    KD_CLASS(TIniTextLine)
    explicit TIniTextLine(const QString& text) : FText(text) {}
    const QString& Text() const { return FText; }
    void WriteTo(ITextWriter& writer) const override;
    void CopyInto(TIniCollection& target) const override;
    bool EndsWithBlankLine() const override { return false; }

protected:
    QString FText;
};

// A line whose first non-blank character is ';'.
class TIniComment : public TIniTextLine {
public:
    KD_CLASS(TIniComment)
    TIniComment(const QString& text, int32_t commentPos) : TIniTextLine(text), FCommentPos(commentPos) {}
    int32_t CommentPos() const { return FCommentPos; }
    void CopyInto(TIniCollection& target) const override;

private:
    int32_t FCommentPos;
};

// A line "name = value": the text, where the name lies in it and where the
// value starts (the line's end when the value is empty).
class TIniIdent : public TIniTextLine {
public:
    KD_CLASS(TIniIdent)
    static constexpr uint32_t HashSize = 251;

    TIniIdent(const QString& text, int32_t nameStart, int32_t nameLength, int32_t valueStart);

    QStringView Name() const { return QStringView(FText).mid(FNameStart, FNameLength); }
    const QString& LowerName() const { return FLowerName; }
    uint32_t Hash() const { return FHash; }
    int32_t NameStart() const { return FNameStart; }
    int32_t NameLength() const { return FNameLength; }
    int32_t ValueStart() const { return FValueStart; }
    QStringView Value() const { return QStringView(FText).mid(FValueStart); }
    // Replaces the text from the value's start to the line's end; the name
    // and the spacing before the value stay.
    void SetValue(QStringView value);

    void CopyInto(TIniCollection& target) const override;
    TIniIdent* AsIdent() override { return this; }

private:
    friend class TIniIdentList;
    int32_t FNameStart;
    int32_t FNameLength;
    int32_t FValueStart;
    QString FLowerName;
    uint32_t FHash;
    TIniIdent* FHashNext = nullptr;
};

// An ordered list of items.
class TIniCollection : public TCommonIniItem {
public:
    KD_CLASS(TIniCollection)

    TCommonIniItem* First() const { return FFirst; }
    TCommonIniItem* Last() const { return FLast; }
    int32_t Count() const { return FCount; }

    // Appends the item (taking it out of any other collection first) and
    // holds a reference to it.
    virtual void AddItem(TCommonIniItem* item);
    // Unlinks the item and drops the collection's reference to it.
    virtual void RemoveItem(TCommonIniItem* item);

    void WriteTo(ITextWriter& writer) const override;
    void CopyInto(TIniCollection& target) const override;
    bool EndsWithBlankLine() const override;

    // Removes every item.
    virtual void Clear();
    // Clear, then a copy of every item of source.
    virtual void Assign(const TIniCollection& source);

    void Dispose() override;

protected:
    // Takes the item out of its collection before it is added here.
    void TakeOut(TCommonIniItem* item);
    // Links an item that belongs to no collection after `after` (first when
    // nil); then ItemAdded.
    void InsertItem(TCommonIniItem* item, TCommonIniItem* after);
    virtual void ItemAdded(TCommonIniItem* item) {}
    virtual void ItemRemoving(TCommonIniItem* item) {}
    // Only the storage root takes sections.
    virtual bool IsRoot() const { return false; }
    // Writes what comes before the items (a header line).
    virtual void WriteHeader(ITextWriter& writer) const {}
    virtual RefPtr<TIniCollection> MakeEmptyCopy() const;

private:
    friend class TCommonIniItem;
    // Takes the item out of the chain; the reference stays with the caller.
    void Unlink(TCommonIniItem* item);

    TCommonIniItem* FFirst = nullptr;
    TCommonIniItem* FLast = nullptr;
    int32_t FCount = 0;
};

// A collection that finds its idents by name: a hash of 251 buckets on the
// lower-cased names (made on first use), and the last ident line, after which
// new idents go.
class TIniIdentList : public TIniCollection {
public:
    KD_CLASS(TIniIdentList)

    void Clear() override;

    virtual void RegisterIdent(TIniIdent* ident);
    // A new line of `indent` spaces + name + "=" right after the last ident
    // line (first in the list when there is none). nil when a line made from
    // the name would not read back as an ident of that name.
    virtual TIniIdent* GetOrCreateIdent(const QString& name, int32_t indent);
    // The ident read last of that name (any letter case), or nil.
    virtual TIniIdent* FindIdent(const QString& name) const;
    // With the list's own indentation: 0 in the root and in sections, the
    // header's indentation + 2 in objects.
    virtual TIniIdent* GetOrCreateIdent(const QString& name);
    // The objects among the items, in order.
    virtual TIniObject* FirstObject() const;
    virtual TIniObject* NextObject(const TIniObject* object) const;

    TIniIdent* LastIdent() const { return FLastIdent; }

protected:
    virtual int32_t IdentIndent() const { return 0; }
    void ItemAdded(TCommonIniItem* item) override;
    void ItemRemoving(TCommonIniItem* item) override;
    RefPtr<TIniCollection> MakeEmptyCopy() const override;

private:
    void UnregisterIdent(TIniIdent* ident);

    std::unique_ptr<TIniIdent*[]> FIdentHash;
    TIniIdent* FLastIdent = nullptr;
};

// A collection opened by a header line kept verbatim, with the name's place
// in it.
class TCommonIniSection : public TIniIdentList {
public:
    KD_CLASS(TCommonIniSection)
    TCommonIniSection(const QString& header, int32_t nameStart, int32_t nameLength)
        : FHeader(header), FNameStart(nameStart), FNameLength(nameLength) {}

    const QString& Header() const { return FHeader; }
    QStringView Name() const { return QStringView(FHeader).mid(FNameStart, FNameLength); }
    int32_t NameStart() const { return FNameStart; }
    int32_t NameLength() const { return FNameLength; }

    bool EndsWithBlankLine() const override;

protected:
    void WriteHeader(ITextWriter& writer) const override;
    RefPtr<TIniCollection> MakeEmptyCopy() const override;

    QString FHeader;
    int32_t FNameStart;
    int32_t FNameLength;
};

// "[" name "]". Sections always belong to the storage root.
class TIniSection : public TCommonIniSection {
public:
    KD_CLASS(TIniSection)
    static constexpr uint32_t HashSize = 9973;

    TIniSection(const QString& header, int32_t nameStart, int32_t nameLength);

    const QString& LowerName() const { return FLowerName; }
    uint32_t Hash() const { return FHash; }
    TIniSection* AsSection() override { return this; }

protected:
    RefPtr<TIniCollection> MakeEmptyCopy() const override;

private:
    friend class TIniStorage;
    QString FLowerName;
    uint32_t FHash;
    TIniSection* FHashNext = nullptr;
};

// "object name: type" ... "end": the type's place in the header and the
// header's indentation (its leading characters below code 33). A closed
// object's last item is its "end" line.
class TIniObject : public TCommonIniSection {
public:
    KD_CLASS(TIniObject)
    TIniObject(const QString& header, int32_t nameStart, int32_t nameLength, int32_t typeStart, int32_t indent)
        : TCommonIniSection(header, nameStart, nameLength), FTypeStart(typeStart), FIndent(indent) {}

    int32_t TypeStart() const { return FTypeStart; }
    QStringView TypeName() const { return QStringView(FHeader).mid(FTypeStart); }
    int32_t Indent() const { return FIndent; }
    TIniObject* AsObject() override { return this; }

protected:
    int32_t IdentIndent() const override { return FIndent + 2; }
    RefPtr<TIniCollection> MakeEmptyCopy() const override;

    int32_t FTypeStart;
    int32_t FIndent;
};

// An object opened by another keyword (see the object-kind hook of TIniFile).
class TIniExtraObject : public TIniObject {
public:
    KD_CLASS(TIniExtraObject)
    TIniExtraObject(const QString& header, const QString& keyword, int32_t nameStart, int32_t nameLength,
                    int32_t typeStart, int32_t indent)
        : TIniObject(header, nameStart, nameLength, typeStart, indent), FKeyword(keyword) {}
    const QString& Keyword() const { return FKeyword; }

protected:
    RefPtr<TIniCollection> MakeEmptyCopy() const override;

private:
    QString FKeyword;
};

// The root: the items before the first section, then the sections (one
// chain: items added to the root go before the first section). Sections are
// found through a hash of 9973 buckets on their lower-cased names.
class TIniStorage : public TIniIdentList {
public:
    KD_CLASS(TIniStorage)

    TIniStorage() = default;

    void WriteToSaver(TTextSaver& saver) const override;
    // A section goes after the last section, anything else after the last
    // item before the first section.
    void AddItem(TCommonIniItem* item) override;
    void WriteTo(ITextWriter& writer) const override;
    // The storage cannot be copied into a collection ("Method not applicable").
    void CopyInto(TIniCollection& target) const override;
    void Clear() override;
    // Clear, then a copy of every item (sections included).
    void Assign(const TIniCollection& source) override;
    virtual void RegisterSection(TIniSection* section);

    TIniSection* FirstSection() const { return FFirstSection; }
    TIniSection* NextSection(const TIniSection* section) const;
    TIniSection* LastSection() const;
    int32_t SectionCount() const { return FSectionCount; }
    // No items and no sections.
    bool IsEmpty() const { return First() == nullptr; }

    // The section read last of that name (any letter case), or nil.
    TIniSection* FindSection(const QString& name) const;
    // The section; a missing one is appended with the header "[" name "]",
    // after a blank line (added to the last section, or to the root items
    // when there is none) unless the storage is empty or its last line is
    // blank. nil when such a header would not read back as that name.
    TIniSection* GetOrCreateSection(const QString& name);

    // The value without trailing spaces and TABs; the default when the
    // section or the ident is missing.
    QString ReadString(const QString& section, const QString& name, const QString& defaultValue) const;
    // A value of TAB-separated fields: everything after the "=" but the
    // spaces that open it, so empty leading and trailing fields keep their
    // places (ReadString would drop the TABs with the blanks). The default
    // when the section or the ident is missing.
    QString ReadTabbedString(const QString& section, const QString& name, const QString& defaultValue) const;
    // Line breaks in the value (CR LF, LF CR, CR or LF) become one space each,
    // so a value stays on its line.
    void WriteString(const QString& section, const QString& name, const QString& value);
    // Decimal with an optional sign, or hexadecimal after "$" or "0x", within
    // 32 bits; the default for anything else.
    int32_t ReadInteger(const QString& section, const QString& name, int32_t defaultValue) const;
    void WriteInteger(const QString& section, const QString& name, int32_t value);
    // ReadInteger(default 1 or 0) != 0.
    bool ReadBool(const QString& section, const QString& name, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& name, bool value);

    // Writes the tree (and flushes a TTextSaver); false when an exception arises.
    bool SaveTo(ITextWriter& writer) const;

protected:
    void ItemAdded(TCommonIniItem* item) override;
    void ItemRemoving(TCommonIniItem* item) override;
    bool IsRoot() const override { return true; }

private:
    void UnregisterSection(TIniSection* section);

    std::unique_ptr<TIniSection*[]> FSectionHash;
    TIniSection* FFirstSection = nullptr;
    int32_t FSectionCount = 0;
};

// A name GetOrCreateIdent / GetOrCreateSection can write: the line made from
// it reads back as an ident / section of exactly that name.
bool IsValidIdentName(const QString& name);
bool IsValidSectionName(const QString& name);

// The value with every line break replaced by one space.
QString SingleLineValue(const QString& value);
