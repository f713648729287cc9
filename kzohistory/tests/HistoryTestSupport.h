/*
 * Lets a test write a file, read it back whole and check single fields in the byte vector. Fields
 * are copied with memcpy, so an offset need not be aligned. StringAt gets its count through At, so
 * a count that lies out of range is reported there and reads as zero. HistoryFolderTest ties plain
 * names to its own folder member, and its Bytes goes through PathOf and FileBytes.
 */
#pragma once
// What the history tests share: a folder per test, the bytes of a file, little-endian fields at
// byte offsets, and signals and records made in the test.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kzo/items/Signal.h"
#include "platform/Text.h"
#include "platform/testing/TestFolder.h"

namespace history_test {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so the caller sees a wrong size or content
// rather than an error.
inline std::vector<uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value{};
    EXPECT_LE(offset + sizeof value, bytes.size()) << "field at " << offset;
    // EXPECT_LE reports but does not leave the function, so the bound is tested again before the
    // copy; a field out of range comes back as zero.
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template <typename T>
void PutAt(std::vector<uint8_t>& bytes, size_t offset, T value)
{
    // ASSERT_LE returns from the function before the copy, which is why this one returns void
    // while At has to use EXPECT_LE.
    ASSERT_LE(offset + sizeof value, bytes.size());
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// A stored string at the offset: its count and UTF-16 units.
inline std::wstring StringAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    const auto count = At<uint32_t>(bytes, offset);
    // The 2ull keeps the product in 64 bits: a count of 0x80000000 doubled in 32 bits would wrap
    // to 0 and pass this check.
    if (offset + 4 + 2ull * count > bytes.size())
        return L"<past the end>";
    std::u16string units(count, u'\0');
    std::memcpy(units.data(), bytes.data() + offset + 4, 2ull * count);
    return platform::FromUtf16(units);
}

inline std::wstring Wide(const fs::path& path)
{
    return platform::FromUtf8(path.string());
}

// Samples base, base + 1, ... as 32-bit integers.
inline std::vector<int32_t> Ramp(size_t count, int32_t base = 0)
{
    // Ramp(100, 300) gives 300 to 399, so ramps with adjoining bases join into one longer ramp.
    std::vector<int32_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = base + static_cast<int32_t>(i);
    return samples;
}

inline SSignalPtr MakeSignal(uint64_t timeStamp, const std::vector<int32_t>& samples, float rate = 20000.0f,
                             float gain = 1.0f, std::wstring unit = L"V", std::wstring label = L"Z",
                             ESignalDataType type = SIGNAL_DATA_INT32)
{
    auto signal = std::make_shared<tagSSignal>(timeStamp, static_cast<uint32_t>(samples.size()), type,
                                               samples.data(), gain, std::move(unit), std::move(label));
    signal->m_fSampleRate = rate;
    return signal;
}

inline std::vector<int32_t> SamplesOf(const tagSSignal& signal)
{
    uint32_t size = 0;
    const uint8_t* data = nullptr;
    signal.GetByteData(size, data);
    // The size is in bytes: 400 bytes give 100 samples. Null data leaves the samples at zero.
    std::vector<int32_t> samples(size / 4);
    if (data != nullptr && size > 0)
        std::memcpy(samples.data(), data, samples.size() * 4);
    return samples;
}

inline std::vector<int32_t> Joined(std::initializer_list<std::vector<int32_t>> parts)
{
    std::vector<int32_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline GUID TestGuid()
{
    // On a little-endian machine the 16 bytes in memory are 44 33 22 11 66 55 88 77 A0 to A7;
    // GuidAt compares this memory layout.
    GUID guid;
    guid.Data1 = 0x11223344;
    guid.Data2 = 0x5566;
    guid.Data3 = 0x7788;
    for (uint8_t i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<uint8_t>(0xA0 + i);
    return guid;
}

inline bool GuidAt(const std::vector<uint8_t>& bytes, size_t offset, const GUID& guid)
{
    return offset + 16 <= bytes.size() && std::memcmp(bytes.data() + offset, &guid, 16) == 0;
}

class HistoryFolderTest : public ::testing::Test {
protected:
    std::wstring Folder() const { return Wide(m_folder.Path()); }
    fs::path PathOf(const std::string& name) const { return m_folder / name; }
    std::vector<uint8_t> Bytes(const std::string& name) const { return FileBytes(PathOf(name)); }

    lumo_test::TestFolder m_folder{"history"};
};

}  // namespace history_test
