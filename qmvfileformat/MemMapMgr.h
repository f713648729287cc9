#pragma once
// Page values kept in a memory-mapped temporary file instead of ordinary memory. The file is
// written and read in windows aligned to the mapping granularity, one window mapped at a time.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "platform/Files.h"

// A temporary file, its mapping and the current window.
class CMemMapMgr {
public:
    static constexpr uint64_t kChunkSize = 64 * 1024;   // bytes per sequential window

    CMemMapMgr() = default;
    virtual ~CMemMapMgr();
    CMemMapMgr(const CMemMapMgr&) = delete;
    CMemMapMgr& operator=(const CMemMapMgr&) = delete;

    // Creates a uniquely named "~temp" file in the temporary folder; true when it is open.
    bool CreateTempFile();
    // Replaces the mapping by one of exactly nSize bytes (the file grows to it).
    bool CreateFileMap(uint64_t nSize);
    // Unmaps the current window and maps nCount bytes at nOffset. The count is cut to the end
    // of the mapping and written back; an empty range, or an offset at or past the end, gives
    // null (count 0). Returns the address of the byte at nOffset.
    void* MapView(uint64_t nOffset, uint64_t& nCount);
    // Unmaps, closes and deletes the temporary file; returns true.
    bool Close();

    // A view of the whole mapping, independent of the current window; none without a mapping.
    std::optional<platform::MappedFile::View> MapWholeFile();

    // Exchanges files, mappings and windows with another manager.
    void Swap(CMemMapMgr& other) noexcept
    {
        std::swap(m_hFile, other.m_hFile);
        std::swap(m_hMap, other.m_hMap);
        std::swap(m_szFileName, other.m_szFileName);
        std::swap(m_nMapSize, other.m_nMapSize);
        std::swap(m_pView, other.m_pView);
    }

    bool HasFile() const { return m_hFile.IsOpen(); }
    // The temporary file's descriptor (-1 without one): writes through it show in the mapping.
    int GetDescriptor() const { return m_hFile.Descriptor(); }
    const std::wstring& GetFileName() const { return m_szFileName; }
    uint64_t GetMapSize() const { return m_nMapSize; }

protected:
    platform::TempFile m_hFile;
    platform::MappedFile m_hMap;
    std::wstring m_szFileName;   // full path of the temporary file
    uint64_t m_nMapSize = 0;     // bytes
    std::optional<platform::MappedFile::View> m_pView;   // the current window
};

// The temporary file of a page, typed by its element.
template <typename T>
class CTMemMapMgr : public CMemMapMgr {
public:
    // The window the sequential writer fills.
    struct SChunk {
        T* pData = nullptr;
        uint32_t nCount = 0;
    };

    // A count of 0 makes no file.
    explicit CTMemMapMgr(uint64_t nCount = 0, const T* pInitial = nullptr) { Create(nCount, pInitial); }

    // Replaces any previous file by a new one of nCount elements, filled from pInitial when
    // given. False for a count of 0 or when a step fails; then no file is left behind.
    bool Create(uint64_t nCount, const T* pInitial = nullptr)
    {
        if (nCount == 0 || nCount > std::numeric_limits<uint64_t>::max() / sizeof(T))
            return false;
        if (m_hMap.IsOpen() || m_hFile.IsOpen()) {
            Close();
            m_nPos = 0;
            m_Chunk = {};
        }
        bool ok = CreateTempFile() && CreateFileMap(nCount * sizeof(T));
        if (ok && pInitial != nullptr)
            ok = Write(pInitial, nCount);
        if (!ok) {
            Close();
            m_nPos = 0;
            m_Chunk = {};
        }
        return ok;
    }

    // Maps the first window (64 KiB, cut to the mapping) and makes it the current chunk.
    SChunk* GetFirstChunk()
    {
        m_nPos = 0;
        m_Chunk = {};
        uint64_t bytes = kChunkSize;
        void* view = MapView(0, bytes);
        if (view == nullptr)
            return nullptr;
        m_Chunk = {static_cast<T*>(view), static_cast<uint32_t>(bytes / sizeof(T))};
        m_nPos = m_Chunk.nCount;
        return &m_Chunk;
    }

    // Copies nCount elements into the file window by window; true when all were written.
    bool Write(const T* pSource, uint64_t nCount)
    {
        if (GetFirstChunk() == nullptr)
            return nCount == 0;
        uint64_t remaining = nCount;
        while (remaining > 0) {
            const uint64_t n = std::min<uint64_t>(m_Chunk.nCount, remaining);
            if (n == 0)
                break;
            std::memcpy(m_Chunk.pData, pSource, static_cast<std::size_t>(n) * sizeof(T));
            pSource += n;
            remaining -= n;
            if (remaining == 0 || !m_pView)
                break;
            uint64_t bytes = kChunkSize;
            void* view = MapView(m_nPos * sizeof(T), bytes);
            if (view == nullptr) {
                m_Chunk = {};
                break;
            }
            m_Chunk = {static_cast<T*>(view), static_cast<uint32_t>(bytes / sizeof(T))};
            m_nPos += m_Chunk.nCount;
        }
        return remaining == 0;
    }

    void Swap(CTMemMapMgr& other) noexcept
    {
        CMemMapMgr::Swap(other);
        std::swap(m_Chunk, other.m_Chunk);
        std::swap(m_nPos, other.m_nPos);
    }

    const SChunk& GetChunk() const { return m_Chunk; }
    uint64_t GetPos() const { return m_nPos; }   // first element after the current window

private:
    SChunk m_Chunk;
    uint64_t m_nPos = 0;
};
