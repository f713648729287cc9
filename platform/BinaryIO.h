#pragma once
// Little-endian reading and writing of stored records. The reader never reads past its bytes:
// a read that does not fit fails, leaves the target untouched and marks the reader failed.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

class BinaryReader {
public:
    BinaryReader() = default;
    explicit BinaryReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    BinaryReader(const void* data, size_t size) : m_bytes(static_cast<const uint8_t*>(data), size) {}

    size_t Size() const { return m_bytes.size(); }
    size_t Position() const { return m_nPos; }
    size_t Remaining() const { return m_bytes.size() - m_nPos; }
    bool Ok() const { return !m_bFailed; }
    bool CanRead(size_t count) const { return count <= Remaining(); }

    bool Seek(size_t position);
    bool Skip(size_t count);
    bool ReadBytes(void* target, size_t count);
    std::span<const uint8_t> Bytes(size_t count);   // a view of the next count bytes, empty on failure

    template <typename T>
        requires std::is_trivially_copyable_v<T>
    bool Read(T& value)
    {
        return ReadBytes(&value, sizeof(T));
    }

    // Texts as a count of UTF-16 code units followed by the units.
    bool ReadString16(std::wstring& text);   // 16-bit count
    bool ReadString32(std::wstring& text);   // 32-bit count
    bool ReadUtf16Units(std::wstring& text, size_t units);

private:
    bool Fail()
    {
        m_bFailed = true;
        return false;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_nPos = 0;
    bool m_bFailed = false;
};

class BinaryWriter {
public:
    const std::vector<uint8_t>& Data() const { return m_data; }
    std::vector<uint8_t> Take() { return std::move(m_data); }
    size_t Size() const { return m_data.size(); }

    void WriteBytes(const void* data, size_t count);
    void WriteZeros(size_t count) { m_data.resize(m_data.size() + count, 0); }

    template <typename T>
        requires std::is_trivially_copyable_v<T>
    void Write(const T& value)
    {
        WriteBytes(&value, sizeof(T));
    }

    // Overwrites bytes already written; false when they would run past the end.
    bool WriteAt(size_t offset, const void* data, size_t count);
    template <typename T>
        requires std::is_trivially_copyable_v<T>
    bool WriteAt(size_t offset, const T& value)
    {
        return WriteAt(offset, &value, sizeof(T));
    }

    void WriteString16(std::wstring_view text);   // 16-bit count; longer texts are cut at 65535 units
    void WriteString32(std::wstring_view text);   // 32-bit count
    void WriteUtf16Units(std::wstring_view text); // the units alone

private:
    std::vector<uint8_t> m_data;
};

}  // namespace platform
