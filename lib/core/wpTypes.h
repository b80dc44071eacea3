#pragma once
// Integer texts, memory comparison, method pointers and GUIDs.
// Indices are 0-based.

#include <QString>
#include <QStringView>

#include <cstdint>

// A GUID in the Windows memory layout: Data1..Data3 in machine byte order
// (little-endian here), Data4 as bytes.
struct TGuid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend bool operator==(const TGuid&, const TGuid&) = default;
};
static_assert(sizeof(TGuid) == 16, "TGuid must keep the 16-byte layout");

// An event handler: the object and the member routine it runs on.
struct TMethodPointer {
    const void* Object = nullptr;
    const void* Code = nullptr;

    friend bool operator==(const TMethodPointer&, const TMethodPointer&) = default;
};

// Upper-case hexadecimal digits, at least minDigits of them (a negative count
// counts as 0) and more when the value needs them; 0 with 0 digits gives "0".
// Negative values are written as their 64-bit two's complement.
QString Int64ToHexW(int64_t value, int minDigits);

// Decimal text.
QString IntToWideStr(int64_t value);

// The toolkit's integer reading: an optional sign, then decimal digits or
// "$"/"0x" hexadecimal, nothing else. Decimal must fit a signed 32-bit
// number; hexadecimal may be any 32-bit pattern, read as signed. False (value
// untouched) for anything else.
bool TryParseIntegerText(QStringView text, int32_t& value);

// A string of count units from buffer[index]; empty for a non-positive count.
QString CopyWideRange(const char16_t* buffer, qsizetype index, qsizetype count);

// True for a negative count; otherwise whether the first count bytes are equal.
bool CompareMem(const void* a, const void* b, qsizetype count);

// Whether two handlers name the same object and the same routine.
bool SameMethodPointer(const TMethodPointer& a, const TMethodPointer& b);

// A new random (version 4) GUID from the kernel's generator; when that is
// unavailable, 16 bytes from the process's pseudo-random generator.
void CreateGuid(TGuid& guid);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters, upper case.
QString GuidToWide(const TGuid& guid);
