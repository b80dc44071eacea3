/*
 * Checks CRC-32 helpers, a stream wrapper that sums the bytes passing through it, and TStreamUtil,
 * which cuts byte ranges out of a stream and can undo this from a journal stream. CRC results are
 * compared with python's zlib, and block removal with an oracle that erases the same ranges from a
 * byte string. A hook object that asks to stop after a set number of progress steps forces an
 * abort at every possible step, and each time Rollback must restore the original bytes.
 * Out-of-range blocks, and a rollback without a journal, must raise TCommonException and leave the
 * data unchanged.
 */
#include "wpStreamUtils.h"

#include "ZipTestUtils.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ziptest;

namespace {

QByteArray Contents(TMemoryStream& m)
{
    return m.Bytes();
}

// Stops the move after a given number of steps, as a user's cancel would.
class TStopAfter : public IStreamUtilHooks {
public:
    explicit TStopAfter(int steps) : FSteps(steps) {}
    // Returning true asks to stop: with steps 0 the first call stops the move, and with steps n it
    // stops on call n+1.
    bool BlockMoveProgress(int64_t, int64_t) override { return --FSteps < 0; }
    void BlockMoveDone(int64_t, int64_t) override { Done = true; }
    bool Done = false;

private:
    int FSteps;
};

} // namespace

TEST(Crc32, MatchesZlibOnEdgesOfTheEightByteSteps)
{
    // 0xCBF43926 is the standard CRC-32 check value for "123456789", and empty input sums to 0.
    EXPECT_EQ(Crc32Of("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Of("", 0), 0u);

    const QByteArray data = RandomBytes(4099, 7);
    // The lengths sit on both sides of multiples of 8, plus the full 4099 bytes, so short tails
    // and whole eight-byte steps are both exercised.
    const std::vector<int> lengths = {1, 7, 8, 9, 15, 16, 17, 63, 64, 1000, 4099};
    QStringList args;
    for (int n : lengths)
        args << QString::number(n);
    const TRun py = Python("import sys,zlib\nd=sys.stdin.buffer.read()\n"
                           "print(' '.join('%08X' % zlib.crc32(d[:int(n)]) for n in sys.argv[1:]))",
                           args, data);
    ASSERT_TRUE(py.Ok()) << py.Err.constData();
    const QList<QByteArray> expected = py.Out.trimmed().split(' ');
    ASSERT_EQ(expected.size(), qsizetype(lengths.size()));
    for (size_t i = 0; i < lengths.size(); ++i) {
        const uint32_t crc = Crc32Of(data.constData(), size_t(lengths[i]));
        EXPECT_EQ(QByteArray::number(crc, 16).toUpper().rightJustified(8, '0'), expected[qsizetype(i)])
            << "length " << lengths[i];
        // In two pieces, split off the eight-byte grid.
        const size_t cut = size_t(lengths[i]) / 3;
        // Crc32Continue must carry on from an earlier sum; the cut is a third of the length, for
        // example 17 splits into 5 and 12, mostly off an eight-byte boundary.
        EXPECT_EQ(Crc32Continue(Crc32Of(data.constData(), cut), data.constData() + cut, size_t(lengths[i]) - cut),
                  crc);
    }
}

TEST(Crc32Stream, SumsWhatPassesEitherWay)
{
    const QByteArray data = TableBytes(100000, 3);
    RefPtr<TMemoryStream> sink = MakeRef<TMemoryStream>();
    RefPtr<TCrc32Stream> writer = MakeRef<TCrc32Stream>(sink);
    // Writes in 777-byte pieces; the last piece is 100000 - 128*777 = 544 bytes.
    for (qsizetype at = 0; at < data.size(); at += 777)
        writer->WriteBuffer(data.constData() + at, int32_t(std::min<qsizetype>(777, data.size() - at)));
    EXPECT_EQ(writer->Crc32(), Crc32Of(data.constData(), size_t(data.size())));
    EXPECT_EQ(Contents(*sink), data);
    EXPECT_EQ(writer->GetSize(), data.size());

    RefPtr<TCrc32Stream> reader = MakeRef<TCrc32Stream>(MemoryOf(data));
    QByteArray back(data.size(), Qt::Uninitialized);
    // Reading into the middle of a buffer sums the bytes that landed there.
    EXPECT_EQ(reader->Read(back.data(), int32_t(back.size() - 1), 10, 5), 10);
    EXPECT_EQ(reader->Crc32(), Crc32Of(data.constData(), 10));
    reader->SetCrc32(0);
    reader->ResetCrc();
    // ResetCrc brings the sum back to 0.
    EXPECT_EQ(reader->Crc32(), 0u);
}

TEST(StreamUtil, RemovesBlocksAndRollsBackFromAnyStep)
{
    struct TCase {
        const char* Name;
        int64_t Size;
        std::vector<TStreamBlock> Blocks;
    };
    // Sizes and offsets in whole move steps make each removal take several steps, so there are
    // several points at which to stop.
    const int64_t MB = TStreamUtil::MoveStep;
    const std::vector<TCase> cases = {
        {"nothing", 1000, {}},
        {"one in the middle", 3 * MB + 11, {{MB, 100}}},
        {"the head", 3 * MB, {{0, MB + 3}}},
        {"the tail", 3 * MB, {{2 * MB, MB}}},
        {"unsorted, overlapping and touching", 5 * MB + 7, {{4 * MB, 10}, {100, 50}, {120, 100}, {220, 30}, {MB, MB}}},
        {"everything", 2 * MB, {{0, 2 * MB}}},
        {"empty blocks ignored", 4096, {{10, 0}, {20, 5}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray original = RandomBytes(size_t(c.Size), uint32_t(c.Size));
        // The oracle: the same ranges erased from a byte string.
        QByteArray expected = original;
        // Marks every removed byte, so overlapping and touching blocks become a plain union
        // without any merging logic in the oracle.
        std::vector<bool> gone(size_t(c.Size), false);
        for (const TStreamBlock& b : c.Blocks)
            for (int64_t i = b.Offset; i < b.End(); ++i)
                gone[size_t(i)] = true;
        expected.clear();
        for (int64_t i = 0; i < c.Size; ++i)
            if (!gone[size_t(i)])
                expected.append(original[qsizetype(i)]);

        {
            RefPtr<TMemoryStream> data = MemoryOf(original);
            RefPtr<TStreamUtil> util = MakeRef<TStreamUtil>(data, MakeRef<TMemoryStream>());
            util->RemoveBlocks(c.Blocks);
            EXPECT_EQ(Contents(*data), expected);
            // Both ends of each stored block must map to the same index, so no block is split
            // across entries.
            for (const TStreamBlock& b : util->Blocks())
                EXPECT_EQ(util->BlockIndexAt(b.Offset), util->BlockIndexAt(b.End() - 1));
            util->Rollback();
            EXPECT_EQ(Contents(*data), original);
        }
        // Stopped after k steps, for every k until it runs through.
        for (int steps = 0;; ++steps) {
            RefPtr<TMemoryStream> data = MemoryOf(original);
            RefPtr<TStreamUtil> util = MakeRef<TStreamUtil>(data, MakeRef<TMemoryStream>());
            TStopAfter hooks(steps);
            util->SetHooks(&hooks);
            bool stopped = false;
            try {
                util->RemoveBlocks(c.Blocks);
            } catch (const EStreamUtilAbort& e) {
                stopped = true;
                EXPECT_STREQ(e.what(), "User aborted");
            }
            util->Rollback();
            ASSERT_EQ(Contents(*data), original) << "stopped after " << steps << " steps";
            // The loop ends at the first step count that lets the removal finish, so every earlier
            // stopping point has been tried and rolled back.
            if (!stopped)
                break;
        }
    }
}

TEST(StreamUtil, MergesBlocksAndFindsThemBySegment)
{
    RefPtr<TMemoryStream> data = MemoryOf(RandomBytes(3 * 0x80000, 1));
    RefPtr<TStreamUtil> util = MakeRef<TStreamUtil>(data, nullptr);
    // {10,5} and {15,5} touch and {12,1} lies inside them, so the three merge into {10,10}; the
    // merged list comes back sorted by offset.
    util->RemoveBlocks({{0x90000, 16}, {10, 5}, {15, 5}, {12, 1}, {0x7FFF0, 0x20}});
    const std::vector<TStreamBlock> merged = {{10, 10}, {0x7FFF0, 0x20}, {0x90000, 16}};
    EXPECT_EQ(util->Blocks(), merged);
    EXPECT_EQ(util->BlockIndexAt(9), -1);
    EXPECT_EQ(util->BlockIndexAt(19), 0);
    // The block 0x7FFF0..0x80010 runs across 0x80000, yet the lookup still finds it as index 1.
    EXPECT_EQ(util->BlockIndexAt(0x80005), 1);  // a block across a segment border
    // End is exclusive, so 0x80010 is outside the block.
    EXPECT_EQ(util->BlockIndexAt(0x80010), -1);
    EXPECT_EQ(util->BlockIndexAt(0x9000F), 2);
    // An offset moves down by the lengths of the blocks before it, 10 and 0x20; the block at
    // 0x90000 lies after it and does not count.
    EXPECT_EQ(util->MovedOffset(0x80010), 0x80010 - 10 - 0x20);
    // The size drops by 10 + 0x20 + 16 = 58 bytes.
    EXPECT_EQ(data->GetSize(), 3 * 0x80000 - 10 - 0x20 - 16);
}

TEST(StreamUtil, RefusesBlocksPastTheEndAndRollbackWithoutJournal)
{
    const QByteArray original = RandomBytes(1000, 2);
    RefPtr<TMemoryStream> data = MemoryOf(original);
    RefPtr<TStreamUtil> util = MakeRef<TStreamUtil>(data, nullptr);
    // 990+11 ends at 1001, past the 1000-byte end; offset 1001 is refused even with length 0; and
    // a negative offset is refused.
    for (const TStreamBlock& bad : {TStreamBlock{990, 11}, TStreamBlock{1001, 0}, TStreamBlock{-1, 5}}) {
        try {
            util->RemoveBlocks({{0, 10}, bad});
            ADD_FAILURE() << "accepted " << bad.Offset << "+" << bad.Length;
        } catch (const TCommonException& e) {
            EXPECT_STREQ(e.what(), "size of blocks is large than stream");
        }
        // The valid {0,10} in the same call is not applied either, so the check comes before any
        // change.
        EXPECT_EQ(Contents(*data), original);
    }
    try {
        // The util was built with a null journal, so there is nothing to roll back from.
        util->Rollback();
        ADD_FAILURE();
    } catch (const TCommonException& e) {
        EXPECT_STREQ(e.what(), "Rollback stream is not created");
    }
}
