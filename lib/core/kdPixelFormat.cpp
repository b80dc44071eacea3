/*
 * Turns pixel format names into channel lists, builds TCommonPixelFormat from them and interns one
 * format per name in a counted registry. GetPixelFormat checks the name with
 * IsValidPixelFormatName, looks it up under its Latin-1 key and creates the format only when that
 * slot holds none, so kdPixelFormat_Initialize must run before any lookup can succeed. The
 * converter base only turns pixel offsets into byte pointers and passes the work to a descendant's
 * Convert.
 */
#include "kdPixelFormat.h"

#include "kdHashLists.h"
#include "wpExceptions.h"

#include <algorithm>

namespace {

constexpr int32_t RegistryBuckets = 251;

int GStartCount = 0;
THashList* GRegistry = nullptr;
TConvertorLookup GLookup = nullptr;

const char* const StandardFormats[] = {
    "Y8", "A8", "R8G8B8", "A8R8G8B8", "B8G8R8", "A8B8G8R8", "B5G6R5", "B5G5R5X1", "X8B8G8R8", "A8r8g8b8", "A8b8g8r8",
};

} // namespace

// ---------------------------------------------------------------------------

std::vector<TPixelChannel> ParsePixelFormatName(const QByteArray& name)
{
    std::vector<TPixelChannel> channels;
    TPixelChannel* current = nullptr;
    bool inDigits = false;
    // Digits before any letter have no channel and are dropped; a letter without digits keeps 0
    // bits.
    for (char c : name) {
        if (c >= '0' && c <= '9') {
            if (current) {
                // A run of digits is the bit count of the letter before it.
                const int bits = (inDigits ? current->Bits : 0) * 10 + (c - '0');
                // Each digit extends the running count, capped at 255: "R12" gives 1, then 12.
                current->Bits = uint8_t(std::min(bits, 255));
            }
            inDigits = true;
            continue;
        }
        inDigits = false;
        TPixelChannel ch;
        switch (c) {
        case 'A': case 'a': ch.Kind = ckA; break;
        case 'Y': case 'y': ch.Kind = ckA; ch.Grey = true; break;
        case 'B': case 'b': ch.Kind = ckB; break;
        case 'G': case 'g': ch.Kind = ckG; break;
        case 'R': case 'r': ch.Kind = ckR; break;
        case 'X': case 'x': ch.Kind = ckX; break;
        default: continue;
        }
        channels.push_back(ch);
        current = &channels.back();
    }
    // Letters were collected most significant first; reversing puts the lowest bits first, so
    // "A8R8G8B8" becomes B8, G8, R8, A8.
    std::reverse(channels.begin(), channels.end());
    return channels;
}

bool IsValidPixelFormatName(const QByteArray& name)
{
    int total = 0;
    for (const TPixelChannel& ch : ParsePixelFormatName(name))
        total += ch.Bits;
    // Unused bits count too: "B5G5R5X1" totals 16 and passes, "A8R8G8B8X8" totals 40 and fails.
    return total > 0 && total <= MaxPixelBits;
}

TCommonPixelFormat::TCommonPixelFormat(const QByteArray& name)
{
    FName = name;
    FChannels = ParsePixelFormatName(name);
    for (const TPixelChannel& ch : FChannels) {
        FTotalBits += ch.Bits;
        if (ch.Bits % 8 != 0)
            FSubByte = true;
        if (ch.Kind == ckA && !ch.Grey)
            FHasAlpha = true;
        if (ch.Grey)
            FHasGrey = true;
    }
    // Rounds up to whole bytes: 24 bits give 3, 16 give 2, 12 give 11 / 8 + 1 = 2.
    FBytesPerPixel = FTotalBits > 0 ? (FTotalBits - 1) / 8 + 1 : 0;
    // Premultiplied: a lower-case colour letter after the alpha letter.
    bool seenAlpha = false;
    // Either case of A is the alpha mark, so "a8r8g8b8" is premultiplied too; colour letters
    // before the mark never count.
    for (char c : name) {
        if (c == 'A' || c == 'a')
            seenAlpha = true;
        else if (seenAlpha && (c == 'r' || c == 'g' || c == 'b'))
            FPremultiplied = true;
    }
}

bool TPixelFormat::FindChannel(TChannelKind kind, bool grey, int& shift, int& bits) const
{
    int at = 0;
    // The shift is the sum of the bits below the match, so in "A8R8G8B8" R lies at 16; channels of
    // 0 bits are passed over as absent.
    for (const TPixelChannel& ch : FChannels) {
        if (ch.Kind == kind && (kind != ckA || ch.Grey == grey) && ch.Bits > 0) {
            shift = at;
            bits = ch.Bits;
            return true;
        }
        at += ch.Bits;
    }
    shift = 0;
    bits = 0;
    return false;
}

bool TPixelFormat::HasColour() const
{
    for (const TPixelChannel& ch : FChannels)
        if ((ch.Kind == ckR || ch.Kind == ckG || ch.Kind == ckB) && ch.Bits > 0)
            return true;
    return false;
}

// ---------------------------------------------------------------------------

TPixelConverter::TPixelConverter(TPixelFormat* source, TPixelFormat* target) : FSource(source), FTarget(target)
{
    KD_ASSERT(source && target, "Pixel Formats Not Assigned");
}

void TPixelConverter::Advance(uint8_t* target, int targetOffset, int count, const uint8_t* source, int sourceOffset,
                              int sourceBytes)
{
    if (count <= 0)
        return;
    // The target step is its format's pixel size, the source step the slot's fixed width.
    Convert(target + size_t(targetOffset) * FTarget->BytesPerPixel(), source + size_t(sourceOffset) * sourceBytes,
            count);
}

void TPixelConverter::Convert8(uint8_t* target, int targetOffset, int count, const uint8_t* source, int sourceOffset)
{
    Advance(target, targetOffset, count, source, sourceOffset, 1);
}

void TPixelConverter::Convert16(uint8_t* target, int targetOffset, int count, const uint8_t* source, int sourceOffset)
{
    Advance(target, targetOffset, count, source, sourceOffset, 2);
}

void TPixelConverter::Convert24(uint8_t* target, int targetOffset, int count, const uint8_t* source, int sourceOffset)
{
    Advance(target, targetOffset, count, source, sourceOffset, 3);
}

void TPixelConverter::Convert32(uint8_t* target, int targetOffset, int count, const uint8_t* source, int sourceOffset)
{
    Advance(target, targetOffset, count, source, sourceOffset, 4);
}

TConvertorLookup SetConvertorLookup(TConvertorLookup lookup)
{
    TConvertorLookup old = GLookup;
    GLookup = lookup;
    return old;
}

TPixelConverter* LookupConvertor(TPixelFormat* target, TPixelFormat* source)
{
    return GLookup && target && source ? GLookup(target, source) : nullptr;
}

// ---------------------------------------------------------------------------

THashList* PixelFormatRegistry()
{
    return GRegistry;
}

TPixelFormat* GetPixelFormat(const QByteArray& name)
{
    if (!GRegistry || !IsValidPixelFormatName(name))
        return nullptr;
    bool created = false;
    // A slot without a usable first entry gets a new format; otherwise the format already interned
    // is returned, the same pointer for every equal name.
    TKeyItem* item = GRegistry->GetOrAdd(QString::fromLatin1(name), created);
    if (item->Count() == 0 || !item->Get(0))
        item->Add(new TCommonPixelFormat(name));  // the registry's reference
    return static_cast<TPixelFormat*>(item->Get(0));
}

void kdPixelFormat_Initialize()
{
    // Only the first of nested calls builds the registry, which must exist before the standard
    // names are interned.
    if (GStartCount++ > 0)
        return;
    GRegistry = new THashList(RegistryBuckets);
    for (const char* name : StandardFormats)
        GetPixelFormat(name);
}

void kdPixelFormat_Finalize()
{
    // A finish without a matching start is ignored; the global is cleared before the list is
    // emptied, so lookups meanwhile return nil.
    if (GStartCount <= 0 || --GStartCount > 0)
        return;
    GLookup = nullptr;
    THashList* registry = GRegistry;
    GRegistry = nullptr;
    if (registry) {
        registry->Clear(true);
        registry->Release();
    }
}
