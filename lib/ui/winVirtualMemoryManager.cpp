/*
 * Hands out executable memory from anonymous mmap mappings that stay read + execute, kept in a
 * global TVirtualMemory that is created on the first allocation and deleted when its last page
 * goes. AllocExecutable rounds the request up to 16 bytes and takes the first page whose first-fit
 * block list can serve it; otherwise it maps a new page sized for the request. FreeExecutable
 * finds the page by address range, merges the freed block with its free neighbours, and unmaps the
 * page once it is wholly free. WriteExecutable switches the touched pages to read + write only for
 * the copy.
 */
#include "winVirtualMemoryManager.h"

#include "wpExceptions.h"

#include <sys/mman.h>

#include <cstring>
#include <vector>

namespace {

size_t RoundUp(size_t value, size_t unit)
{
    // Example: RoundUp(41, 16) = (41 + 15) / 16 * 16 = 48.
    return (value + unit - 1) / unit * unit;
}

// The set of pages; made with the first block and gone with the last page.
class TVirtualMemory {
public:
    std::vector<RefPtr<TVirtualPage>> Pages;
};

TVirtualMemory* GMemory = nullptr;

TVirtualPage* PageOf(const void* pointer)
{
    // The page whose whole range holds the pointer: a page larger than 4096
    // bytes serves later small requests from its tail, so rounding the pointer
    // down to 4096 would miss it.
    if (!GMemory)
        return nullptr;
    for (const RefPtr<TVirtualPage>& page : GMemory->Pages)
        if (page->Contains(pointer))
            return page.get();
    return nullptr;
}

void SetProtection(void* start, size_t size, int protection)
{
    // mprotect works on whole pages: a 48-byte write at base + 4090 gives first = base and last =
    // base + 8192, so both pages change.
    uintptr_t first = uintptr_t(start) / VirtualPageSize * VirtualPageSize;
    uintptr_t last = RoundUp(uintptr_t(start) + size, VirtualPageSize);
    if (::mprotect(reinterpret_cast<void*>(first), last - first, protection) != 0)
        AssertionFailed("Cannot change the protection of executable memory",
                        UnitNameOfFile(__FILE__).c_str(), __LINE__);
}

} // namespace

TVirtualPage::TVirtualPage(size_t size)
{
    // A 48-byte request maps 4096 bytes and a 5000-byte one maps 8192. The mapping starts as a
    // single free block that covers all of it.
    FSize = RoundUp(size < VirtualPageSize ? VirtualPageSize : size, VirtualPageSize);
    void* base = ::mmap(nullptr, FSize, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    KD_ASSERT(base != MAP_FAILED, "Cannot commit an executable page");
    FBase = static_cast<uint8_t*>(base);
    FFreeBytes = FSize;
    FBlocks = new TVirtualPointer{FBase, FSize, true, nullptr};
}

void TVirtualPage::Dispose()
{
    while (FBlocks) {
        TVirtualPointer* next = FBlocks->Next;
        delete FBlocks;
        FBlocks = next;
    }
    if (FBase) {
        ::munmap(FBase, FSize);
        FBase = nullptr;
    }
    TRefObject::Dispose();
}

bool TVirtualPage::Contains(const void* pointer) const
{
    auto p = static_cast<const uint8_t*>(pointer);
    return p >= FBase && p < FBase + FSize;
}

void* TVirtualPage::Allocate(size_t size)
{
    for (TVirtualPointer* block = FBlocks; block; block = block->Next) {
        // The first free block of at least size wins, even when a later block would fit exactly.
        if (!block->Free || block->Size < size)
            continue;
        if (block->Size > size) {
            // The remainder stays a free block right after the taken one, so the list stays in
            // address order and the blocks stay contiguous.
            block->Next = new TVirtualPointer{block->Start + size, block->Size - size, true, block->Next};
            block->Size = size;
        }
        block->Free = false;
        // FFreeBytes counts only the bytes of free blocks, and Empty compares it against FSize.
        FFreeBytes -= size;
        return block->Start;
    }
    return nullptr;
}

void TVirtualPage::FreeBlock(void* pointer)
{
    TVirtualPointer* previous = nullptr;
    TVirtualPointer* block = FBlocks;
    while (block && block->Start != pointer) {
        previous = block;
        block = block->Next;
    }
    // Only block starts match, so a pointer into the middle of a block asserts, and so does
    // freeing a block twice.
    KD_ASSERT(block && !block->Free, "Executable memory was not allocated");
    block->Free = true;
    FFreeBytes += block->Size;
    // Merging with the next free block and then with the previous one leaves no two free blocks
    // side by side, so a wholly freed page is again one block.
    if (block->Next && block->Next->Free) {
        TVirtualPointer* next = block->Next;
        block->Size += next->Size;
        block->Next = next->Next;
        delete next;
    }
    if (previous && previous->Free) {
        previous->Size += block->Size;
        previous->Next = block->Next;
        delete block;
    }
}

int TVirtualPage::BlockCount() const
{
    int n = 0;
    for (TVirtualPointer* block = FBlocks; block; block = block->Next)
        ++n;
    return n;
}

void* AllocExecutable(size_t size)
{
    // A zero-byte request still takes a 16-byte block, so every pointer handed out is distinct.
    size_t need = RoundUp(size == 0 ? 1 : size, ExecutableBlockAlign);
    if (!GMemory)
        GMemory = new TVirtualMemory;
    // FreeBytes may be spread over several blocks, so a page with enough free bytes can still fail
    // the first-fit search; the loop then tries the next page.
    for (const RefPtr<TVirtualPage>& page : GMemory->Pages)
        if (page->FreeBytes() >= need)
            if (void* p = page->Allocate(need))
                return p;
    RefPtr<TVirtualPage> page;
    try {
        page = MakeRef<TVirtualPage>(need);
    } catch (...) {
        // A failed first mapping does not leave an empty manager behind, so ExecutableMemoryInfo
        // still reports no manager.
        if (GMemory->Pages.empty()) {
            delete GMemory;
            GMemory = nullptr;
        }
        throw;
    }
    // A fresh page is one free block of at least need bytes, so this allocation cannot return
    // nullptr.
    void* p = page->Allocate(need);
    GMemory->Pages.push_back(std::move(page));
    return p;
}

void FreeExecutable(void* pointer)
{
    TVirtualPage* page = PageOf(pointer);
    KD_ASSERT(page != nullptr, "Executable memory was not allocated");
    page->FreeBlock(pointer);
    if (!page->Empty())
        return;
    auto& pages = GMemory->Pages;
    for (auto it = pages.begin(); it != pages.end(); ++it)
        if (it->get() == page) {
            pages.erase(it);
            break;
        }
    if (pages.empty()) {
        delete GMemory;
        GMemory = nullptr;
    }
}

void WriteExecutable(void* destination, const void* source, size_t size)
{
    // Both the first and the last byte of the range must lie in managed pages.
    KD_ASSERT(PageOf(destination) != nullptr && PageOf(static_cast<uint8_t*>(destination) + size - 1) != nullptr,
              "Executable memory was not allocated");
    SetProtection(destination, size, PROT_READ | PROT_WRITE);
    std::memcpy(destination, source, size);
    SetProtection(destination, size, PROT_READ | PROT_EXEC);
    // The copy went through the data side; clearing the cache over the range makes the new
    // instructions visible to execution.
    __builtin___clear_cache(static_cast<char*>(destination), static_cast<char*>(destination) + size);
}

TExecutableMemoryInfo ExecutableMemoryInfo()
{
    TExecutableMemoryInfo info;
    if (!GMemory)
        return info;
    info.ManagerExists = true;
    for (const RefPtr<TVirtualPage>& page : GMemory->Pages) {
        ++info.Pages;
        info.MappedBytes += page->Size();
        info.FreeBytes += page->FreeBytes();
    }
    return info;
}
