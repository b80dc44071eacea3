#pragma once
// Byte-to-character tables of the ANSI code page and the converters that read
// bytes through them.
//
// The table is filled from the library's own code-page conversion
// (AnsiToWide of wpStringUtils), one byte or byte pair at a time, so there is
// one code-page table in the library and this is a fast index over it. The
// ANSI code page here is always 1251, a single-byte page; the double-byte
// structure (lead bytes with their 256-entry trail tables) is kept for a
// configured double-byte page.

#include "SysObj2.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TStream;

// For each single byte its UTF-16 character (0 when the byte does not
// convert); for each lead byte of a double-byte code page the characters of
// its two-byte sequences (0 where a pair does not convert).
class TCodePage : public TRefObject {
public:
    KD_CLASS(TCodePage)

    unsigned CodePage() const { return FCodePage; }
    bool IsDoubleByte() const { return FDoubleByte; }
    bool IsLeadByte(uint8_t byte) const { return FTrailTables[byte] != nullptr; }
    char16_t CharOf(uint8_t byte) const { return FSingle[byte]; }
    char16_t CharOf(uint8_t lead, uint8_t trail) const
    {
        const auto& table = FTrailTables[lead];
        return table ? (*table)[trail] : 0;
    }

protected:
    // A byte range [first, last] of lead bytes (what GetCPInfo reports).
    using TByteRange = std::pair<uint8_t, uint8_t>;
    // Converts one byte sequence (1 or 2 bytes); an empty or longer result
    // means "does not convert" (stand-in for MultiByteToWideChar).
    using TConvertProc = std::function<QString(const QByteArray& bytes)>;

    TCodePage() = default;
    void Build(unsigned codePage, const std::vector<TByteRange>& leadBytes, const TConvertProc& convert);

private:
    unsigned FCodePage = 0;
    bool FDoubleByte = false;
    std::array<char16_t, 256> FSingle{};
    std::array<std::unique_ptr<std::array<char16_t, 256>>, 256> FTrailTables;
};

class TAnsiCodePage : public TCodePage {
public:
    KD_CLASS(TAnsiCodePage)

    // The process's ANSI code page (1251).
    TAnsiCodePage();
    // Any code page, described by its lead-byte ranges and its conversion
    // (tests build a double-byte page this way).
    TAnsiCodePage(unsigned codePage, const std::vector<TByteRange>& leadBytes, const TConvertProc& convert);

    using TCodePage::TByteRange;
    using TCodePage::TConvertProc;
};

// The number of the process's ANSI code page (GetACP): 1251.
unsigned AnsiCodePageNumber();

// The global table built at unit start-up (an assertion before it).
TAnsiCodePage& AnsiCodePage();

// ---------------------------------------------------------------------------
// Converters: a byte buffer with a read position.

class TCharConverter : public TRefObject {
public:
    KD_CLASS(TCharConverter)

    explicit TCharConverter(int32_t capacity);

    int32_t Capacity() const { return int32_t(FBuffer.size()); }
    // Bytes in the buffer that have not been converted yet.
    int32_t Unconverted() const { return FCount - FPosition; }
    // Bytes converted since the last refill (the read position).
    int32_t Position() const { return FPosition; }

    // Forgets every byte.
    void Reset();
    // Moves the unconverted bytes to the front and tops the buffer up from the
    // stream. Returns the bytes added (0 at the end of the stream); *dropped
    // receives how many converted bytes left the front.
    int32_t Refill(TStream& stream, int32_t* dropped = nullptr);
    // Copies bytes in (tests and callers that have their bytes already);
    // returns how many fitted.
    int32_t Append(const uint8_t* data, int32_t count);

    // Converts bytes from the read position into out[0..room). A sequence the
    // buffer does not hold whole stays for the next refill unless atEnd says
    // no more bytes will come. Returns the characters written.
    virtual int32_t Convert(char16_t* out, int32_t room, bool atEnd) = 0;

protected:
    std::vector<uint8_t> FBuffer;
    int32_t FCount = 0;
    int32_t FPosition = 0;
};

class TAnsiConverter : public TCharConverter {
public:
    KD_CLASS(TAnsiConverter)

    TAnsiConverter(int32_t capacity, RefPtr<TAnsiCodePage> codePage);

    // A lead byte of a double-byte page takes the next byte with it; a lead
    // byte that is the last byte of the buffer waits for the refill, or at the
    // end of the text converts on its own.
    int32_t Convert(char16_t* out, int32_t room, bool atEnd) override;

private:
    RefPtr<TAnsiCodePage> FCodePage;
};

void wpCharConvert_initialize(int argc, char** argv);
void wpCharConvert_finalize();
