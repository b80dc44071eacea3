#pragma once
// CRC-32 of the password digest: the reflected CRC of zip archives and
// IEEE 802.3 (polynomial 0xEDB88320, start 0xFFFFFFFF, result inverted).
// The table is built by CRCunit_Initialize.

#include <cstddef>
#include <cstdint>

// Fills the 256-entry table (CRCunit_Initialize does it once).
void BuildCRC32Table();
// Runs the register over count bytes; a nil buffer leaves crc as it is.
uint32_t CRC32Update(uint32_t crc, const void* buffer, size_t count);
// not CRC32Update(0xFFFFFFFF, buffer, count).
uint32_t Crc32(const void* buffer, size_t count);

// Counted unit start-up: the first call builds the table.
void CRCunit_Initialize();
void CRCunit_Finalize();
