#pragma once
// Reads the structures of a WZ4 file at the offsets their object entries name. Every length,
// count and offset comes from the file and is checked against the file's size, in 64-bit
// arithmetic, before anything is allocated or read; a read that the bytes do not support fails
// and leaves its target as it was.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <list>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/UniqueFd.h"
#include "qmvfileformat/PageInfoRecords.h"
#include "qmvfileformat/Wz4Format.h"

class CKyvFileReader {
public:
    CKyvFileReader() = default;
    virtual ~CKyvFileReader();
    CKyvFileReader(const CKyvFileReader&) = delete;
    CKyvFileReader& operator=(const CKyvFileReader&) = delete;

    // Opens a file read-only and reads its prologue. 1 read, 0 cannot be opened, 2 not a file
    // of this layout (too short, or a prologue the bytes do not hold).
    int Open(const std::filesystem::path& path);
    // Takes an open descriptor that stays the caller's; the same results as Open. -1 detaches.
    int Attach(int handle);
    // Closes a file that Open opened; an attached descriptor is only forgotten.
    void Close();

    int GetHandle() const { return m_nHandle; }
    uint64_t GetFileSize() const { return m_nFileSize; }
    int GetObjectSize() const { return m_nObjectSize; }

    // Whether count items of size bytes each, starting at offset, lie inside the file.
    bool Fits(uint64_t offset, uint64_t count, uint64_t size) const;
    // Whether an object is present (offset above 0) and its bytes lie inside the file.
    bool FitsObject(const tagSKyvObject& object) const;

    bool Seek(uint64_t offset);
    uint64_t Position() const { return m_nPos; }
    // Exactly count bytes at the cursor; 0 bytes is a failed read.
    bool ReadBytes(void* target, std::size_t count);
    bool Skip(uint64_t count);
    // A signed 16-bit count and that many UTF-16 units; ends at the first zero unit.
    bool ReadText(std::wstring& text);
    // One object entry of the file's entry size, 12 bytes kept.
    bool ReadObject(tagSKyvObject& object);
    // count entries; each one whose type has a slot (slotOf >= 0) is stored there, empty ones
    // are skipped; returns false when the bytes are not there. unknown counts the others.
    template <typename SlotOf>
    bool ReadObjectList(int32_t count, tagSKyvObject* objectSlots, int slotCount, SlotOf slotOf, int& unknown);

    bool ReadFileHeader(tagSKyvFileHeader& header);
    bool ReadPageIndexHeader(const tagSKyvFileHeader& file, tagSKyvPageIndexHeader& header);
    bool ReadPageIndexArray(const tagSKyvPageIndexHeader& header, std::list<tagSKyvPageIndex>& entries);
    // The page header at entry slot 0; the cursor is left after its object list (its texts).
    bool ReadPageHeader(const tagSKyvPageIndex& entry, tagSKyvPageHeader& header);
    // The sequential-data header at entry slot 0 with its object list and column records.
    bool ReadSeqHeader(const tagSKyvPageIndex& entry, tagSSequentialDataHeader& header);

    // The object's bytes, at most capacity of them.
    bool ReadBlock(const tagSKyvObject& object, void* target, std::size_t capacity);
    // The same bytes written to the start of another file, without passing through memory.
    bool CopyBlock(const tagSKyvObject& object, int targetFd, std::size_t capacity);
    // A plain structure read with the object's size: longer ones are cut, shorter ones leave the
    // remaining fields as they are.
    template <typename T>
    bool ReadStruct(const tagSKyvObject& object, T& target);
    // count structures, each the object's size apart.
    template <typename T>
    bool ReadArray(const tagSKyvObject& object, uint64_t count, T* targets);
    // A record with trailing texts: its fixed part (the object's size), then as many texts as its
    // stored string count says; the first ones the record holds are kept.
    template <typename Record>
    bool ReadRecord(const tagSKyvObject& object, Record& record);

private:
    bool ReadPrologue();
    bool ReadFixed(uint64_t storedSize, void* target, std::size_t ownSize);
    bool ReadTexts(int32_t storedCount, std::wstring* const* texts, std::size_t held);

    static constexpr std::size_t kWindowSize = 64 * 1024;

    int m_nHandle = -1;              // the descriptor read: m_owned's, or the caller's
    platform::UniqueFd m_owned;      // what Open opened
    std::vector<uint8_t> m_window;   // read-ahead of the bytes at m_nWindowStart
    uint64_t m_nWindowStart = 0;
    uint64_t m_nFileSize = 0;
    uint64_t m_nPos = 0;
    int32_t m_nObjectSize = qmv::wz4::kObjectEntrySize;
};

template <typename SlotOf>
bool CKyvFileReader::ReadObjectList(int32_t count, tagSKyvObject* objectSlots, int slotCount, SlotOf slotOf, int& unknown)
{
    unknown = 0;
    if (count < 0 || !Fits(m_nPos, static_cast<uint64_t>(count), static_cast<uint64_t>(m_nObjectSize)))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        tagSKyvObject object;
        if (!ReadObject(object))
            return false;
        if (object.nObjectType == qmv::wz4::kObjEmpty)
            continue;
        const int slot = slotOf(object.nObjectType);
        if (slot < 0 || slot >= slotCount)
            ++unknown;
        else
            objectSlots[slot] = object;
    }
    return true;
}

template <typename T>
bool CKyvFileReader::ReadStruct(const tagSKyvObject& object, T& target)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (!FitsObject(object) || object.nSize <= 0 || !Seek(static_cast<uint64_t>(object.nOffset)))
        return false;
    T read = target;
    if (!ReadFixed(static_cast<uint64_t>(object.nSize), &read, sizeof(T)))
        return false;
    target = read;
    return true;
}

template <typename T>
bool CKyvFileReader::ReadArray(const tagSKyvObject& object, uint64_t count, T* targets)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (count == 0)
        return true;
    if (object.nOffset <= 0 || object.nSize <= 0 ||
        !Fits(static_cast<uint64_t>(object.nOffset), count, static_cast<uint64_t>(object.nSize)) ||
        !Seek(static_cast<uint64_t>(object.nOffset)))
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        if (!ReadFixed(static_cast<uint64_t>(object.nSize), &targets[i], sizeof(T)))
            return false;
    }
    return true;
}

template <typename Record>
bool CKyvFileReader::ReadRecord(const tagSKyvObject& object, Record& record)
{
    if (!FitsObject(object) || object.nSize <= 0 || !Seek(static_cast<uint64_t>(object.nOffset)))
        return false;
    Record read = record;
    typename Record::Fixed fixed = read;
    if (!ReadFixed(static_cast<uint64_t>(object.nSize), &fixed, Record::GetStructSize()))
        return false;
    static_cast<typename Record::Fixed&>(read) = fixed;
    const auto texts = read.GetTexts();
    if (!ReadTexts(read.nStringCount, texts.data(), texts.size()))
        return false;
    record = std::move(read);
    return true;
}
