#pragma once
// A file written and read in place at explicit positions, through a descriptor. The first
// failure is kept: every later write fails too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/UniqueFd.h"

// A file written and read in place at explicit positions, through a descriptor.
class CKyvRBStream {
public:
    CKyvRBStream() = default;
    // The stream closes the descriptor.
    explicit CKyvRBStream(platform::UniqueFd fd);
    ~CKyvRBStream();
    CKyvRBStream(const CKyvRBStream&) = delete;
    CKyvRBStream& operator=(const CKyvRBStream&) = delete;

    bool IsOpen() const { return m_fd.IsOpen(); }
    bool Failed() const { return m_bFailed; }
    // The errno of the first failure (0 when none) and its text.
    int GetError() const { return m_nError; }
    std::wstring GetErrorText() const;
    // Marks the stream failed, as a failed write would.
    bool SetFailed(int nError);

    uint64_t Position() const { return m_nPos; }
    bool Seek(uint64_t nOffset);
    bool SeekToEnd();
    std::optional<uint64_t> Size() const;

    // Writes at the position and moves it past the bytes.
    bool Write(const void* pData, std::size_t nSize);
    bool Write(std::span<const uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }
    // Writes at an offset; the position stays. Stored offsets are 31-bit: a file never grows
    // past that range.
    bool WriteAt(uint64_t nOffset, const void* pData, std::size_t nSize);
    bool WriteZerosAt(uint64_t nOffset, std::size_t nSize);
    // Exactly nSize bytes at an offset; a short read fails without marking the stream failed.
    bool ReadAt(uint64_t nOffset, void* pTarget, std::size_t nSize) const;
    // Makes what was written durable.
    bool Commit();
    void Close();

private:
    platform::UniqueFd m_fd;
    uint64_t m_nPos = 0;
    bool m_bFailed = false;
    int m_nError = 0;
};
