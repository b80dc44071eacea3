/*
 * Converts between amount text and long double, adds amount texts exactly, and maps dd.mm.yyyy
 * dates to day serials. ValExtended reads text with '.' as the separator, an optional sign and an
 * optional exponent. DecimalDigitsOf turns a long double into correctly rounded decimal digits,
 * using 128-bit integers or the small TBigNumber class. FormatFixed, FormatGeneral and
 * ShortestAmountText lay out those digits with a chosen separator. ShortestAmountText and
 * ReadExactDecimal check their results by reading text back through ValExtended. AddAmountTexts
 * works on aligned digit strings, so its sums carry no binary rounding.
 */
#include "AmountText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using uint128 = unsigned __int128;

// Only ASCII 0..9 count, so digits from other scripts end the number.
bool IsDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// 10^0 .. 10^27, all exact in the 64-bit mantissa (5^27 < 2^63).
struct TPowersOfTen {
    long double Value[28];
    constexpr TPowersOfTen() : Value()
    {
        long double p = 1;
        for (int i = 0; i < 28; ++i) {
            Value[i] = p;
            p *= 10;
        }
    }
};
constexpr TPowersOfTen PowersOfTen;

// Plain decimal digits of a non-negative integer (no locale can reach this).
void AppendUnsigned(std::string& out, uint64_t v)
{
    // The digits are produced least significant first and then popped in reverse; 24 bytes is more
    // than the 20 digits of UINT64_MAX, and the do-while writes "0" for zero.
    char buffer[24];
    int n = 0;
    do {
        buffer[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        out.push_back(buffer[--n]);
}

void AppendUnsigned128(std::string& out, uint128 v)
{
    if (v <= UINT64_MAX)
        return AppendUnsigned(out, uint64_t(v));  // 128-bit division is slow
    // 48 bytes is more than the 39 digits of the largest 128-bit value.
    char buffer[48];
    int n = 0;
    do {
        buffer[n++] = char('0' + unsigned(v % 10));
        v /= 10;
    } while (v != 0);
    while (n > 0)
        out.push_back(buffer[--n]);
}

// ---------------------------------------------------------------------------
// A small unsigned big integer, 32-bit words, least significant first: just
// what the exact decimal expansion of an extended value needs.

class TBigNumber {
public:
    // Trim turns zero into an empty word vector, which is the only form IsZero recognises as zero.
    explicit TBigNumber(uint64_t v) : FWords{uint32_t(v), uint32_t(v >> 32)} { Trim(); }

    bool IsZero() const { return FWords.empty(); }

    void ShiftLeft(int bits)
    {
        if (IsZero() || bits <= 0)
            return;
        // Each word is shifted inside 64 bits so that the bits leaving its top land in the next
        // word; the result has one spare word for that spill. For example, 40 bits gives a
        // whole-word shift of 1 and a bit shift of 8.
        const int wordShift = bits / 32, bitShift = bits % 32;
        std::vector<uint32_t> r(FWords.size() + size_t(wordShift) + 1, 0);
        for (size_t i = 0; i < FWords.size(); ++i) {
            const uint64_t v = uint64_t(FWords[i]) << bitShift;
            r[i + size_t(wordShift)] |= uint32_t(v);
            r[i + size_t(wordShift) + 1] |= uint32_t(v >> 32);
        }
        FWords.swap(r);
        Trim();
    }

    void MultiplySmall(uint32_t k)
    {
        uint64_t carry = 0;
        for (uint32_t& w : FWords) {
            // This cannot overflow: (2^32-1)·k + carry stays below 2^64 because k and carry are
            // both below 2^32.
            const uint64_t v = uint64_t(w) * k + carry;
            w = uint32_t(v);
            carry = v >> 32;
        }
        if (carry)
            FWords.push_back(uint32_t(carry));
    }

    // Divides by k and returns the remainder.
    uint32_t DivideSmall(uint32_t k)
    {
        uint64_t rest = 0;
        // The division runs from the most significant word down; rest stays below k, so (rest <<
        // 32) | word fits in 64 bits and each quotient fits in 32 bits.
        for (size_t i = FWords.size(); i-- > 0;) {
            const uint64_t v = (rest << 32) | FWords[i];
            FWords[i] = uint32_t(v / k);
            rest = v % k;
        }
        Trim();
        return uint32_t(rest);
    }

    // The bits from `bit` upward (a small number here), which are then cleared.
    uint32_t TakeBitsFrom(int bit)
    {
        // In DecimalDigitsOf the remainder has just been multiplied by 10, so the bits at or above
        // `bit` hold the next decimal digit, 0..9. Two words are read because that digit can
        // straddle a word boundary. For example, bit 130 reads word 4 from its bit 2 upward. The
        // low bits of the word are then kept and every word above it is dropped.
        const size_t word = size_t(bit / 32);
        const int shift = bit % 32;
        if (word >= FWords.size())
            return 0;
        uint64_t high = FWords[word];
        if (word + 1 < FWords.size())
            high |= uint64_t(FWords[word + 1]) << 32;
        const uint32_t taken = uint32_t(high >> shift);
        FWords[word] &= shift == 0 ? 0u : (uint32_t(1) << shift) - 1;
        FWords.resize(word + 1);
        Trim();
        return taken;
    }

    std::string ToDecimal() const
    {
        if (IsZero())
            return "0";
        TBigNumber n = *this;
        // Repeated division by 10^9 yields base-10^9 chunks. For example, 1234567890123 gives the
        // chunks 567890123 and 1234, which are printed as "1234" followed by "567890123".
        std::vector<uint32_t> chunks;  // base 10^9, least significant first
        while (!n.IsZero())
            chunks.push_back(n.DivideSmall(1000000000u));
        std::string out;
        AppendUnsigned(out, chunks.back());
        for (size_t i = chunks.size() - 1; i-- > 0;) {
            char buffer[9];
            uint32_t c = chunks[i];
            // Every chunk after the first is written from the right into exactly 9 places, so 5
            // becomes "000000005" and no inner zeros are lost.
            for (int k = 8; k >= 0; --k) {
                buffer[k] = char('0' + c % 10);
                c /= 10;
            }
            out.append(buffer, 9);
        }
        return out;
    }

private:
    // Keeping no zero words at the top is the invariant that IsZero and ToDecimal depend on.
    void Trim()
    {
        while (!FWords.empty() && FWords.back() == 0)
            FWords.pop_back();
    }

    std::vector<uint32_t> FWords;
};

// Adds one unit in the last place of a digit string; true when it carried out
// of the first digit (the string is then all zeros).
bool IncrementDigits(std::string& digits)
{
    // For example, "1299" becomes "1300" and the function returns false, while "999" becomes "000"
    // and it returns true.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

bool AllZero(const std::string& digits)
{
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
}

// The first `significant` digits of the 18-digit text rounded half away from
// zero (a digit 5 or more in the next place rounds up); may raise Exponent.
std::string RoundedPrefix(TDecimalDigits& d, int significant)
{
    // A negative `significant` keeps nothing and never rounds. With 0, a first digit of 5 or more
    // makes IncrementDigits carry out of the empty string, so the result is "1" and the exponent
    // rises by one. For example, 0.6 shown with 0 decimals gives "1".
    std::string kept = d.Digits.substr(0, size_t(std::max(significant, 0)));
    if (significant < int(d.Digits.size()) && significant >= 0 && d.Digits[size_t(significant)] >= '5') {
        if (IncrementDigits(kept)) {
            kept.insert(kept.begin(), '1');
            ++d.Exponent;
        }
    }
    return kept;
}

} // namespace

// ---------------------------------------------------------------------------

int ValExtended(QStringView text, long double& value)
{
    // Every failure path returns before the final assignment, so a rejected text leaves value at
    // 0.
    value = 0;
    const qsizetype n = text.size();
    // Empty text returns 1, as if its first character had been rejected.
    if (n == 0)
        return 1;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        ++i;
    }

    // Leading zeros are skipped but trailing ones are kept. For example, "000.0500" gives the
    // digits "500" with decimalExp -4, which is 0.05.
    std::string digits;      // significant digits, leading zeros dropped
    int64_t decimalExp = 0;  // value = digits x 10^decimalExp
    bool anyDigit = false;
    for (; i < n && IsDigit(text[i]); ++i) {
        anyDigit = true;
        if (!digits.empty() || text[i] != u'0')
            digits.push_back(char(text[i].unicode()));
    }
    // Only '.' is taken as the separator; ReadBack and ReadExactDecimal replace ',' with '.'
    // before calling this function.
    if (i < n && text[i] == u'.') {
        for (++i; i < n && IsDigit(text[i]); ++i) {
            anyDigit = true;
            --decimalExp;
            if (!digits.empty() || text[i] != u'0')
                digits.push_back(char(text[i].unicode()));
        }
    }
    // Errors return the 1-based position of the first character not taken: "-" or "." alone fails
    // on a missing digit, and "12x" returns 3. The min keeps very long texts within int.
    if (!anyDigit)
        return int(std::min<qsizetype>(i + 1, INT32_MAX));

    int64_t exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        // "1e" and "1e+" are rejected at the place where the exponent's first digit is missing.
        if (i >= n || !IsDigit(text[i]))
            return int(std::min<qsizetype>(i + 1, INT32_MAX));
        for (; i < n && IsDigit(text[i]); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (text[i].unicode() - u'0'), 1000000000);
        if (expNegative)
            exponent = -exponent;
    }
    // Anything after the number, trailing blanks included, is an error.
    if (i < n)
        return int(std::min<qsizetype>(i + 1, INT32_MAX));

    // When every digit is zero, as in "-0.00", the result is a signed zero and not an error.
    if (digits.empty()) {
        value = negative ? -0.0L : 0.0L;
        return 0;
    }
    const int64_t exp10 = decimalExp + exponent;
    // value ~ 0.digits x 10^magnitude
    const int64_t magnitude = int64_t(digits.size()) + exp10;
    // These coarse bounds settle far-out values without converting them; values near the limits go
    // through from_chars, which reports out-of-range results itself.
    if (magnitude > 4933)
        return ValOutOfRange;
    if (magnitude < -4965) {
        value = negative ? -0.0L : 0.0L;
        return 0;
    }

    long double v;
    // Up to 19 digits always fit in uint64, and the powers up to 10^27 come from the exact table.
    // For example, "12.5" becomes 125 / 10.
    if (digits.size() <= 19 && exp10 >= -27 && exp10 <= 27) {
        // Both the integer and the power of ten are exact, so one rounding
        // of the machine's own multiply or divide gives the nearest value.
        uint64_t mantissa = 0;
        for (char c : digits)
            mantissa = mantissa * 10 + uint64_t(c - '0');
        v = static_cast<long double>(mantissa);
        v = exp10 >= 0 ? v * PowersOfTen.Value[exp10] : v / PowersOfTen.Value[-exp10];
    } else {
        // Long or far-out numbers: the standard's locale-independent reader.
        std::string s = std::move(digits);
        s.push_back('e');
        if (exp10 < 0)
            s.push_back('-');
        AppendUnsigned(s, uint64_t(exp10 < 0 ? -exp10 : exp10));
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::scientific);
        // An out-of-range result with a positive magnitude is an overflow and is reported;
        // otherwise it is an underflow and becomes zero, keeping its sign.
        if (r.ec == std::errc::result_out_of_range) {
            if (magnitude > 0)
                return ValOutOfRange;
            v = 0;
        } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
            return ValOutOfRange;  // cannot happen for the text built above
        }
    }
    if (!std::isfinite(v))
        return ValOutOfRange;
    value = negative ? -v : v;
    return 0;
}

TDecimalDigits DecimalDigitsOf(long double value, int significant)
{
    significant = std::clamp(significant, 1, 40);
    TDecimalDigits d;
    // signbit keeps the minus of -0, so Negative is set even when all digits are zero.
    d.Negative = std::signbit(value);
    if (value == 0) {
        // The result always has exactly `significant` digits, after the clamp to 1..40.
        d.Digits.assign(size_t(significant), '0');
        return d;
    }

    int e2 = 0;
    const long double fraction = std::frexp(std::fabs(value), &e2);  // [0.5, 1)
    // Scaling the [0.5, 1) fraction by 2^64 gives an integer m whose top bit is set. For example,
    // 1 gives m = 2^63 and e = -63.
    const uint64_t m = static_cast<uint64_t>(std::ldexp(fraction, 64));
    const int e = e2 - 64;  // |value| = m x 2^e exactly

    // Digits of the exact expansion from the first non-zero one on; we need
    // one more than kept, plus whether anything non-zero follows.
    std::string all;
    int exponent = 0;
    bool sticky = false;
    const size_t wanted = size_t(significant) + 1;

    // The digits are such that |value| ≈ 0.all × 10^exponent. For non-negative e the whole value
    // is an integer, so all its digits are exact; any surplus beyond `wanted` is rounded further
    // down. m << e fits in 128 bits only while e ≤ 63, so larger shifts use TBigNumber.
    if (e >= 0) {
        if (e <= 63) {
            AppendUnsigned128(all, uint128(m) << e);
        } else {
            TBigNumber n(m);
            n.ShiftLeft(e);
            all = n.ToDecimal();
        }
        exponent = int(all.size());
    } else {
        const int bits = -e;  // the fraction's denominator is 2^bits
        // With bits ≤ 120 the remainder stays below 2^120, so rest·10 still fits in 128 bits. Each
        // multiplication by 10 pushes the next digit above bit `bits`. For example, 0.375 has m =
        // 3·2^62 and bits = 65, and yields "375" with exponent 0. For 1, the integer part is "1"
        // with exponent 1.
        if (bits <= 120) {
            uint128 integer = bits < 64 ? uint128(m >> bits) : 0;
            uint128 rest = bits < 64 ? uint128(m & ((uint64_t(1) << bits) - 1)) : uint128(m);
            const uint128 mask = (uint128(1) << bits) - 1;
            if (integer != 0)
                AppendUnsigned128(all, integer);
            exponent = int(all.size());
            while (all.size() < wanted && rest != 0) {
                rest *= 10;
                const char digit = char('0' + unsigned(rest >> bits));
                rest &= mask;
                // Zeros just after the point are not stored; they lower the exponent, so the digit
                // string starts at the first non-zero digit.
                if (all.empty() && digit == '0')
                    --exponent;
                else
                    all.push_back(digit);
            }
            // sticky records that the expansion goes on beyond the collected digits; the
            // tie-breaking rule below needs this.
            sticky = rest != 0;
        } else {
            // Below 2^-56: the integer part is 0.
            TBigNumber rest(m);
            // TakeBitsFrom removes each digit and leaves the remaining fraction, so this loop does
            // in words what the 128-bit loop above does.
            while (all.size() < wanted && !rest.IsZero()) {
                rest.MultiplySmall(10);
                const char digit = char('0' + rest.TakeBitsFrom(bits));
                if (all.empty() && digit == '0')
                    --exponent;
                else
                    all.push_back(digit);
            }
            sticky = !rest.IsZero();
        }
    }

    if (all.size() > size_t(significant)) {
        for (size_t k = size_t(significant) + 1; k < all.size(); ++k)
            sticky = sticky || all[k] != '0';
        const char next = all[size_t(significant)];
        all.resize(size_t(significant));
        // Rounding is half to even. For example, with 2 digits, "125" with nothing after it stays
        // "12", "135" becomes "14", and "125" with sticky set becomes "13".
        const bool up = next > '5' || (next == '5' && (sticky || ((all.back() - '0') & 1) != 0));
        // On a full carry, "99" becomes "00", then "100", then "10" after the pop, and the
        // exponent rises; so 0.995 shown with 2 digits becomes 0.10 × 10^1.
        if (up && IncrementDigits(all)) {
            all.insert(all.begin(), '1');
            all.pop_back();
            ++exponent;
        }
    } else {
        // When the exact expansion ends early, the digits are padded with zeros up to
        // `significant`.
        all.resize(size_t(significant), '0');
    }
    d.Digits = std::move(all);
    d.Exponent = exponent;
    return d;
}

QString FormatFixed(long double value, int digits, QChar separator)
{
    // Non-finite values give an empty string; the decimals are clamped to 0..18, which keeps the
    // lookup below inside the 28-entry table.
    if (!std::isfinite(value))
        return QString();
    digits = std::clamp(digits, 0, 18);
    // Far below half a unit of the last decimal the text is zero; this also
    // spares the long expansion of tiny values.
    if (std::fabs(value) < 0.4L / PowersOfTen.Value[digits])
        value = std::signbit(value) ? -0.0L : 0.0L;
    TDecimalDigits d = DecimalDigitsOf(value, 18);

    // Keep the digits down to the last decimal: the result is K x 10^-digits.
    const int keep = d.Exponent + digits;
    std::string k;
    if (AllZero(d.Digits) || keep < 0)
        k.clear();
    else if (keep >= int(d.Digits.size()))
        k = d.Digits + std::string(size_t(keep) - d.Digits.size(), '0');
    else
        k = RoundedPrefix(d, keep);

    // Padding to digits+1 places leaves at least one integer digit. For example, "5" with 2
    // decimals becomes "005", which splits into "0" and "05".
    if (k.size() < size_t(digits) + 1)
        k.insert(k.begin(), size_t(digits) + 1 - k.size(), '0');
    std::string integer = k.substr(0, k.size() - size_t(digits));
    const std::string decimals = k.substr(k.size() - size_t(digits));
    const size_t firstNonZero = integer.find_first_not_of('0');
    // Leading zeros are removed, but the last integer digit is always kept.
    integer.erase(0, std::min(firstNonZero, integer.size() - 1));

    QString out;
    out.reserve(int(integer.size() + decimals.size()) + 2);
    // The minus is shown only when some digit is non-zero, so -0.001 with 2 decimals prints as
    // "0,00".
    if (d.Negative && !AllZero(k))
        out.append(u'-');
    out.append(QLatin1String(integer.data(), qsizetype(integer.size())));
    if (digits > 0) {
        out.append(separator);
        out.append(QLatin1String(decimals.data(), qsizetype(decimals.size())));
    }
    return out;
}

namespace {

// The text of value ~ 0.k x 10^e (k without trailing zeros): fixed notation
// while there are at most maxFixed integer digits and the value is at least
// 0.00001 in size, "d,dddE[-]x" otherwise.
QString LayOutDigits(bool negative, const std::string& k, int e, int maxFixed, QChar separator)
{
    QString out;
    if (negative)
        out.append(u'-');
    const QLatin1String digits(k.data(), qsizetype(k.size()));
    // For example, the digits "125" give "0,125" at e=0, "0,00125" at e=-2, "12,5" at e=2 and
    // "12500" at e=5. At e=16 with maxFixed 15 they give "1,25E15", because 0.k × 10^e equals
    // k[0].rest × 10^(e-1).
    if (e <= maxFixed && e >= -4) {
        if (e <= 0) {
            out.append(u'0');
            out.append(separator);
            out.append(QString(-e, u'0'));
            out.append(digits);
        } else if (int(k.size()) <= e) {
            out.append(digits);
            out.append(QString(e - int(k.size()), u'0'));
        } else {
            out.append(digits.left(e));
            out.append(separator);
            out.append(digits.mid(e));
        }
    } else {
        out.append(digits.left(1));
        if (k.size() > 1) {
            out.append(separator);
            out.append(digits.mid(1));
        }
        out.append(u'E');
        const int shown = e - 1;
        if (shown < 0)
            out.append(u'-');
        std::string exp;
        AppendUnsigned(exp, uint64_t(shown < 0 ? -shown : shown));
        out.append(QLatin1String(exp.data(), qsizetype(exp.size())));
    }
    return out;
}

void DropTrailingZeros(std::string& k)
{
    // At least one digit is always kept, so "000" becomes "0".
    while (k.size() > 1 && k.back() == '0')
        k.pop_back();
}

long double ReadBack(const QString& text)
{
    QString t = text;
    // ValExtended accepts only '.', and a text it rejects reads back as 0.
    t.replace(u',', u'.');
    long double v = 0;
    ValExtended(t, v);
    return v;
}

}  // namespace

QString FormatGeneral(long double value, QChar separator)
{
    if (!std::isfinite(value))
        return QString();
    // Both +0 and -0 give "0".
    if (value == 0)
        return QStringLiteral("0");
    TDecimalDigits d = DecimalDigitsOf(value, 18);
    // The 15 digits are rounded from the 18-digit expansion. A carry can make RoundedPrefix return
    // 16 characters, for example "999…" becoming "1000…"; its Exponent has then already risen, so
    // cutting back to 15 loses only a zero.
    std::string k = RoundedPrefix(d, 15);
    k.resize(std::min<size_t>(k.size(), 15));
    DropTrailingZeros(k);
    return LayOutDigits(d.Negative, k, d.Exponent, 15, separator);
}

QString ShortestAmountText(long double value, int maxDigits)
{
    const QString general = FormatGeneral(value);
    // The 15-digit text is returned when it reads back to exactly the same value, and the empty
    // text of a non-finite value is returned as it is.
    if (general.isEmpty() || ReadBack(general) == value)
        return general;
    maxDigits = std::clamp(maxDigits, 16, 40);
    QString text;
    // Precision grows one digit at a time from 16 digits; if no length up to maxDigits reads back
    // exactly, the maxDigits text is returned. maxFixed grows with n, so integers of up to n
    // digits stay in fixed notation.
    for (int n = 16; n <= maxDigits; ++n) {
        TDecimalDigits d = DecimalDigitsOf(value, n);
        DropTrailingZeros(d.Digits);
        text = LayOutDigits(d.Negative, d.Digits, d.Exponent, std::max(n, 15), u',');
        if (ReadBack(text) == value)
            break;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Exact sums of amount texts

namespace {

// value = (-1)^Negative x Digits x 10^Exponent; Digits has no leading zeros
// and is empty for 0.
struct TExactDecimal {
    bool Negative = false;
    std::string Digits;
    int64_t Exponent = 0;
};

// Reads a text the way the tables' number reader does (blanks around it, ","
// or "."); false when that reader would not take it.
bool ReadExactDecimal(QStringView text, TExactDecimal& out)
{
    qsizetype first = 0, last = text.size();
    // Blanks and control characters below code 33 are trimmed at both ends.
    while (first < last && text[first].unicode() < 33)
        ++first;
    while (last > first && text[last - 1].unicode() < 33)
        --last;
    QString t = text.mid(first, last - first).toString();
    t.replace(u',', u'.');
    long double check;
    // ValExtended first confirms that the text is a well-formed number within range, so the scan
    // below needs no error checks of its own.
    if (t.isEmpty() || ValExtended(t, check) != 0)
        return false;
    out = TExactDecimal();
    qsizetype i = 0;
    if (t[0] == u'+' || t[0] == u'-') {
        out.Negative = t[0] == u'-';
        ++i;
    }
    bool fraction = false;
    // Every digit after the point lowers the exponent, including dropped leading zeros. For
    // example, "0.05" gives "5" × 10^-2, "1.50" gives "150" × 10^-2, and "1.5e3" ends with "15" ×
    // 10^2.
    for (; i < t.size() && t[i] != u'e' && t[i] != u'E'; ++i) {
        if (t[i] == u'.') {
            fraction = true;
            continue;
        }
        if (!out.Digits.empty() || t[i] != u'0')
            out.Digits.push_back(char(t[i].unicode()));
        if (fraction)
            --out.Exponent;
    }
    if (i < t.size()) {
        long double e = 0;
        ValExtended(t.mid(i + 1), e);  // small: the whole text is within range
        out.Exponent += int64_t(e);
    }
    return true;
}

// |a| - |b| for digit strings of equal length with |a| >= |b|.
std::string SubtractDigits(const std::string& a, const std::string& b)
{
    std::string r(a.size(), '0');
    int borrow = 0;
    for (size_t i = a.size(); i-- > 0;) {
        // The result keeps the operands' length and may start with zeros, which the caller strips.
        int d = (a[i] - '0') - (b[i] - '0') - borrow;
        borrow = d < 0;
        r[i] = char('0' + (d + 10 * borrow));
    }
    return r;
}

std::string AddDigits(const std::string& a, const std::string& b)
{
    // The result is one digit longer, for the final carry; it starts with '0' when there is none.
    std::string r(a.size() + 1, '0');
    int carry = 0;
    for (size_t i = a.size(); i-- > 0;) {
        const int d = (a[i] - '0') + (b[i] - '0') + carry;
        carry = d / 10;
        r[i + 1] = char('0' + d % 10);
    }
    r[0] = char('0' + carry);
    return r;
}

}  // namespace

QString AddAmountTexts(QStringView a, QStringView b, int sign)
{
    TExactDecimal x, y;
    // A text that cannot be read counts as zero, so "abc" plus "5" gives "5".
    if (!ReadExactDecimal(a, x))
        x = TExactDecimal();
    if (!ReadExactDecimal(b, y))
        y = TExactDecimal();
    // A negative sign subtracts b by flipping its sign.
    if (sign < 0)
        y.Negative = !y.Negative;
    // A zero operand takes the other's exponent, so it does not widen the alignment.
    if (x.Digits.empty())
        x.Exponent = y.Exponent;
    if (y.Digits.empty())
        y.Exponent = x.Exponent;
    // Both on the smaller exponent, padded to one length.
    const int64_t exponent = std::min(x.Exponent, y.Exponent);
    const int64_t lenX = int64_t(x.Digits.size()) + (x.Exponent - exponent);
    const int64_t lenY = int64_t(y.Digits.size()) + (y.Exponent - exponent);
    const int64_t length = std::max(lenX, lenY);
    // Operands far apart in scale would need very long strings, so beyond MaxExactDigits the
    // result is an empty string.
    if (length > MaxExactDigits)
        return QString();
    auto widen = [&](const TExactDecimal& d, int64_t len) {
        std::string s(size_t(length - len), '0');
        s += d.Digits;
        s.append(size_t(d.Exponent - exponent), '0');
        return s;
    };
    const std::string dx = widen(x, lenX), dy = widen(y, lenY);
    TExactDecimal sum;
    sum.Exponent = exponent;
    std::string digits;
    if (x.Negative == y.Negative) {
        digits = AddDigits(dx, dy);
        sum.Negative = x.Negative;
    } else if (dx >= dy) {
        digits = SubtractDigits(dx, dy);
        sum.Negative = x.Negative;
    } else {
        digits = SubtractDigits(dy, dx);
        sum.Negative = y.Negative;
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    // Trailing zeros move into the exponent, which restores TExactDecimal's rule of no surrounding
    // zeros.
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++sum.Exponent;
    }
    // An exact cancellation always gives an unsigned "0".
    if (digits.empty())
        return QStringLiteral("0");
    const int64_t magnitude = int64_t(digits.size()) + sum.Exponent;  // value ~ 0.digits x 10^magnitude
    // A sum beyond the long double range gives an empty string.
    if (magnitude > 4932)
        return QString();
    // Up to 15 digits the sum uses the same layout as FormatGeneral, E notation included. Longer
    // sums are written in full in fixed notation. For example, "1234567890123456" with exponent -2
    // gives "12345678901234,56".
    if (digits.size() <= 15)
        return LayOutDigits(sum.Negative, digits, int(magnitude), 15, u',');
    // More than the general text holds: every digit, in fixed notation.
    QString out;
    if (sum.Negative)
        out.append(u'-');
    if (magnitude <= 0) {
        out.append(QStringLiteral("0,"));
        out.append(QString(int(-magnitude), u'0'));
        out.append(QLatin1String(digits.data(), qsizetype(digits.size())));
    } else if (sum.Exponent >= 0) {
        out.append(QLatin1String(digits.data(), qsizetype(digits.size())));
        out.append(QString(int(sum.Exponent), u'0'));
    } else {
        out.append(QLatin1String(digits.data(), qsizetype(magnitude)));
        out.append(u',');
        out.append(QLatin1String(digits.data() + magnitude, qsizetype(digits.size()) - qsizetype(magnitude)));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Dates

namespace {

// With this offset, serial 0 is 30.12.1899 and 15.03.2024 is 45366.
constexpr int64_t SerialOfUnixEpoch = 25569;  // 01.01.1970

// Days since 01.01.1970 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as months of the previous year, so a leap day falls at the end of
    // the counted year. 719468 is the day count from 01.03.0000 to 01.01.1970; for example,
    // 01.01.1970 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    // The era is found by floor division, so days before 01.03.0000 still land in the right
    // 400-year era.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // The year goes back up by one for January and February, undoing the March-based count.
    year = int(y + (month <= 2));
}

int DaysInMonth(int year, int month)
{
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : Days[month - 1];
}

// Reads 1..maxDigits digits at i.
bool ReadNumber(QStringView text, qsizetype& i, int minDigits, int maxDigits, int& value)
{
    value = 0;
    int count = 0;
    // Reading stops after maxDigits even if more digits follow, so in "123.01.2024" the caller
    // then finds a digit where it expects '.' and fails.
    while (i < text.size() && IsDigit(text[i]) && count < maxDigits) {
        value = value * 10 + (text[i].unicode() - u'0');
        ++i;
        ++count;
    }
    return count >= minDigits;
}

} // namespace

bool EncodeDateSerial(int year, int month, int day, double& serial)
{
    // Only real dates of years 1..9999 are accepted, so 29.02.2023 is rejected while 29.02.2024 is
    // accepted.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    serial = double(DaysFromCivil(year, unsigned(month), unsigned(day)) + SerialOfUnixEpoch);
    return true;
}

bool ParseDateText(QStringView text, double& serial)
{
    // Every rejected text leaves serial at 0.
    serial = 0;
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    const QStringView t = text.mid(first, last - first);
    qsizetype i = 0;
    int day, month, year;
    // Day and month take one or two digits and the year exactly four, with nothing after it;
    // "5.3.2024" is accepted, "15.03.24" is rejected.
    if (!ReadNumber(t, i, 1, 2, day) || i >= t.size() || t[i] != u'.')
        return false;
    ++i;
    if (!ReadNumber(t, i, 1, 2, month) || i >= t.size() || t[i] != u'.')
        return false;
    ++i;
    if (!ReadNumber(t, i, 4, 4, year) || i != t.size())
        return false;
    double s;
    if (!EncodeDateSerial(year, month, day, s))
        return false;
    serial = s;
    return true;
}

QString DateText(double serial)
{
    // Serials outside these bounds, and any that still map outside the years 1..9999, give an
    // empty string.
    if (!std::isfinite(serial) || serial < -693594.0 || serial >= 2958466.0)
        return QString();
    int year, month, day;
    // trunc drops the time of day toward zero, so 45366.75 is shown as 15.03.2024.
    CivilFromDays(int64_t(std::trunc(serial)) - SerialOfUnixEpoch, year, month, day);
    if (year < 1 || year > 9999)
        return QString();
    // Day and month always get two digits and the year four, which gives the dd.mm.yyyy form that
    // ParseDateText reads.
    char buffer[10] = {char('0' + day / 10), char('0' + day % 10), '.', char('0' + month / 10),
                       char('0' + month % 10), '.', char('0' + year / 1000), char('0' + year / 100 % 10),
                       char('0' + year / 10 % 10), char('0' + year % 10)};
    return QString::fromLatin1(buffer, 10);
}
