// Executable pages: first-fit blocks, release of empty pages, and the
// protection the kernel really gives them (read from /proc/self/maps).
#include "winVirtualMemoryManager.h"
#include "wpExceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The permissions of the mapping that contains the address ("" if none).
std::string MappingPermissions(const void* address)
{
    // Each line begins with 'lo-hi perms'; the bounds are hex and the range is half-open, so hi
    // itself belongs to the next mapping. A file that cannot be read gives no lines and so the
    // empty result.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const uintptr_t a = uintptr_t(address);
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms;
        in >> range >> perms;
        size_t dash = range.find('-');
        uintptr_t lo = std::stoull(range.substr(0, dash), nullptr, 16);
        uintptr_t hi = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (a >= lo && a < hi)
            return perms;
    }
    return std::string();
}

TEST(VirtualMemory, SmallBlocksShareAPageThatGoesWithTheLastOne)
{
    // Each test starts and ends with no manager, so page counts begin at zero.
    ASSERT_FALSE(ExecutableMemoryInfo().ManagerExists);
    void* a = AllocExecutable(13);
    void* b = AllocExecutable(13);
    TExecutableMemoryInfo info = ExecutableMemoryInfo();
    EXPECT_EQ(info.Pages, 1);
    EXPECT_EQ(info.MappedBytes, VirtualPageSize);
    EXPECT_EQ(uintptr_t(a) % VirtualPageSize, 0u) << "the first block is the front of the page";
    // Blocks are laid one after another in ExecutableBlockAlign steps, so 13 bytes take one
    // aligned step.
    EXPECT_EQ(static_cast<uint8_t*>(b), static_cast<uint8_t*>(a) + ExecutableBlockAlign);
    // Never writable and executable at once.
    EXPECT_EQ(MappingPermissions(a), "r-xp");

    FreeExecutable(a);
    // b still lives in the page, so freeing a keeps it mapped.
    EXPECT_EQ(ExecutableMemoryInfo().Pages, 1);
    EXPECT_EQ(MappingPermissions(b), "r-xp");
    FreeExecutable(b);
    // With the last block gone, the page is unmapped and the manager itself released.
    EXPECT_FALSE(ExecutableMemoryInfo().ManagerExists);
    EXPECT_EQ(MappingPermissions(a), "") << "the kernel no longer maps the page";
}

TEST(VirtualMemory, BlockBeyondTheFirst4KiBOfALargePageCanBeFreed)
{
    // With 4 KiB pages, 5000 bytes need two, so the page is 8192 bytes long and its unused rest
    // serves later small blocks.
    void* big = AllocExecutable(5000);
    void* tail = AllocExecutable(13);  // served from the tail of the 8 KiB page
    ASSERT_EQ(ExecutableMemoryInfo().Pages, 1);
    // The small block lies past the first VirtualPageSize bytes; freeing it checks that a block in
    // the second 4 KiB is still found as part of the page.
    EXPECT_GE(static_cast<uint8_t*>(tail) - static_cast<uint8_t*>(big), ptrdiff_t(VirtualPageSize));
    FreeExecutable(tail);
    FreeExecutable(big);
    EXPECT_FALSE(ExecutableMemoryInfo().ManagerExists);
}

TEST(VirtualMemory, FreedBlocksMergeAndAreReused)
{
    void* a = AllocExecutable(100);
    void* b = AllocExecutable(100);
    void* c = AllocExecutable(100);
    FreeExecutable(a);
    FreeExecutable(b);  // merges with a
    void* d = AllocExecutable(200);
    // After the two frees a and b are adjacent free blocks; joined they hold at least 200 bytes at
    // a, the first that fits.
    EXPECT_EQ(d, a) << "first fit takes the merged front block";
    FreeExecutable(c);
    FreeExecutable(d);
    EXPECT_FALSE(ExecutableMemoryInfo().ManagerExists);
}

TEST(VirtualMemory, WrittenCodeStaysReadAndExecuteOnly)
{
    void* p = AllocExecutable(16);
    const uint8_t ret[] = {0xC3};
    // The page is never writable, so the bytes go in through WriteExecutable and not by a plain
    // store; calling them afterwards shows the page still executes.
    WriteExecutable(p, ret, sizeof ret);
    EXPECT_EQ(*static_cast<const uint8_t*>(p), 0xC3);
    EXPECT_EQ(MappingPermissions(p), "r-xp");
    reinterpret_cast<void (*)()>(p)();
    FreeExecutable(p);
}

TEST(VirtualMemory, FreeingForeignMemoryAsserts)
{
    TReportRecorder recorder;
    int local = 0;
    // A stack address was never handed out: it is reported and thrown as EAbort.
    EXPECT_THROW(FreeExecutable(&local), EAbort);
    void* p = AllocExecutable(32);
    EXPECT_THROW(FreeExecutable(static_cast<uint8_t*>(p) + 16), EAbort) << "not the start of a block";
    FreeExecutable(p);
    // A second free of the same block is caught the same way.
    EXPECT_THROW(FreeExecutable(p), EAbort) << "already freed";
    // TReportRecorder keeps the report text, which all three cases share.
    EXPECT_TRUE(recorder.Contains("Executable memory was not allocated"));
}

} // namespace
