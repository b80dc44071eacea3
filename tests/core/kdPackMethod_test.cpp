// The pack and unpack methods: registries, the stored and deflate streams,
// with Python's zlib as the outside reference.
#include "kdPackMethod.h"
#include "kdUnpackMethod.h"
#include "wpDeflate.h"
#include "wpInflate.h"

#include "ZipTestUtils.h"

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

// Feeds data to the named pack method in pieces of piece bytes and expects each write to take the
// whole piece; with 10 bytes and piece 4 it writes 4, 4 and then 2. After Finish the packed size
// must equal the bytes in the target, and the position must equal the bytes fed in.
QByteArray Pack(const char* method, const QByteArray& data, int level, int32_t piece = 65536)
{
    RefPtr<TMemoryStream> target = MakeRef<TMemoryStream>();
    RefPtr<TPackStream> pack = FindPackMethod(QString::fromLatin1(method))(target, level);
    for (qsizetype at = 0; at < data.size(); at += piece)
        EXPECT_EQ(pack->WriteBuffer(data.constData() + at, int32_t(std::min<qsizetype>(piece, data.size() - at))),
                  std::min<qsizetype>(piece, data.size() - at));
    // The target is read only after Finish, because output can be held back until then (see the
    // full-disk test below).
    pack->Finish();
    EXPECT_EQ(pack->PackedSize(), target->GetSize());
    EXPECT_EQ(pack->GetPosition(), data.size());
    return target->Bytes();
}

// Reads pieces until a read returns nothing or less, so an unpack stream is drained to its end and
// any error it raises while decoding reaches the caller.
QByteArray ReadAll(TStream& s, int32_t piece = 100000)
{
    QByteArray out;
    QByteArray buffer(piece, Qt::Uninitialized);
    for (;;) {
        const int32_t n = s.Read(buffer.data(), piece - 1, piece, 0);
        if (n <= 0)
            break;
        out.append(buffer.constData(), n);
    }
    return out;
}

// With packedSize left negative, the stream may consume all of packed; a smaller value limits how
// much of the source belongs to this item.
RefPtr<TUnpackStream> Unpack(const char* method, const QByteArray& packed, int64_t size, int64_t packedSize = -1)
{
    return FindUnpackMethod(QString::fromLatin1(method))(MemoryOf(packed), packedSize < 0 ? packed.size() : packedSize,
                                                          size);
}

// wbits of -15 asks zlib for a raw deflate stream with no header or checksum, the same form the
// test decompresses from ours.
QByteArray PythonDeflate(const QByteArray& data, int level)
{
    const TRun py = Python("import sys,zlib\nc=zlib.compressobj(int(sys.argv[1]),zlib.DEFLATED,-15)\n"
                           "sys.stdout.buffer.write(c.compress(sys.stdin.buffer.read())+c.flush())",
                           {QString::number(level)}, data);
    EXPECT_TRUE(py.Ok()) << py.Err.constData();
    return py.Out;
}

// A target that takes only so many bytes (a full disk).
class TFullStream : public TMemoryStream {
public:
    KD_CLASS(TFullStream)
    explicit TFullStream(int64_t room) : FRoom(room) {}
    int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override
    {
        // Clamps each write to the space left: with room 1000, 900 bytes held and 500 offered,
        // only 100 are written; once full, writes return 0.
        const int32_t n = int32_t(std::min<int64_t>(count, FRoom - GetSize()));
        return n <= 0 ? 0 : TMemoryStream::Write(buffer, lastIndex, n, offset);
    }

private:
    int64_t FRoom;
};

} // namespace

TEST(PackMethods, RegistriesByNameIgnoringCase)
{
    EXPECT_EQ(FindPackMethod("store"), &TStoreStream::Make);
    EXPECT_EQ(FindPackMethod("DEFLATE"), &TDeflateStream::Make);
    EXPECT_EQ(FindUnpackMethod("Restore"), &TRestoreStream::Make);
    EXPECT_EQ(FindUnpackMethod("inflate"), &TInflateStream::Make);
    EXPECT_EQ(FindPackMethod("Deflate64"), nullptr);
    EXPECT_EQ(FindUnpackMethod("BZip2Unpack"), nullptr);

    // Pack levels -1 to 6 map to zlib levels through this table, read at index level + 1: -1 and 0
    // give 0, and 5 and 6 both give 9.
    const int expected[] = {0, 0, 1, 3, 5, 7, 9, 9};
    for (int level = -1; level <= 6; ++level)
        EXPECT_EQ(ZlibLevelOfPackLevel(level), expected[level + 1]) << level;
}

TEST(PackMethods, DirectionErrorsKeepTheirTexts)
{
    RefPtr<TPackStream> pack = TStoreStream::Make(MakeRef<TMemoryStream>(), 0);
    char byte = 0;
    // Each call must throw EPackError with exactly this text; a call that returns is a failure.
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { pack->Read(&byte, 0, 1, 0); }, [&] { pack->SetPosition(5); }, [&] { pack->SetSize(0); }}) {
        try {
            call();
            ADD_FAILURE();
        } catch (const EPackError& e) {
            EXPECT_STREQ(e.what(), "Invalid Operation");
        }
    }
    // The mixed-case name also checks the case-insensitive lookup.
    RefPtr<TUnpackStream> unpack = Unpack("ReStore", "abc", 3);
    for (auto call : std::initializer_list<std::function<void()>>{[&] { unpack->Write(&byte, 0, 1, 0); },
                                                                   [&] { unpack->SetSize(1); }}) {
        try {
            call();
            ADD_FAILURE();
        } catch (const EUnpackError& e) {
            EXPECT_STREQ(e.what(), "Cannot write to read-only stream");
        }
    }
}

TEST(PackMethods, DeflateAndInflateAgreeWithZlibOfPython)
{
    const QByteArray inputs[] = {QByteArray(), QByteArray("x"), TableBytes(3 * 1024 * 1024 + 17, 5),
                                 RandomBytes(200000, 9)};
    for (const QByteArray& data : inputs) {
        SCOPED_TRACE(data.size());
        // Both directions are tried at three levels, with 12345-byte writes, so the pieces do not
        // line up with any power of two.
        for (int level : {1, 5, 9}) {
            // Ours, unpacked by Python.
            const QByteArray ours = Pack("Deflate", data, level, 12345);
            const TRun py = Python("import sys,zlib\nsys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read(),-15))",
                                   {}, ours);
            ASSERT_TRUE(py.Ok()) << py.Err.constData();
            EXPECT_TRUE(py.Out == data);
            // Python's, unpacked by us.
            RefPtr<TUnpackStream> inflate = Unpack("Inflate", PythonDeflate(data, level), data.size());
            EXPECT_TRUE(ReadAll(*inflate, 70000) == data);
            // Checks that the packed data ended exactly at the declared size once everything was
            // read.
            inflate->VerifyComplete();
        }
        EXPECT_TRUE(Pack("Store", data, 0) == data);
        EXPECT_TRUE(ReadAll(*Unpack("ReStore", data, data.size())) == data);
    }
}

TEST(PackMethods, InflateSeeksBothWaysToTheSameBytes)
{
    const QByteArray data = TableBytes(3 * 1024 * 1024, 11);
    RefPtr<TUnpackStream> inflate = Unpack("Inflate", Pack("Deflate", data, 5), data.size());
    QByteArray piece(1000, Qt::Uninitialized);
    // The positions jump back as well as forward, to 10 and 0 after 2500000, and each 1000 bytes
    // read must match the original there.
    for (int64_t at : {int64_t(2500000), int64_t(10), int64_t(1048570), int64_t(3 * 1024 * 1024 - 1000), int64_t(0)}) {
        inflate->SetPosition(at);
        ASSERT_EQ(inflate->GetPosition(), at);
        ASSERT_EQ(inflate->ReadBuffer(piece.data(), 1000), 1000);
        EXPECT_TRUE(piece == data.mid(at, 1000)) << at;
    }
}

TEST(PackMethods, UnpackRefusesDataThatDisagreesWithItsSizes)
{
    const QByteArray data = TableBytes(300000, 12);
    const QByteArray packed = Pack("Deflate", data, 5);
    struct TCase {
        const char* Name;
        std::function<RefPtr<TUnpackStream>()> Make;
        const char* Text;
    };
    // Each case must raise EUnpackError whose text contains the given part; the empty part for
    // garbage accepts any message, since find of an empty string returns 0.
    const std::vector<TCase> cases = {
        {"declared larger", [&] { return Unpack("Inflate", packed, data.size() + 1); }, "ends before"},
        {"declared smaller", [&] { return Unpack("Inflate", packed, data.size() - 1); }, "longer than"},
        {"packed cut short", [&] { return Unpack("Inflate", packed.left(packed.size() / 2), data.size()); }, "truncated"},
        // The rest of the stream belongs to the next item: never read into it.
        {"packed size too small",
         [&] { return Unpack("Inflate", packed + packed, data.size(), packed.size() - 10); }, "truncated"},
        {"garbage", [&] { return Unpack("Inflate", RandomBytes(5000, 1), 10000); }, ""},
        {"stored cut short", [&] { return Unpack("ReStore", data.left(10), 20, 20); }, "truncated"},
        {"stored sizes differ", [&] { return Unpack("ReStore", data, 20, 21); }, "does not match"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Either reading or the final VerifyComplete may throw; reaching ADD_FAILURE means the bad
        // sizes went unnoticed.
        try {
            RefPtr<TUnpackStream> s = c.Make();
            ReadAll(*s);
            s->VerifyComplete();
            ADD_FAILURE() << "accepted";
        } catch (const EUnpackError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Text), std::string::npos) << e.what();
        }
    }
    // A zero-size item is never read; its data is checked all the same.
    EXPECT_THROW(Unpack("Inflate", packed, 0)->VerifyComplete(), EUnpackError);
    // An empty deflate stream declared as zero bytes passes the check.
    Unpack("Inflate", Pack("Deflate", QByteArray(), 5), 0)->VerifyComplete();
}

TEST(PackMethods, FinishReportsAFullDiskAndReleaseDoesNot)
{
    const QByteArray data = RandomBytes(3 * 1024 * 1024, 4);
    // A 1000-byte room is far smaller than what 3 MB of random data packs to, so the pack stream
    // must fail.
    RefPtr<TPackStream> pack = TDeflateStream::Make(MakeRef<TFullStream>(1000), 5);
    // Output is held back in the 1 MB buffer; the failure shows when it is written.
    EXPECT_THROW(
        {
            pack->WriteBuffer(data.constData(), int32_t(data.size()));
            pack->Finish();
        },
        EPackError);
    // Dropping the last reference destroys the stream after the failure; the test expects this to
    // raise nothing.
    pack = nullptr;  // releasing after a failure raises nothing

    // Released without Finish: no exception, the packed data is just incomplete.
    RefPtr<TMemoryStream> target = MakeRef<TMemoryStream>();
    {
        RefPtr<TPackStream> p = TDeflateStream::Make(target, 5);
        p->WriteBuffer("abc", 3);
    }
    // Nothing reached the target, because the stream held its output and was released without
    // Finish.
    EXPECT_EQ(target->GetSize(), 0);
}
