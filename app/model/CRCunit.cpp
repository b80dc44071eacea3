/*
 * Computes a table-driven reflected CRC-32. The first CRCunit_Initialize fills the table, which
 * CRC32Update asserts on. Finalize only lowers the start count and leaves the table built.
 */
#include "CRCunit.h"

#include "wpExceptions.h"

namespace {

uint32_t GTable[256];
bool GTableBuilt = false;
int GUnitStarts = 0;

} // namespace

void BuildCRC32Table()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        GTable[i] = c;
    }
    GTableBuilt = true;
}

uint32_t CRC32Update(uint32_t crc, const void* buffer, size_t count)
{
    if (!buffer)
        return crc;
    KD_ASSERT(GTableBuilt, "CRCunit is not started");
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (size_t i = 0; i < count; ++i)
        crc = (crc >> 8) ^ GTable[(crc ^ p[i]) & 0xFF];
    return crc;
}

uint32_t Crc32(const void* buffer, size_t count)
{
    return ~CRC32Update(0xFFFFFFFFu, buffer, count);
}

void CRCunit_Initialize()
{
    if (GUnitStarts++ == 0)
        BuildCRC32Table();
}

void CRCunit_Finalize()
{
    if (GUnitStarts > 0)
        --GUnitStarts;
}
