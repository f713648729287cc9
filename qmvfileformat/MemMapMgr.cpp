/*
 * Backs a memory mapping with a temporary file and hands it out one window at a time.
 * CreateTempFile has to come first, since CreateFileMap maps that file's descriptor; MapView then
 * serves ranges inside m_nMapSize. A pointer from MapView lives only as long as m_pView, so the
 * next MapView, CreateFileMap or Close ends it.
 */
#include "qmvfileformat/MemMapMgr.h"

#include <system_error>

namespace {

constexpr std::size_t kMaxTempPath = 512;

}  // namespace

CMemMapMgr::~CMemMapMgr()
{
    Close();
}

bool CMemMapMgr::CreateTempFile()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error || folder.empty() || folder.wstring().size() >= kMaxTempPath)
        return false;
    m_hFile = platform::TempFile("~temp", folder);
    if (!m_hFile.IsOpen()) {
        m_szFileName.clear();
        return false;
    }
    m_szFileName = m_hFile.Path().wstring();
    return true;
}

bool CMemMapMgr::CreateFileMap(uint64_t nSize)
{
    m_pView.reset();
    m_hMap.Close();
    m_nMapSize = nSize;
    if (!m_hFile.IsOpen())
        return false;
    return m_hMap.Create(m_hFile.Descriptor(), nSize);
}

void* CMemMapMgr::MapView(uint64_t nOffset, uint64_t& nCount)
{
    m_pView.reset();
    // An offset at or past the end would otherwise underflow the remaining size.
    if (nOffset >= m_nMapSize) {
        nCount = 0;
        return nullptr;
    }
    // In a mapping of 100000 bytes, a request for 65536 bytes at offset 65536 is cut to 34464.
    if (nCount > m_nMapSize - nOffset)
        nCount = m_nMapSize - nOffset;
    if (nCount == 0)
        return nullptr;
    m_pView = m_hMap.Map(nOffset, static_cast<std::size_t>(nCount));
    return m_pView ? m_pView->Data() : nullptr;
}

bool CMemMapMgr::Close()
{
    // Released from the top down: the window, then the mapping it belongs to, then the file
    // beneath.
    m_pView.reset();
    m_hMap.Close();
    m_hFile.Close();
    m_szFileName.clear();
    m_nMapSize = 0;
    return true;
}

std::optional<platform::MappedFile::View> CMemMapMgr::MapWholeFile()
{
    if (!m_hMap.IsOpen() || m_nMapSize == 0)
        return std::nullopt;
    return m_hMap.Map(0, static_cast<std::size_t>(m_nMapSize));
}
