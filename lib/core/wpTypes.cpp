/*
 * Provides number-to-text and text-to-number helpers, a byte compare, and GUID creation and
 * formatting. AppendHex is the one hex writer, used by both Int64ToHexW and GuidToWide. CreateGuid
 * draws its bytes from the kernel through SystemRandomBytes. If that fails it uses
 * PseudoRandomByte, a Mersenne Twister shared by the process, seeded on first use and guarded by a
 * mutex.
 */
#include "wpTypes.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

namespace {

const char16_t HexDigits[] = u"0123456789ABCDEF";

void AppendHex(QString& out, uint64_t value, int digits)
{
    // Writes exactly `digits` nibbles, most significant first, so value 0x2A with 4 digits gives
    // "002A".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.append(QChar(HexDigits[(value >> shift) & 0xF]));
}

bool ReadAll(int fd, uint8_t* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // A short read continues from where it stopped and EINTR retries. End of file (0) or any
        // other error fails the whole read.
        const ssize_t n = read(fd, buffer + done, size - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

// The kernel's generator: getrandom, else /dev/urandom.
bool SystemRandomBytes(uint8_t* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = getrandom(buffer + done, size - done, 0);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Any other result leaves getrandom. The /dev/urandom fallback then refills the whole
        // buffer from its start, not only the part still missing.
        break;
    }
    if (done == size)
        return true;
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ReadAll(fd, buffer, size);
    close(fd);
    return ok;
}

uint8_t PseudoRandomByte()
{
    static std::mutex lock;
    // These statics are shared by all threads, so every use happens under the lock, and seeding
    // happens once, on the first call.
    static std::mt19937 generator;
    static bool seeded = false;
    std::lock_guard<std::mutex> guard(lock);
    if (!seeded) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto thread = std::hash<std::thread::id>()(std::this_thread::get_id());
        // The seed mixes both 32-bit halves of the steady clock count, the hash of the calling
        // thread's id, and the process id.
        std::seed_seq seed{uint32_t(now), uint32_t(uint64_t(now) >> 32), uint32_t(thread),
                           uint32_t(getpid())};
        generator.seed(seed);
        seeded = true;
    }
    return uint8_t(std::uniform_int_distribution<int>(0, 255)(generator));
}

} // namespace

QString Int64ToHexW(int64_t value, int minDigits)
{
    const uint64_t v = uint64_t(value);
    int digits = 1;
    // Counts the significant nibbles: 0x1F0 needs 3 digits, zero still gets 1, and a negative
    // value, read as its unsigned pattern, needs all 16.
    while (digits < 16 && (v >> (digits * 4)) != 0)
        ++digits;
    QString out;
    if (minDigits > digits) {
        out.reserve(minDigits);
        // Pads on the left only. A minDigits at or below the needed count adds nothing, so -5
        // behaves like 0.
        out.fill(QChar(u'0'), minDigits - digits);
    }
    AppendHex(out, v, digits);
    return out;
}

QString IntToWideStr(int64_t value)
{
    // The 21 units hold the 19 digits of the largest magnitude plus the sign. Digits are written
    // from the end backwards, so no reversal is needed.
    char16_t buffer[21];
    int pos = 21;
    // Work in unsigned so the most negative value has a magnitude.
    uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    do {
        buffer[--pos] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        buffer[--pos] = u'-';
    return QString(reinterpret_cast<const QChar*>(buffer + pos), 21 - pos);
}

QString CopyWideRange(const char16_t* buffer, qsizetype index, qsizetype count)
{
    if (count <= 0 || !buffer)
        return QString();
    // index is not checked against the buffer's length, so the caller must keep index + count
    // inside it.
    return QString(reinterpret_cast<const QChar*>(buffer + index), count);
}

bool CompareMem(const void* a, const void* b, qsizetype count)
{
    // A negative count compares nothing and counts as equal, as does 0, so neither pointer is read
    // in those cases.
    if (count < 0)
        return true;
    return count == 0 || std::memcmp(a, b, size_t(count)) == 0;
}

bool SameMethodPointer(const TMethodPointer& a, const TMethodPointer& b)
{
    return a == b;
}

void CreateGuid(TGuid& guid)
{
    uint8_t bytes[16];
    if (SystemRandomBytes(bytes, sizeof bytes)) {
        // Version 4, RFC 4122 variant: what the system's GUID generator gives.
        bytes[7] = uint8_t((bytes[7] & 0x0F) | 0x40);
        bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    } else {
        for (uint8_t& b : bytes)
            b = PseudoRandomByte();
    }
    // The 16 bytes go straight into the struct, so Data1 to Data3 take them in machine byte order.
    std::memcpy(&guid, bytes, sizeof guid);
}

QString GuidToWide(const TGuid& guid)
{
    QString out;
    out.reserve(38);
    out.append(u'{');
    AppendHex(out, guid.Data1, 8);
    out.append(u'-');
    AppendHex(out, guid.Data2, 4);
    out.append(u'-');
    AppendHex(out, guid.Data3, 4);
    out.append(u'-');
    // Data4 is written as bytes: two of them, a dash, then the remaining six.
    AppendHex(out, guid.Data4[0], 2);
    AppendHex(out, guid.Data4[1], 2);
    out.append(u'-');
    for (int i = 2; i < 8; ++i)
        AppendHex(out, guid.Data4[i], 2);
    out.append(u'}');
    return out;
}

bool TryParseIntegerText(QStringView text, int32_t& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    // The sign must come before any hex prefix: "-$10" parses, but "$-10" fails at the '-'.
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, or a sign or prefix with no digits after it, is rejected.
    if (i >= n)
        return false;
    // Decimal: the magnitude of an int32 (one more when negative); hexadecimal:
    // any 32-bit pattern, read as a signed number.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        magnitude = magnitude * uint64_t(base) + uint64_t(digit);
        // The limit is checked after every digit, so the magnitude stays below 16 times 0xFFFFFFFF
        // plus 15 and never overflows 64 bits.
        if (magnitude > limit)
            return false;
    }
    uint32_t bits = uint32_t(magnitude);
    if (negative)
        bits = 0u - bits;
    value = int32_t(bits);
    return true;
}
