/*
 * Reads a WZ4 file through one cursor, m_nPos, checking sizes and offsets against the file size
 * before using them. Opening parses the file header once to learn how large the file's object
 * entries are, since later object lists are read with that size. From there a caller walks down:
 * file header, page index header, page index, then the page or sequential header and the data
 * blocks an entry points to. Stored record sizes come from the file, so shorter or longer records
 * than the structures here can still be read. The header readers fill a local copy and assign the
 * caller's object only after success.
 */
#include "qmvfileformat/Wz4Reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "platform/Files.h"
#include "platform/Text.h"

using namespace qmv::wz4;

CKyvFileReader::~CKyvFileReader() { Close(); }

// Returns 1 when the file is ready, 0 when it cannot be opened or is not a regular file, and 2
// when its header cannot be read.
int CKyvFileReader::Open(const std::filesystem::path& path)
{
    Close();
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return 0;
    const int result = Attach(fd.Get());
    // Ownership is taken only if Attach kept the handle. After a failure m_nHandle is -1, so fd
    // still owns the descriptor and closes it on return.
    if (m_nHandle == fd.Get())
        m_owned = std::move(fd);
    return result;
}

// Works on a descriptor that stays the caller's: m_owned is left empty, so Close forgets the
// handle without closing it.
int CKyvFileReader::Attach(int handle)
{
    Close();
    if (handle < 0)
        return 0;
    struct stat st {};
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    m_nHandle = handle;
    // The size is taken once here and bounds all later checks; data appended afterwards stays out
    // of reach until the file is attached again.
    m_nFileSize = static_cast<uint64_t>(st.st_size);
    m_nPos = 0;
    if (!ReadPrologue()) {
        Close();
        return 2;
    }
    return 1;
}

void CKyvFileReader::Close()
{
    m_owned.Reset();
    m_nHandle = -1;
    m_nFileSize = 0;
    m_nPos = 0;
    m_nObjectSize = kObjectEntrySize;
    m_window.clear();
    m_nWindowStart = 0;
}

bool CKyvFileReader::ReadPrologue()
{
    tagSKyvFileHeader header;
    if (!ReadFileHeader(header))
        return false;
    m_nObjectSize = header.nObjectSize;
    return true;
}

// Tells whether count items of size bytes lie within the file from offset. Dividing the room
// instead of multiplying avoids overflow: with 60 bytes left and items of 8, 60 / 8 = 7, so 7 fit
// and 8 do not. Nothing to read fits even at the very end of the file.
bool CKyvFileReader::Fits(uint64_t offset, uint64_t count, uint64_t size) const
{
    if (offset > m_nFileSize)
        return false;
    const uint64_t room = m_nFileSize - offset;
    if (count == 0 || size == 0)
        return true;
    return count <= room / size;
}

// A zero size passes here, which is why callers that need data also test nSize <= 0. Offset 0 is
// refused, as the file header lies there.
bool CKyvFileReader::FitsObject(const tagSKyvObject& object) const
{
    return object.nOffset > 0 && object.nSize >= 0 &&
           Fits(static_cast<uint64_t>(object.nOffset), 1, static_cast<uint64_t>(object.nSize));
}

bool CKyvFileReader::Seek(uint64_t offset)
{
    if (m_nHandle < 0 || offset > m_nFileSize)
        return false;
    m_nPos = offset;
    return true;
}

// Reads exactly count bytes or fails with the cursor unmoved; a count of zero is a failure.
bool CKyvFileReader::ReadBytes(void* target, std::size_t count)
{
    if (m_nHandle < 0 || count == 0 || !Fits(m_nPos, 1, count))
        return false;
    // Records and texts are small and close together: they are served from one read-ahead window.
    const bool inWindow = m_nPos >= m_nWindowStart && m_nPos - m_nWindowStart + count <= m_window.size();
    if (!inWindow && count < kWindowSize) {
        // The window starts at the cursor and is cut at the end of the file. The Fits check above
        // ensures it still holds count bytes.
        const auto length = static_cast<std::size_t>(std::min<uint64_t>(kWindowSize, m_nFileSize - m_nPos));
        m_window.resize(length);
        if (!platform::ReadAllAt(m_nHandle, m_window.data(), length, m_nPos)) {
            // A partly filled window must not serve later reads, so it is emptied.
            m_window.clear();
            return false;
        }
        m_nWindowStart = m_nPos;
    }
    if (count < kWindowSize) {
        std::memcpy(target, m_window.data() + (m_nPos - m_nWindowStart), count);
    } else if (!platform::ReadAllAt(m_nHandle, target, count, m_nPos)) {
        return false;
    }
    m_nPos += count;
    return true;
}

bool CKyvFileReader::Skip(uint64_t count)
{
    if (!Fits(m_nPos, 1, count))
        return false;
    m_nPos += count;
    return true;
}

// The count is in UTF-16 units, and the text ends at its first zero. A 16-unit field holding "abc"
// yields 3 characters, while the cursor still moves over all 2 + 32 bytes. A count below 1 gives
// an empty text.
bool CKyvFileReader::ReadText(std::wstring& text)
{
    int16_t count = 0;
    if (!ReadBytes(&count, sizeof(count)))
        return false;
    if (count < 1) {
        text.clear();
        return true;
    }
    std::u16string units(static_cast<std::size_t>(count), u'\0');
    if (!ReadBytes(units.data(), units.size() * 2))
        return false;
    if (const auto zero = units.find(u'\0'); zero != std::u16string::npos)
        units.resize(zero);
    text = platform::FromUtf16(units);
    return true;
}

bool CKyvFileReader::ReadObject(tagSKyvObject& object)
{
    tagSKyvObject read;
    if (!ReadFixed(static_cast<uint64_t>(std::max(m_nObjectSize, 0)), &read, sizeof(read)))
        return false;
    object = read;
    return true;
}

// Reads storedSize bytes at the cursor, keeping the first ownSize of them in target.
bool CKyvFileReader::ReadFixed(uint64_t storedSize, void* target, std::size_t ownSize)
{
    if (storedSize == 0 || !Fits(m_nPos, 1, storedSize))
        return false;
    const std::size_t kept = static_cast<std::size_t>(std::min<uint64_t>(storedSize, ownSize));
    if (!ReadBytes(target, kept))
        return false;
    return Skip(storedSize - kept);
}

// Surplus texts are read and dropped so that the cursor passes them: of 12 stored and 10 held, 10
// are kept. With fewer stored, the remaining targets stay untouched.
bool CKyvFileReader::ReadTexts(int32_t storedCount, std::wstring* const* texts, std::size_t held)
{
    if (storedCount <= 0)
        return true;
    // Each text takes at least its two-byte count.
    if (!Fits(m_nPos, static_cast<uint64_t>(storedCount), 2))
        return false;
    std::vector<std::wstring> read(std::min<std::size_t>(held, static_cast<std::size_t>(storedCount)));
    for (int32_t i = 0; i < storedCount; ++i) {
        std::wstring text;
        if (!ReadText(text))
            return false;
        if (static_cast<std::size_t>(i) < read.size())
            read[static_cast<std::size_t>(i)] = std::move(text);
    }
    for (std::size_t i = 0; i < read.size(); ++i)
        *texts[i] = std::move(read[i]);
    return true;
}

bool CKyvFileReader::ReadFileHeader(tagSKyvFileHeader& header)
{
    if (!Seek(0))
        return false;
    uint16_t storedSize = 0;
    if (!ReadBytes(&storedSize, sizeof(storedSize)))
        return false;
    tagSKyvFileHeader read;
    // The stored size does not include its own two bytes; the fixed part is counted from behind
    // them.
    if (!ReadFixed(storedSize, &read, offsetof(tagSKyvFileHeader, sObjects)))
        return false;
    if (read.nObjectSize <= 0)
        return false;
    const int32_t savedObjectSize = m_nObjectSize;
    // The object list must be read with the size this header declares. The member is then
    // restored, and ReadPrologue makes the new size permanent.
    m_nObjectSize = read.nObjectSize;
    int unknown = 0;
    const bool listed = ReadObjectList(read.nObjectCount, read.sObjects, 3, FileHeaderSlot, unknown);
    m_nObjectSize = savedObjectSize;
    if (!listed)
        return false;
    read.nObjectCount -= unknown;
    header = read;
    return true;
}

bool CKyvFileReader::ReadPageIndexHeader(const tagSKyvFileHeader& file, tagSKyvPageIndexHeader& header)
{
    const tagSKyvObject& object = file.sObjects[0];
    if (!FitsObject(object) || object.nSize <= 0 || !Seek(static_cast<uint64_t>(object.nOffset)))
        return false;
    tagSKyvPageIndexHeader read;
    if (!ReadFixed(static_cast<uint64_t>(object.nSize), &read, kPageIndexHeaderFixedSize))
        return false;
    int unknown = 0;
    if (!ReadObjectList(read.nObjectCount, read.sObjects, 1, PageIndexHeaderSlot, unknown))
        return false;
    read.nObjectCount -= unknown;
    header = read;
    return true;
}

// Entries come back in file order; one unreadable entry fails the whole call and leaves the
// caller's list as it was.
bool CKyvFileReader::ReadPageIndexArray(const tagSKyvPageIndexHeader& header, std::list<tagSKyvPageIndex>& entries)
{
    const tagSKyvObject& object = header.sObjects[0];
    if (header.nPageCount < 0)
        return false;
    std::list<tagSKyvPageIndex> read;
    if (header.nPageCount > 0) {
        // This is a lower bound that stops absurd page counts early, because each entry's object
        // list follows its fixed part and takes further room. For the same reason entries are read
        // in sequence, not by computed offset.
        if (object.nOffset <= 0 || object.nSize <= 0 ||
            !Fits(static_cast<uint64_t>(object.nOffset), static_cast<uint64_t>(header.nPageCount),
                  static_cast<uint64_t>(object.nSize)) ||
            !Seek(static_cast<uint64_t>(object.nOffset)))
            return false;
    }
    for (int32_t i = 0; i < header.nPageCount; ++i) {
        tagSKyvPageIndex entry;
        if (!ReadFixed(static_cast<uint64_t>(object.nSize), &entry, kPageIndexEntryFixedSize))
            return false;
        int unknown = 0;
        if (!ReadObjectList(entry.nObjectCount, entry.sObjects, 4, PageIndexEntrySlot, unknown))
            return false;
        entry.nObjectCount -= unknown;
        read.push_back(entry);
    }
    entries = std::move(read);
    return true;
}

bool CKyvFileReader::ReadPageHeader(const tagSKyvPageIndex& entry, tagSKyvPageHeader& header)
{
    const tagSKyvObject& object = entry.sObjects[0];
    if (!FitsObject(object) || object.nSize <= 0 || !Seek(static_cast<uint64_t>(object.nOffset)))
        return false;
    tagSKyvPageHeader read;
    if (!ReadFixed(static_cast<uint64_t>(object.nSize), &read, kPageHeaderFixedSize))
        return false;
    int unknown = 0;
    if (!ReadObjectList(read.nObjectCount, read.sObjects, kPageHeaderObjectCount, PageHeaderSlot, unknown))
        return false;
    read.nObjectCount -= unknown;
    header = read;
    return true;
}

// Uses the same slot 0 of the entry as ReadPageHeader and does not check the kind of page, so the
// caller must know which header is there.
bool CKyvFileReader::ReadSeqHeader(const tagSKyvPageIndex& entry, tagSSequentialDataHeader& header)
{
    const tagSKyvObject& object = entry.sObjects[0];
    if (!FitsObject(object) || object.nSize <= 0 || !Seek(static_cast<uint64_t>(object.nOffset)))
        return false;
    tagSSequentialDataHeaderFixed fixed;
    if (!ReadFixed(static_cast<uint64_t>(object.nSize), &fixed, kSeqHeaderFixedSize))
        return false;
    int unknown = 0;
    if (!ReadObjectList(fixed.nObjectCount, fixed.sObjects, kSeqHeaderObjectCount, SeqHeaderSlot, unknown))
        return false;
    fixed.nObjectCount -= unknown;
    if (fixed.nColumnCount < 0 || fixed.nColumnRecordSize <= 0 || fixed.nColumnTextCount < 0)
        return false;
    // Each column takes at least its fixed part and the two-byte count of each text.
    const uint64_t columnMinimum =
        static_cast<uint64_t>(fixed.nColumnRecordSize) + 2 * static_cast<uint64_t>(fixed.nColumnTextCount);
    // Done before the columns are allocated: with records of 40 bytes and 10 texts a column needs
    // at least 60 bytes, so 6000 remaining bytes allow at most 100 columns.
    if (!Fits(m_nPos, static_cast<uint64_t>(fixed.nColumnCount), columnMinimum))
        return false;
    tagSSequentialDataHeader read;
    read.SetColumnCount(fixed.nColumnCount);
    for (int32_t i = 0; i < fixed.nColumnCount; ++i) {
        tagSXDataInfo& column = *read.GetColumn(i);
        // Starting from the column's own values keeps them for fields that a shorter stored record
        // lacks.
        tagSXDataInfoFixed factor = column;
        if (!ReadFixed(static_cast<uint64_t>(fixed.nColumnRecordSize), &factor, tagSXDataInfo::GetStructSize()))
            return false;
        static_cast<tagSXDataInfoFixed&>(column) = factor;
        const auto texts = column.GetTexts();
        if (!ReadTexts(fixed.nColumnTextCount, texts.data(), texts.size()))
            return false;
    }
    // The column array and its count stay in step; the stored fields take the rest.
    fixed.nColumnCount = read.nColumnCount;
    static_cast<tagSSequentialDataHeaderFixed&>(read) = fixed;
    header = read;
    return true;
}

// Copies at most capacity bytes and still succeeds when the block is shorter, leaving the rest of
// target untouched. The cursor stops after the copied bytes, not at the block's end.
bool CKyvFileReader::ReadBlock(const tagSKyvObject& object, void* target, std::size_t capacity)
{
    if (!FitsObject(object) || object.nSize <= 0 || !Seek(static_cast<uint64_t>(object.nOffset)))
        return false;
    const std::size_t count = std::min<std::size_t>(capacity, static_cast<std::size_t>(object.nSize));
    return ReadBytes(target, count);
}

bool CKyvFileReader::CopyBlock(const tagSKyvObject& object, int targetFd, std::size_t capacity)
{
    if (m_nHandle < 0 || !FitsObject(object) || object.nSize <= 0 || capacity == 0)
        return false;
    const std::size_t count = std::min<std::size_t>(capacity, static_cast<std::size_t>(object.nSize));
    const auto offset = static_cast<uint64_t>(object.nOffset);
    if (!platform::CopyAllAt(m_nHandle, offset, targetFd, 0, count))
        return false;
    // The copy bypasses the cursor, so it is set here to where ReadBlock would leave it.
    m_nPos = offset + count;
    return true;
}
