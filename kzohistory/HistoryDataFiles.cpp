/*
 * Each file object joins a header at offset 0 with one block object that works on the data behind
 * it. Opening a file with content takes the GUID and the block's lengths from the stored header,
 * while a new writable file gets a header at once. Close writes that header again, and the
 * destructor calls Close for files left open.
 */
#include "kzohistory/HistoryDataFiles.h"

#include "platform/BinaryIO.h"

namespace {

// Every data-file header begins alike: its length, a zero, the history's GUID and a zero.
void ReadDataHeaderStart(platform::BinaryReader& header, GUID& guid)
{
    header.Skip(8);
    header.Read(guid);
    header.Skip(4);
}

platform::BinaryWriter WriteDataHeaderStart(DWORD nHeaderLength, const GUID& guid)
{
    platform::BinaryWriter header;
    header.Write(nHeaderLength);
    header.Write(DWORD{0});
    header.Write(guid);
    header.Write(DWORD{0});
    return header;
}

}  // namespace

// --- CSignalDataFile

CSignalDataFile::CSignalDataFile(const std::wstring& strFolder, const GUID& guid, int nAccess,
                                 const std::wstring& strFileName)
    : CHistoryDataFile(strFolder, strFileName, nAccess), m_Guid(guid)
{
    if (HasStoredContent()) {
        const std::vector<uint8_t> bytes = ReadHeaderBytes(kHeaderLength);
        platform::BinaryReader header(bytes);
        ReadDataHeaderStart(header, m_Guid);
        // The common start covers bytes 0 to 27 (4 + 4 + 16 + 4), so this DWORD is the one at
        // offset 28.
        header.Read(m_nBlockFixedLength);
    } else if (IsWriteAccess(GetAccess())) {
        // A file that was never closed still reads as a data file.
        WriteHeader();
    }
    // Made after the header is read, so that the block gets the length stored in the file and not
    // the default.
    m_pBlock = std::make_unique<CSignalDataBlock>(m_File, m_nBlockFixedLength, kHeaderLength);
}

CSignalDataFile::~CSignalDataFile()
{
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from here; writers close the file themselves.
    }
}

void CSignalDataFile::Close()
{
    if (m_bClosed)
        return;
    // Set before the write, so a Close that threw is not tried again by the destructor.
    m_bClosed = true;
    if (IsWriteAccess(GetAccess()))
        WriteHeader();
}

void CSignalDataFile::WriteHeader()
{
    platform::BinaryWriter header = WriteDataHeaderStart(kHeaderLength, m_Guid);
    header.Write(SSignalBlockData::kFixedLength);
    m_File.Seek(0);
    m_File.Write(header.Data().data(), header.Size());
}

// --- CRecordDataFile

template <typename TBlock>
CRecordDataFile<TBlock>::CRecordDataFile(const std::wstring& strFolder, const GUID& guid, int nAccess,
                                         const std::wstring& strFileName)
    : CHistoryDataFile(strFolder, strFileName, nAccess), m_Guid(guid)
{
    if (HasStoredContent()) {
        const std::vector<uint8_t> bytes = ReadHeaderBytes(kHeaderLength);
        platform::BinaryReader header(bytes);
        ReadDataHeaderStart(header, m_Guid);
        header.Read(m_nBlockHeaderLength);
        header.Read(m_nRecordFixedLength);
    } else if (IsWriteAccess(GetAccess())) {
        WriteHeader();
    }
    // Here too the block comes last: both lengths may just have been replaced by those of the
    // file.
    m_pBlock = std::make_unique<TBlock>(m_File, m_nBlockHeaderLength, m_nRecordFixedLength, kHeaderLength);
}

template <typename TBlock>
CRecordDataFile<TBlock>::~CRecordDataFile()
{
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from here; writers close the file themselves.
    }
}

template <typename TBlock>
void CRecordDataFile<TBlock>::Close()
{
    if (m_bClosed)
        return;
    m_bClosed = true;
    if (IsWriteAccess(GetAccess()))
        WriteHeader();
}

template <typename TBlock>
void CRecordDataFile<TBlock>::WriteHeader()
{
    platform::BinaryWriter header = WriteDataHeaderStart(kHeaderLength, m_Guid);
    header.Write(TBlock::kHeaderLength);
    header.Write(kRecordFixedLength);
    // Fills the header up to its 40 bytes: 28 of common start and three DWORDs. The constructor
    // does not read this one.
    header.Write(DWORD{0});
    m_File.Seek(0);
    m_File.Write(header.Data().data(), header.Size());
}

// The member definitions are in this source file only, so a further block type needs its own line
// here and an extern declaration in the header.
template class CRecordDataFile<CNotifDataBlock>;
template class CRecordDataFile<CParamDataBlock>;
