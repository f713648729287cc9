/*
 * Joins successive signals of equal properties into blocks, stores and reloads them, and builds
 * signals from ranges of the loaded samples. Add only collects pointers; the samples are gathered
 * and written in Close. Load fills m_samples, which GetSampleIndex searches by time and which
 * segments share through GetBlockData. Starting or loading another block therefore makes a new
 * m_pData instead of overwriting the old one, so BuildSignal can still copy from blocks this
 * object no longer holds. Close, Load and StoredEndOf must agree on the layout: fixed header,
 * texts, payload.
 */
#include "kzohistory/SignalDataBlock.h"

#include <cstring>

#include "kzohistory/HistoryRecords.h"
#include "kzohistory/HistoryTestPoints.h"
#include "kzohistory/HistoryUtil.h"
#include "kzohistory/KyvException.h"
#include "kzohistory/KyvFile.h"
#include "platform/BinaryIO.h"
#include "platform/Text.h"

namespace {

std::span<const uint8_t> SignalSampleBytes(const tagSSignal& signal)
{
    uint32_t nSize = 0;
    const uint8_t* pData = nullptr;
    signal.GetByteData(nSize, pData);
    // A signal without data counts as zero bytes. Otherwise the span points into the signal's own
    // memory and is valid only while that lives.
    if (pData == nullptr)
        return {};
    return {pData, nSize};
}

// Bytes of the label and unit as stored, after the fixed header: both counts and the units.
ULONGLONG SignalBlockTextBytes(const SSignalBlockData& data)
{
    return ULONGLONG{HistoryStringBytes(data.m_strLabel)} + HistoryStringBytes(data.m_strUnit);
}

}  // namespace

bool SSignalBlockData::HasSameProperties(const SSignalBlockData& other) const
{
    return m_fSampleRate == other.m_fSampleRate && m_fGain == other.m_fGain && m_nDataType == other.m_nDataType &&
           m_strLabel == other.m_strLabel && m_strUnit == other.m_strUnit;
}

CSignalDataBlock::CSignalDataBlock(CKyvFile& file, DWORD nFixedHeaderLength, ULONGLONG ullOffset)
    : CHistoryBlock(file, ullOffset), m_nFixedHeaderLength(nFixedHeaderLength)
{
}

bool CSignalDataBlock::Add(const SSignalPtr& pSignal)
{
    const tagSSignal& signal = *pSignal;
    const std::span<const uint8_t> bytes = SignalSampleBytes(signal);
    if (IsEmpty() || m_bLoaded) {
        m_signals.clear();
        m_bLoaded = false;
        m_pEntry = std::make_unique<SHistoryIndexEntry>();
        m_pEntry->m_ullFirstTimeStamp = signal.m_ullTimeStamp;
        m_pEntry->m_ullOffset = m_ullOffset;
        m_pData = std::make_shared<SSignalBlockData>();
        m_pData->m_fSampleRate = signal.m_fSampleRate;
        m_pData->m_fGain = signal.m_Data.m_fGain;
        m_pData->m_nDataType = static_cast<DWORD>(signal.m_Data.m_eType);
        m_pData->m_strLabel = signal.m_Data.m_strLabel;
        m_pData->m_strUnit = signal.m_Data.m_strUnit;
    } else {
        // Compared in place: a recording offers every small block of a channel here.
        const SSignalBlockData& held = *m_pData;
        const bool bSame = held.m_fSampleRate == signal.m_fSampleRate && held.m_fGain == signal.m_Data.m_fGain &&
                           held.m_nDataType == static_cast<DWORD>(signal.m_Data.m_eType) &&
                           held.m_strLabel == signal.m_Data.m_strLabel && held.m_strUnit == signal.m_Data.m_strUnit;
        // The limit is checked against what is already held, so the last signal taken may carry
        // the block past kFullLength.
        if (!bSame || held.m_nRawLength >= kFullLength)
            return false;
        // The raw length is stored in 32 bits.
        if (bytes.size() > 0xFFFFFFFFull - m_pData->m_nRawLength)
            return false;
    }
    const ULONGLONG nCount = signal.m_Data.m_nCount;
    // The last sample lies nCount - 1 periods after the first: 5 samples at 1000 per second span 4
    // x 10^8 / 1000 = 400000 ticks. An empty signal takes 0, as nCount - 1 would wrap around.
    const ULONGLONG lastOffset = nCount > 0 ? CHistoryUtil::TicksToSample(nCount - 1, signal.m_fSampleRate) : 0;
    m_pEntry->m_ullLastTimeStamp = signal.m_ullTimeStamp + lastOffset;
    m_pData->m_nRawLength += static_cast<DWORD>(bytes.size());
    // The samples are read from the signal again in Close, so they must stay unchanged until then.
    m_signals.push_back(pSignal);
    return true;
}

ULONGLONG CSignalDataBlock::Close()
{
    if (IsEmpty())
        return 0;
    SSignalBlockData& data = *m_pData;
    // The text lengths are known beforehand, so the payload's place is fixed before the header is
    // written: a block at 1000 with 16 bytes of text has its payload at 1000 + 32 + 16 = 1048.
    ULONGLONG next = m_ullOffset + SSignalBlockData::kFixedLength + SignalBlockTextBytes(data);
    if (m_bLoaded || !IsWriteAccess(m_pFile->GetAccess())) {
        next += PayloadBytes({data.m_nCompressed, data.m_nStoredLength, data.m_nRawLength});
    } else {
        std::vector<uint8_t> raw;
        raw.reserve(data.m_nRawLength);
        for (const SSignalPtr& pSignal : m_signals) {
            const std::span<const uint8_t> bytes = SignalSampleBytes(*pSignal);
            raw.insert(raw.end(), bytes.begin(), bytes.end());
        }
        m_pFile->Seek(next);
        const SHistoryPayloadFraming framing = WritePayload(raw);
        data.m_nCompressed = framing.m_nCompressed;
        data.m_nStoredLength = framing.m_nStoredLength;
        data.m_nRawLength = framing.m_nRawLength;
        next += PayloadBytes(framing);
        history_points::Reach(history_points::kBlockPayloadWritten);

        // The header comes last because it holds the framing that WritePayload returned. Its eight
        // 4-byte fields fill the 32 fixed bytes, and the texts then fill the gap up to the
        // payload.
        platform::BinaryWriter header;
        header.Write(data.m_nCompressed);
        header.Write(data.m_nStoredLength);
        header.Write(data.m_nRawLength);
        header.Write(data.m_nReserved);
        header.Write(data.m_fSampleRate);
        header.Write(data.m_fGain);
        header.Write(data.m_nDataType);
        header.Write(DWORD{2});
        header.WriteString32(data.m_strLabel);
        header.WriteString32(data.m_strUnit);
        m_pFile->Seek(m_ullOffset);
        m_pFile->Write(header.Data().data(), header.Size());
    }
    m_signals.clear();
    m_pEntry.reset();
    m_bLoaded = false;
    return next;
}

void CSignalDataBlock::Load(const SHistoryIndexEntry& entry)
{
    // Another entry naming the block already held: its samples are those bytes again.
    if (m_bLoaded && m_pData && m_pEntry && m_ullOffset == entry.m_ullOffset) {
        *m_pEntry = entry;
        return;
    }
    // The block being filled is finished before another is read in its place.
    if (!m_bLoaded && !IsEmpty())
        Close();
    m_signals.clear();
    m_pEntry.reset();
    m_pData.reset();
    m_bLoaded = false;

    if (m_nFixedHeaderLength < SSignalBlockData::kFixedLength)
        m_pFile->ThrowEndOfFile();
    m_pFile->Seek(entry.m_ullOffset);
    m_pFile->RequireRemaining(m_nFixedHeaderLength);
    // A header longer than 32 bytes is read whole and its extra bytes are ignored, so the texts
    // are found right behind it.
    std::vector<uint8_t> fixed(m_nFixedHeaderLength);
    m_pFile->Read(fixed.data(), fixed.size());

    auto data = std::make_shared<SSignalBlockData>();
    platform::BinaryReader reader(fixed);
    reader.Read(data->m_nCompressed);
    reader.Read(data->m_nStoredLength);
    reader.Read(data->m_nRawLength);
    reader.Read(data->m_nReserved);
    reader.Read(data->m_fSampleRate);
    reader.Read(data->m_fGain);
    reader.Read(data->m_nDataType);
    reader.Read(data->m_nTextCount);
    // Every stored string takes at least its 4-byte count.
    if (data->m_nTextCount > m_pFile->GetRemaining() / 4)
        m_pFile->ThrowEndOfFile();
    // Texts after the second are read and dropped, since the payload begins only behind the last
    // one. With fewer than two, the missing ones keep their default value.
    for (DWORD i = 0; i < data->m_nTextCount; ++i) {
        std::wstring text;
        m_pFile->ReadString(text);
        if (i == 0)
            data->m_strLabel = std::move(text);
        else if (i == 1)
            data->m_strUnit = std::move(text);
    }
    data->m_samples = ReadPayload({data->m_nCompressed, data->m_nStoredLength, data->m_nRawLength});

    m_pData = std::move(data);
    m_pEntry = std::make_unique<SHistoryIndexEntry>(entry);
    m_ullOffset = entry.m_ullOffset;
    m_bLoaded = true;
}

ULONGLONG CSignalDataBlock::StoredEndOf(const SHistoryIndexEntry& entry)
{
    if (m_nFixedHeaderLength < SSignalBlockData::kFixedLength)
        m_pFile->ThrowEndOfFile();
    m_pFile->Seek(entry.m_ullOffset);
    m_pFile->RequireRemaining(m_nFixedHeaderLength);
    std::vector<uint8_t> fixed(m_nFixedHeaderLength);
    m_pFile->Read(fixed.data(), fixed.size());
    platform::BinaryReader reader(fixed);
    SHistoryPayloadFraming framing;
    DWORD nTextCount = 0;
    reader.Read(framing.m_nCompressed);
    reader.Read(framing.m_nStoredLength);
    reader.Read(framing.m_nRawLength);
    // Passes over the reserved field, rate, gain and data type, 4 bytes each.
    reader.Skip(16);
    reader.Read(nTextCount);
    ULONGLONG end = entry.m_ullOffset + m_nFixedHeaderLength;
    for (DWORD i = 0; i < nTextCount; ++i) {
        DWORD nUnits = 0;
        m_pFile->RequireRemaining(sizeof nUnits);
        m_pFile->Read(&nUnits, sizeof nUnits);
        // The factor 2ull keeps the product in 64 bits; in 32 bits a count of 0x80000000 units
        // would come out as 0 bytes. Starting at 1032, two texts of 2 units each move the end to
        // 1040 and then to 1048.
        end += sizeof nUnits + 2ull * nUnits;
        m_pFile->RequireRemaining(2ull * nUnits);
        m_pFile->Seek(end);
    }
    return end + PayloadBytes(framing);
}

ULONGLONG CSignalDataBlock::GetSampleIndex(ULONGLONG ullTimeStamp) const
{
    // Samples are present only after Load, so a block still being filled gives 0 as well.
    if (!m_pData || !m_pEntry || m_pData->GetSampleCount() == 0)
        return 0;
    const ULONGLONG start = m_pEntry->m_ullFirstTimeStamp;
    if (ullTimeStamp <= start)
        return 0;
    const ULONGLONG offset = ullTimeStamp - start;
    const float rate = m_pData->m_fSampleRate;
    // Largest i in [0, count) with trunc(i x 10^8 / r) <= offset; the ticks grow with i.
    ULONGLONG lo = 0;
    ULONGLONG hi = m_pData->GetSampleCount() - 1;
    while (lo < hi) {
        // Dividing instead would miss exact hits: at 300 samples per second index 1 is stamped
        // 333333, and 333333 x 300 / 10^8 truncates to 0. The midpoint rounds up so that lo = mid
        // makes progress; with lo 0 and hi 1, rounding down would pick 0 again and loop without
        // end.
        const ULONGLONG mid = lo + (hi - lo + 1) / 2;
        if (CHistoryUtil::TicksToSample(mid, rate) <= offset)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

SSignalPtr CSignalDataBlock::BuildSignal(std::span<const SSignalSegment> segments)
{
    if (segments.empty())
        return nullptr;
    ULONGLONG nCount = 0;
    for (const SSignalSegment& segment : segments)
        nCount += segment.GetSampleCount();
    // The first segment must have a block even when it selects no samples. The properties of later
    // segments are not compared with it, so the caller must pass matching ones.
    const SSignalBlockData& first = *segments.front().m_pBlock;
    auto pSignal = std::make_shared<tagSSignal>(segments.front().m_ullTimeStamp, 0,
                                                static_cast<ESignalDataType>(first.m_nDataType), nullptr,
                                                first.m_fGain, first.m_strUnit, first.m_strLabel);
    pSignal->m_fSampleRate = first.m_fSampleRate;
    auto buffer = std::make_unique<uint8_t[]>(nCount * 4);
    uint8_t* target = buffer.get();
    for (const SSignalSegment& segment : segments) {
        const ULONGLONG n = segment.GetSampleCount();
        // A segment of no samples may also have no block, so it is skipped before m_pBlock is
        // used.
        if (n == 0)
            continue;
        // GetSampleCount has cut the range to the samples present, so the copy stays inside the
        // block. With segments of 3 and 2 samples the buffer has 20 bytes and the second part
        // lands at byte 12.
        std::memcpy(target, segment.m_pBlock->m_samples.data() + segment.m_nFirst * 4, n * 4);
        target += n * 4;
    }
    pSignal->SetData(static_cast<uint32_t>(nCount), std::move(buffer));
    return pSignal;
}
