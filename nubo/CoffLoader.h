#pragma once
// The wire forms of the words a COFF program loads into a board's memories.

#include <cstdint>
#include <vector>

namespace nubo {

// 6-byte program words: two wire words each, the first four bytes big-endian, then 0, 0 and the
// last two bytes. A trailing part word is not loaded.
std::vector<int> ProgramWireWords(const std::vector<uint8_t>& bytes);
// 5-byte data words: the first four bytes big-endian; the fifth is not loaded.
std::vector<int> DataWireWords(const std::vector<uint8_t>& bytes);

}  // namespace nubo
