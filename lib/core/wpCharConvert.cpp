/*
 * Builds lookup tables of a code page by calling a conversion function once for each byte and each
 * lead-trail pair. It keeps one global ANSI table alive from wpCharConvert_initialize to
 * wpCharConvert_finalize. It also turns buffered bytes into UTF-16 through such a table.
 * TCharConverter holds a byte buffer with a count and a read position. Refill and Append move the
 * unconverted tail to the front and add bytes behind it, and Convert advances the position.
 * AnsiCodePage may only be called between start-up and shut-down.
 */
#include "wpCharConvert.h"

#include "kdStream.h"
#include "wpExceptions.h"
#include "wpStringUtils.h"

#include <algorithm>
#include <cstring>

namespace {

// Built by the unit's start-up, released by its shut-down.
TAnsiCodePage* GAnsiCodePage = nullptr;

} // namespace

// ---------------------------------------------------------------------------
// TCodePage

void TCodePage::Build(unsigned codePage, const std::vector<TByteRange>& leadBytes, const TConvertProc& convert)
{
    FCodePage = codePage;
    FDoubleByte = !leadBytes.empty();
    // The ranges are inclusive. The loop counter is an int, so a range that ends at 255 still
    // stops.
    std::array<bool, 256> lead{};
    for (const TByteRange& range : leadBytes)
        for (int b = range.first; b <= range.second; ++b)
            lead[size_t(b)] = true;

    // One unit, or 0: a byte that gives nothing, or more than one unit, is
    // not a character of the page.
    auto single = [&](const QByteArray& bytes) -> char16_t {
        const QString text = convert(bytes);
        // A byte that converts to a surrogate pair, which is two units, also gives 0.
        return text.size() == 1 ? text.at(0).unicode() : char16_t(0);
    };

    for (int b = 0; b < 256; ++b) {
        if (lead[size_t(b)]) {
            // A lead byte has no character of its own, so a lone lead byte converts to 0.
            FSingle[size_t(b)] = 0;
            // Trail tables exist only for lead bytes, so a single-byte page allocates none.
            // IsLeadByte reads the presence of the table.
            auto table = std::make_unique<std::array<char16_t, 256>>();
            for (int t = 0; t < 256; ++t) {
                const char pair[2] = {char(b), char(t)};
                (*table)[size_t(t)] = single(QByteArray(pair, 2));
            }
            FTrailTables[size_t(b)] = std::move(table);
        } else {
            FSingle[size_t(b)] = single(QByteArray(1, char(b)));
            // Any table left from an earlier Build is dropped, so the byte stops being a lead
            // byte.
            FTrailTables[size_t(b)].reset();
        }
    }
}

// ---------------------------------------------------------------------------
// TAnsiCodePage

unsigned AnsiCodePageNumber()
{
    return 1251;
}

TAnsiCodePage::TAnsiCodePage()
{
    // A single-byte page: no lead bytes.
    Build(AnsiCodePageNumber(), {}, [](const QByteArray& bytes) { return AnsiToWide(bytes, CP_ACP); });
}

TAnsiCodePage::TAnsiCodePage(unsigned codePage, const std::vector<TByteRange>& leadBytes,
                             const TConvertProc& convert)
{
    Build(codePage, leadBytes, convert);
}

TAnsiCodePage& AnsiCodePage()
{
    // The pointer is null before wpCharConvert_initialize and after wpCharConvert_finalize.
    KD_ASSERT(GAnsiCodePage, "The ANSI code page table is not built");
    return *GAnsiCodePage;
}

// ---------------------------------------------------------------------------
// TCharConverter

TCharConverter::TCharConverter(int32_t capacity) : FBuffer(size_t(std::max(capacity, 2)))
{
}

void TCharConverter::Reset()
{
    FCount = 0;
    FPosition = 0;
}

int32_t TCharConverter::Refill(TStream& stream, int32_t* dropped)
{
    const int32_t left = FCount - FPosition;
    // The bytes before the read position are the converted ones that the move below discards.
    if (dropped)
        *dropped = FPosition;
    if (FPosition > 0 && left > 0)
        std::memmove(FBuffer.data(), FBuffer.data() + FPosition, size_t(left));
    FCount = left;
    FPosition = 0;
    const int32_t room = Capacity() - FCount;
    if (room <= 0)
        return 0;
    const int32_t got = stream.Read(FBuffer.data(), Capacity() - 1, room, FCount);
    if (got > 0)
        FCount += std::min(got, room);
    // A negative read result is reported as 0 bytes added.
    return std::max(got, 0);
}

int32_t TCharConverter::Append(const uint8_t* data, int32_t count)
{
    // This is the same compaction as in Refill, so the free room is all at the back.
    if (FPosition > 0) {
        const int32_t left = FCount - FPosition;
        std::memmove(FBuffer.data(), FBuffer.data() + FPosition, size_t(left));
        FCount = left;
        FPosition = 0;
    }
    // A negative count adds nothing. With capacity 8 and 6 bytes held, a count of 5 copies 2 and
    // returns 2.
    const int32_t n = std::clamp(count, 0, Capacity() - FCount);
    if (n > 0)
        std::memcpy(FBuffer.data() + FCount, data, size_t(n));
    FCount += n;
    return n;
}

// ---------------------------------------------------------------------------
// TAnsiConverter

TAnsiConverter::TAnsiConverter(int32_t capacity, RefPtr<TAnsiCodePage> codePage)
    : TCharConverter(capacity), FCodePage(std::move(codePage))
{
    KD_ASSERT(FCodePage, "No code page for the converter");
}

int32_t TAnsiConverter::Convert(char16_t* out, int32_t room, bool atEnd)
{
    const TAnsiCodePage& page = *FCodePage;
    const uint8_t* data = FBuffer.data();
    int32_t pos = FPosition;
    int32_t n = 0;
    // On a single-byte page every byte is one character, so nothing is ever held back.
    if (!page.IsDoubleByte()) {
        const int32_t take = std::min(room, FCount - pos);
        for (; n < take; ++n)
            out[n] = page.CharOf(data[pos + n]);
        FPosition = pos + take;
        return take;
    }
    while (n < room && pos < FCount) {
        const uint8_t b = data[pos];
        if (page.IsLeadByte(b)) {
            // A pair is converted only when its trail byte is already in the buffer.
            if (pos + 1 < FCount) {
                out[n++] = page.CharOf(b, data[pos + 1]);
                pos += 2;
                continue;
            }
            // The lead byte stays at FPosition, and Refill then moves it to the front of the
            // buffer.
            if (!atEnd)
                break;  // the trail byte comes with the refill
        }
        out[n++] = page.CharOf(b);
        ++pos;
    }
    FPosition = pos;
    return n;
}

// ---------------------------------------------------------------------------

void wpCharConvert_initialize(int, char**)
{
    // A second call keeps the table that already exists.
    if (!GAnsiCodePage)
        GAnsiCodePage = new TAnsiCodePage();
}

void wpCharConvert_finalize()
{
    TAnsiCodePage* page = GAnsiCodePage;
    // The global is cleared before the release, so a later AnsiCodePage call fails the assertion
    // instead of reading a released table.
    GAnsiCodePage = nullptr;
    ReleaseRef(page);
}
