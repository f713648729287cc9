#pragma once
// The data files of a history: a channel's signal blocks behind a 32-byte header, and the
// notification or parameter-change blocks behind a 40-byte header. Each holds one block object:
// the block being filled while recording, the block last loaded while reading.

#include <memory>
#include <string>

#include "kzohistory/HistoryFile.h"
#include "kzohistory/RecordDataBlocks.h"
#include "kzohistory/SignalDataBlock.h"

class CSignalDataFile : public CHistoryDataFile {
public:
    static constexpr DWORD kHeaderLength = 32;

    CSignalDataFile(const std::wstring& strFolder, const GUID& guid, int nAccess, const std::wstring& strFileName);
    ~CSignalDataFile() override;

    CSignalDataBlock& GetBlock() { return *m_pBlock; }
    // Writes the header when opened for writing; once.
    void Close();

private:
    void WriteHeader();

    GUID m_Guid;
    DWORD m_nBlockFixedLength = SSignalBlockData::kFixedLength;
    std::unique_ptr<CSignalDataBlock> m_pBlock;
    bool m_bClosed = false;
};

template <typename TBlock>
class CRecordDataFile : public CHistoryDataFile {
public:
    static constexpr DWORD kHeaderLength = 40;
    static constexpr DWORD kRecordFixedLength = 24;

    CRecordDataFile(const std::wstring& strFolder, const GUID& guid, int nAccess, const std::wstring& strFileName);
    ~CRecordDataFile() override;

    TBlock& GetBlock() { return *m_pBlock; }
    void Close();

private:
    void WriteHeader();

    GUID m_Guid;
    DWORD m_nBlockHeaderLength = TBlock::kHeaderLength;
    DWORD m_nRecordFixedLength = kRecordFixedLength;
    std::unique_ptr<TBlock> m_pBlock;
    bool m_bClosed = false;
};

class CNotifDataFile : public CRecordDataFile<CNotifDataBlock> {
public:
    using CRecordDataFile::CRecordDataFile;
};

class CParamDataFile : public CRecordDataFile<CParamDataBlock> {
public:
    using CRecordDataFile::CRecordDataFile;
};

extern template class CRecordDataFile<CNotifDataBlock>;
extern template class CRecordDataFile<CParamDataBlock>;
