/*
 * Encodes text as UTF-8 into a fixed buffer and hands it to a stream. WriteText, WriteSpaces and
 * EndLine all add bytes through PutBytes, and PutBytes calls Flush whenever the next piece would
 * overflow the buffer. The constructor may put the byte-order mark first, so nothing reaches the
 * buffer before it. The policy, fixed at construction, decides how surrogate pairs are coded and
 * whether a short write raises.
 */
#include "kdIniInterfaces.h"

#include "kdUTF8.h"

#include <algorithm>
#include <cstring>

namespace {

const char Spaces[TTextSaver::MaxSpaceRun + 1] =
    "                                                                                                ";
static_assert(sizeof Spaces == TTextSaver::MaxSpaceRun + 1);

} // namespace

TTextSaver::TTextSaver(RefPtr<TStream> stream, TTextSaverPolicy policy)
    : FStream(std::move(stream)), FPolicy(policy)
{
    KD_ASSERT(FStream, "No stream for the text saver");
    // Checking the position keeps a mark out of the middle of a stream that already holds data,
    // unless the policy asks for one anyway.
    if (FPolicy.AlwaysWriteMark || FStream->GetPosition() == 0)
        PutBytes("\xEF\xBB\xBF", 3);
}

void TTextSaver::PutBytes(const char* bytes, int32_t count)
{
    if (FPosition + count > BufferSize)
        Flush();
    std::memcpy(FBuffer + FPosition, bytes, size_t(count));
    FPosition += count;
}

void TTextSaver::WriteText(QStringView text)
{
    if (FPolicy.FourByteSurrogatePairs) {
        WriteFourByte(text);
        return;
    }
    int32_t start = 0;
    const int32_t size = int32_t(text.size());
    while (start < size) {
        // WideToUtf8Bounded advances FPosition and returns how many units it took. Fewer than
        // remain means the buffer is full, so it is flushed and coding goes on from there.
        start += WideToUtf8Bounded(text, start, FBuffer, FPosition, BufferSize);
        if (start < size)
            Flush();
    }
}

void TTextSaver::WriteFourByte(QStringView text)
{
    const int32_t size = int32_t(text.size());
    for (int32_t i = 0; i < size; ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < size && text[i + 1].unicode() >= 0xDC00 &&
            text[i + 1].unicode() <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written
            // as F0 9F 98 80.
            const uint32_t cp = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (text[i + 1].unicode() - 0xDC00);
            const char bytes[4] = {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)),
                                   char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
            PutBytes(bytes, 4);
            ++i;
            continue;
        }
        char bytes[3];
        int32_t n = 0;
        WideToUtf8Bounded(text.mid(i, 1), 0, bytes, n, sizeof bytes);
        PutBytes(bytes, n);
    }
}

void TTextSaver::WriteSpaces(int32_t count)
{
    KD_ASSERT_AT(count >= 0, "Assertion failure", "kdIniInterfaces", 159);
    while (count > 0) {
        // For example, 200 spaces go out as runs of 96, 96 and 8.
        const int32_t run = std::min(count, MaxSpaceRun);
        PutBytes(Spaces, run);
        count -= run;
    }
}

void TTextSaver::EndLine()
{
    PutBytes("\r\n", 2);
}

void TTextSaver::Flush()
{
    KD_ASSERT_AT(FPosition >= 0 && FPosition <= BufferSize, "Assertion failure", "kdIniInterfaces", 140);
    if (FPosition == 0)
        return;
    const int32_t count = FPosition;
    // FPosition is reset before the write, so the same bytes are not sent again after the write or
    // the short-write error throws.
    FPosition = 0;
    const int32_t written = FStream->Write(FBuffer, BufferSize - 1, count, 0);
    FWritten += std::max(written, 0);
    if (written != count && FPolicy.RaiseOnShortWrite)
        throw EStreamWriteError();
}

void TTextSaver::Dispose()
{
    FStream = nullptr;
    TRefObject::Dispose();
}
