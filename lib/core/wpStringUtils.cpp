/*
 * Converts UTF-8 and two single-byte code pages to and from UTF-16, and provides code-point case
 * mapping and ordinal comparison. A single-byte page is a 128-entry table for bytes 0x80..0xFF
 * plus a reverse table, sorted at compile time for binary search; ASCII passes through unchanged
 * both ways. Case mapping uses ASCII tables plus two page tables that InitializeStringUtils builds
 * and FinalizeStringUtils frees, so those two calls must bracket any use. With GAnsiOnlyCase set,
 * ChangeCase maps through the ANSI code page instead of by full code points. A process-wide atomic
 * hook holds a name-comparison procedure that callers install and read.
 */
#include "wpStringUtils.h"

#include "kdCaseFolding.h"
#include "kdCaseFoldingRes.h"
#include "wpExceptions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>

namespace {

// ---------------------------------------------------------------------------
// Code pages: the upper halves (bytes 0x80..0xFF); the lower halves are ASCII.

// 1251 (Cyrillic). 0x98 has no character; it maps to U+0098 both ways, as the
// system's own table does, so every byte survives a round trip.
constexpr char16_t Cp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// 866 (Cyrillic DOS).
constexpr char16_t Cp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};

struct TReverseEntry {
    char16_t unit;
    uint8_t byte;
};
using TReverseTable = std::array<TReverseEntry, 128>;

// Character -> byte, sorted by character; built by the compiler.
constexpr TReverseTable MakeReverse(const char16_t* high)
{
    TReverseTable table{};
    for (int i = 0; i < 128; ++i)
        table[i] = {high[i], uint8_t(0x80 + i)};
    // Sorts the table by character so that ByteOf can binary-search it; the tables are constexpr,
    // so std::sort runs at compile time here.
    std::sort(table.begin(), table.end(),
              [](const TReverseEntry& a, const TReverseEntry& b) { return a.unit < b.unit; });
    return table;
}

constexpr TReverseTable Cp1251Reverse = MakeReverse(Cp1251High);
constexpr TReverseTable Cp866Reverse = MakeReverse(Cp866High);

struct TSingleByteCodePage {
    const char16_t* high;
    const TReverseTable* reverse;
};

// CP_ACP and CP_OEMCP resolve to the same tables as 1251 and 866. Any other code page gets null,
// which the converters turn into failure.
const TSingleByteCodePage* SingleByteCodePage(unsigned codePage)
{
    static constexpr TSingleByteCodePage Ansi{Cp1251High, &Cp1251Reverse};
    static constexpr TSingleByteCodePage Oem{Cp866High, &Cp866Reverse};
    switch (codePage) {
    case CP_ACP:
    case 1251:
        return &Ansi;
    case CP_OEMCP:
    case 866:
        return &Oem;
    default:
        return nullptr;
    }
}

// The byte of a character, or -1 when the code page lacks it.
int ByteOf(const TSingleByteCodePage& page, char16_t unit)
{
    // ASCII maps to itself without a lookup.
    if (unit < 0x80)
        return unit;
    const auto it = std::lower_bound(
        page.reverse->begin(), page.reverse->end(), unit,
        [](const TReverseEntry& e, char16_t u) { return e.unit < u; });
    // lower_bound finds the first entry not below unit; only an exact match yields a byte.
    return it != page.reverse->end() && it->unit == unit ? it->byte : -1;
}

inline char16_t CharOf(const TSingleByteCodePage& page, uint8_t byte)
{
    return byte < 0x80 ? char16_t(byte) : page.high[byte - 0x80];
}

inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendCodePoint(QString& out, uint32_t cp)
{
    if (cp > 0xFFFF) {
        // Example: U+1F600 gives 0xF600, which splits into 0x3D and 0x200, so the pair is D83D
        // DE00.
        out.append(QChar(char16_t(0xD800 + ((cp - 0x10000) >> 10))));
        out.append(QChar(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF))));
    } else {
        out.append(QChar(char16_t(cp)));
    }
}

// UTF-8 to UTF-16; each maximal invalid subpart becomes one U+FFFD.
QString DecodeUtf8(const uint8_t* s, qsizetype n)
{
    QString out;
    // Reserves n units because there are never more UTF-16 units than input bytes: each sequence
    // of one to four bytes gives one or two units.
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const uint8_t b = s[i++];
        if (b < 0x80) {
            out.append(QChar(char16_t(b)));
            continue;
        }
        int need;
        uint32_t cp;
        uint8_t lo = 0x80, hi = 0xBF;
        // C0 and C1 would only start overlong forms, and F5 and above lie past U+10FFFF. These
        // bytes, like stray continuation bytes, fall to the else branch and become one U+FFFD
        // each.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            // E0 and F0 narrow the second byte to rule out overlong forms, ED rules out encoded
            // surrogates, and F4 rules out code points above U+10FFFF.
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;  // no encoded surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            out.append(QChar(u'\uFFFD'));
            continue;
        }
        int got = 0;
        // A byte outside the allowed range is not consumed and is decoded afresh on the next pass,
        // so E2 82 41 gives U+FFFD then 'A'. Only the second byte has a narrowed range, so lo and
        // hi return to 80..BF after it.
        while (got < need && i < n && s[i] >= lo && s[i] <= hi) {
            cp = (cp << 6) | (s[i++] & 0x3F);
            ++got;
            lo = 0x80;
            hi = 0xBF;
        }
        AppendCodePoint(out, got == need ? cp : 0xFFFD);
    }
    return out;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
QByteArray EncodeUtf8(const char16_t* s, qsizetype n)
{
    QByteArray out;
    // Three bytes per unit covers the worst case, since a surrogate pair is two units for four
    // bytes.
    out.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        // A valid pair becomes one code point written as four bytes; an unpaired surrogate is
        // written as U+FFFD in three bytes.
        if (IsHighSurrogate(s[i]) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The conversion routines behind the public ones (the system's
// MultiByteToWideChar and WideCharToMultiByte). False for an unknown code page.
bool BytesToWide(const uint8_t* s, qsizetype n, unsigned codePage, QString& out)
{
    if (codePage == CP_UTF8) {
        out = DecodeUtf8(s, n);
        return true;
    }
    const TSingleByteCodePage* page = SingleByteCodePage(codePage);
    if (!page)
        return false;
    // Single-byte pages map one byte to one unit, so the output is sized once and filled in place.
    out.resize(n);
    QChar* d = out.data();
    for (qsizetype i = 0; i < n; ++i)
        d[i] = QChar(CharOf(*page, s[i]));
    return true;
}

bool WideToBytes(const char16_t* s, qsizetype n, unsigned codePage, QByteArray& out)
{
    if (codePage == CP_UTF8) {
        out = EncodeUtf8(s, n);
        return true;
    }
    const TSingleByteCodePage* page = SingleByteCodePage(codePage);
    if (!page)
        return false;
    out.clear();
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // One '?' for a whole pair: it is one character.
        if (IsHighSurrogate(s[i]) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
            out.append('?');
            ++i;
            continue;
        }
        const int b = ByteOf(*page, s[i]);
        // A character the code page lacks becomes '?'.
        out.append(b < 0 ? '?' : char(b));
    }
    return true;
}

void ClampRange(qsizetype size, qsizetype& start, qsizetype& count)
{
    // Example: size 10, start 12 and count 5 give start 10 and count 0; a negative start becomes
    // 0.
    start = std::clamp<qsizetype>(start, 0, size);
    count = std::clamp<qsizetype>(count, 0, size - start);
}

// ---------------------------------------------------------------------------
// Case tables

uint8_t GUpper128[128];
// ASCII case tables filled by InitializeStringUtils. As globals they hold zeros until then.
uint8_t GLower128[128];
bool GAnsiOnlyCase = false;
// Each holds one reference taken over from a RefPtr by detach and given back in
// FinalizeStringUtils. While null, code points from 128 up keep their case.
TCharPageTable* GUpperPages = nullptr;
TCharPageTable* GLowerPages = nullptr;

uint32_t MapCase(uint32_t cp, int mode)
{
    // Any mode other than ccUpper lowers the case.
    return mode == ccUpper ? UpperCodePoint(cp) : LowerCodePoint(cp);
}

// The system's wide case mapping: code point by code point, pairs joined.
void AppendChangedWide(QString& out, const char16_t* s, qsizetype n, int mode)
{
    for (qsizetype i = 0; i < n; ++i) {
        // A lone surrogate is mapped as a code point of its own.
        uint32_t cp = s[i];
        if (IsHighSurrogate(s[i]) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
            ++i;
        }
        AppendCodePoint(out, MapCase(cp, mode));
    }
}

// The same through the ANSI code page: what the code page cannot hold is
// already '?', and a letter whose other case it lacks stays as it is.
void AppendChangedAnsi(QString& out, const char16_t* s, qsizetype n, int mode)
{
    // Never null here, because CP_ACP always resolves to the 1251 tables.
    const TSingleByteCodePage& page = *SingleByteCodePage(CP_ACP);
    QByteArray bytes;
    WideToBytes(s, n, CP_ACP, bytes);
    for (char& c : bytes) {
        // Each byte goes to its character, the character to its other case, and back to a byte
        // only if the code page holds the result; otherwise the byte stays as it is. A surrogate
        // pair has already become a single '?', so the output can be shorter than the input.
        const int b = ByteOf(page, char16_t(MapCase(CharOf(page, uint8_t(c)), mode)));
        if (b >= 0)
            c = char(b);
    }
    QString wide;
    BytesToWide(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(), CP_ACP, wide);
    out.append(wide);
}

} // namespace

// ---------------------------------------------------------------------------
// Start-up

void InitializeStringUtils()
{
    for (int c = 0; c < 128; ++c) {
        // Only A..Z and a..z change; every other ASCII code maps to itself.
        GUpper128[c] = uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c);
        GLower128[c] = uint8_t(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    // The version code of this platform never names one of the 8-bit systems.
    GAnsiOnlyCase = false;
    // The page tables are built only once, so a second call leaves the existing ones in place.
    if (!GUpperPages) {
        RefPtr<TCharPageTable> upper = MakeRef<TCharPageTable>();
        upper->AddRuns(kdCaseFoldingRes::GUpperRuns, kdCaseFoldingRes::GUpperRunsCount);
        RefPtr<TCharPageTable> lower = MakeRef<TCharPageTable>();
        lower->AddRuns(kdCaseFoldingRes::GLowerRuns, kdCaseFoldingRes::GLowerRunsCount);
        // detach hands the reference held by the RefPtr over to the raw global, so the tables
        // outlive this function.
        GUpperPages = upper.detach();
        GLowerPages = lower.detach();
    }
}

void FinalizeStringUtils()
{
    ReleaseRef(GUpperPages);
    ReleaseRef(GLowerPages);
    // With null pointers, UpperCodePoint and LowerCodePoint leave code points from 128 up
    // unchanged, and a later InitializeStringUtils can build the tables again.
    GUpperPages = nullptr;
    GLowerPages = nullptr;
}

bool AnsiOnlyCase()
{
    return GAnsiOnlyCase;
}

void SetAnsiOnlyCase(bool value)
{
    GAnsiOnlyCase = value;
}

// ---------------------------------------------------------------------------
// Code pages

QString AnsiToWide(const QByteArray& buffer, qsizetype first, qsizetype last,
                   unsigned codePage, qsizetype maxBytes)
{
    // Never read outside the buffer, whatever the caller's bounds say.
    first = std::max<qsizetype>(first, 0);
    // Example: a 5-byte buffer with first 2, last 10 and maxBytes 2 gives last 4 and count min(3,
    // 2) = 2.
    last = std::min<qsizetype>(last, buffer.size() - 1);
    if (last < first || maxBytes <= 0)
        return QString();
    const qsizetype count = std::min(last - first + 1, maxBytes);
    QString out;
    // An unknown code page yields an empty string, as an empty range does.
    if (!BytesToWide(reinterpret_cast<const uint8_t*>(buffer.constData()) + first, count,
                     codePage, out))
        return QString();
    return out;
}

QString AnsiToWide(const QByteArray& bytes, unsigned codePage)
{
    // An empty buffer gives last = -1, which is below first, so the result is an empty string.
    return AnsiToWide(bytes, 0, bytes.size() - 1, codePage, bytes.size());
}

QByteArray WideToAnsiBytes(const QString& text, qsizetype count, unsigned codePage)
{
    return WideRangeToAnsiBytes(text, 0, count, codePage);
}

QByteArray WideRangeToAnsiBytes(const QString& text, qsizetype start, qsizetype count,
                                unsigned codePage)
{
    // Clamps the range to the text. An empty range or an unknown code page yields an empty array.
    ClampRange(text.size(), start, count);
    QByteArray out;
    if (count == 0
        || !WideToBytes(reinterpret_cast<const char16_t*>(text.utf16()) + start, count,
                        codePage, out))
        return QByteArray();
    return out;
}

// ---------------------------------------------------------------------------
// Case

uint32_t UpperCodePoint(uint32_t cp)
{
    if (cp < 128)
        return GUpper128[cp];
    // Uses the page table when present and otherwise leaves the code point unchanged.
    return GUpperPages ? GUpperPages->Map(cp) : cp;
}

uint32_t LowerCodePoint(uint32_t cp)
{
    if (cp < 128)
        return GLower128[cp];
    return GLowerPages ? GLowerPages->Map(cp) : cp;
}

QString ChangeCase(const QString& text, qsizetype start, qsizetype count, int mode)
{
    KD_ASSERT(mode == ccUpper || mode == ccLower, "ChangeCase: unknown mode");
    ClampRange(text.size(), start, count);
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16()) + start;
    const uint8_t* table = mode == ccUpper ? GUpper128 : GLower128;
    QString out;
    out.reserve(count);
    qsizetype i = 0;
    // Leading ASCII takes the table fast path. From the first unit of 128 or more, the whole rest
    // goes through the selected routine, later ASCII included.
    for (; i < count && s[i] < 128; ++i)
        out.append(QChar(char16_t(table[s[i]])));
    if (i < count) {
        // In ANSI-only mode, characters outside the ANSI code page come out as '?'.
        if (GAnsiOnlyCase)
            AppendChangedAnsi(out, s + i, count - i, mode);
        else
            AppendChangedWide(out, s + i, count - i, mode);
    }
    return out;
}

QString WideLowerCase(const QString& text)
{
    return ChangeCase(text, 0, text.size(), ccLower);
}

QString WideLowerCaseRange(const QString& text, qsizetype start, qsizetype count)
{
    return ChangeCase(text, start, count, ccLower);
}

namespace {
std::atomic<TNameCompareProc> GNameCompare{nullptr};
} // namespace

TNameCompareProc SetNameCompareHook(TNameCompareProc hook)
{
    // Installs the new procedure and returns the one it replaced in one atomic step, so a caller
    // can put the old one back later.
    return GNameCompare.exchange(hook);
}

TNameCompareProc NameCompareHook()
{
    return GNameCompare.load(std::memory_order_relaxed);
}

int CompareWideText(const QString& a, const QString& b, bool ignoreCase)
{
    if (ignoreCase)
        return CompareFolded(a, b);
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.utf16());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.utf16());
    // Compares by UTF-16 code unit and returns the difference of the first unequal pair, whose
    // sign gives the order. For example, "B" against "a" returns 0x42 - 0x61 = -31.
    for (qsizetype i = 0; i < n; ++i)
        if (pa[i] != pb[i])
            return int(pa[i]) - int(pb[i]);
    // When one string is a prefix of the other, the shorter sorts first. The length difference is
    // clamped to fit in an int.
    return int(std::clamp<qsizetype>(a.size() - b.size(), INT_MIN, INT_MAX));
}
