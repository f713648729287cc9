#pragma once
// What the fuzz targets share: a scratch folder for the files they feed to readers that take a
// path or a descriptor, and a check that ends the run when an invariant breaks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Runs the function with the leak checker looking away (when there is one): only for what a
// system library leaves unreachable, such as fontconfig's loading of its configuration, never
// for the project's code.
void WithoutLeakCheck(void (*function)());

// Reads an input front to back; past its end every byte reads as 0, so every input is a whole
// one and a seed keeps its meaning when a target reads more of it.
class CInputReader {
public:
    explicit CInputReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    CInputReader(const uint8_t* pData, std::size_t nSize) : m_bytes(pData, nSize) {}

    uint8_t Byte() { return m_nPos < m_bytes.size() ? m_bytes[m_nPos++] : 0; }
    int8_t Signed() { return static_cast<int8_t>(Byte()); }
    // Four bytes, the least significant first.
    int32_t Word()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }
    // A value in the machine's own byte order.
    template <typename T>
    T Value()
    {
        uint8_t raw[sizeof(T)] = {};
        for (auto& b : raw)
            b = Byte();
        T v;
        std::memcpy(&v, raw, sizeof v);
        return v;
    }
    bool AtEnd() const { return m_nPos >= m_bytes.size(); }
    std::span<const uint8_t> Rest() const { return m_bytes.subspan(std::min(m_nPos, m_bytes.size())); }

private:
    std::span<const uint8_t> m_bytes;
    std::size_t m_nPos = 0;
};

}  // namespace fuzz

// The entry point every target defines; libFuzzer and the replay driver call it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
