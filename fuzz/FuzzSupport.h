#pragma once
// What the fuzz targets share: a scratch folder for the files they feed to readers that take a
// path or a descriptor, and a check that ends the run when an invariant breaks.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace fuzz {

// A folder of this process, made on first use under the temporary folder (TMPDIR) and removed
// when the process ends normally.
const std::filesystem::path& ScratchFolder();

// Writes the bytes to the named file in the scratch folder and returns its path.
std::filesystem::path WriteScratchFile(std::string_view name, std::span<const uint8_t> bytes);

// Removes every file of the scratch folder, so one input never sees what another left.
void ClearScratchFolder();

// Aborts with the message when the condition does not hold: a broken invariant is a finding.
void Require(bool condition, const char* what);

}  // namespace fuzz

// The entry point every target defines; libFuzzer and the replay driver call it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
