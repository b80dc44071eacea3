#pragma once
// Executable memory for the machine-code thunks: pages from mmap, handed out
// in first-fit blocks. The pages are never writable and executable at once:
// they stay read + execute, and code is written through WriteExecutable,
// which opens the page for writing only for the copy. The manager has no lock
// of its own; thunks are made and freed on the main thread.

#include "SysObj2.h"

#include <cstddef>
#include <cstdint>

constexpr size_t VirtualPageSize = 4096;
// Blocks start on this boundary, so thunks are aligned for instruction fetch.
constexpr size_t ExecutableBlockAlign = 16;

// A block of at least `size` bytes; asserts when no page can be committed.
void* AllocExecutable(size_t size);
// Frees a block from AllocExecutable; asserts for any other pointer.
void FreeExecutable(void* pointer);
// Copies code into executable memory from AllocExecutable and makes it
// visible to the instruction stream.
void WriteExecutable(void* destination, const void* source, size_t size);

// One mapping of the manager: a whole number of 4096-byte pages, split into
// blocks kept in address order.
class TVirtualPage : public TRefObject {
public:
    KD_CLASS(TVirtualPage)
    explicit TVirtualPage(size_t size);

    uint8_t* Base() const { return FBase; }
    size_t Size() const { return FSize; }
    size_t FreeBytes() const { return FFreeBytes; }
    bool Contains(const void* pointer) const;

    // First fit; nullptr when no free block is large enough.
    void* Allocate(size_t size);
    // Asserts when no used block starts at the pointer.
    void FreeBlock(void* pointer);
    bool Empty() const { return FFreeBytes == FSize; }
    int BlockCount() const;

protected:
    void Dispose() override;

private:
    struct TVirtualPointer {
        uint8_t* Start;
        size_t Size;
        bool Free;
        TVirtualPointer* Next;
    };
    uint8_t* FBase = nullptr;
    size_t FSize = 0;
    size_t FFreeBytes = 0;
    TVirtualPointer* FBlocks = nullptr;
};

// What the manager holds now (pages and their sizes), for tests and leaks.
struct TExecutableMemoryInfo {
    int Pages = 0;
    size_t MappedBytes = 0;
    size_t FreeBytes = 0;
    bool ManagerExists = false;
};
TExecutableMemoryInfo ExecutableMemoryInfo();
