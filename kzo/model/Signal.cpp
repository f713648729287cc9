/*
 * Stores a block of raw sample bytes with its type, count and gain, and turns single samples into
 * physical values on request. The constructor sizes and fills the buffer from the bytes-per-sample
 * table, or SetData later hands over a ready one. The readers go by the type to decide how the
 * bytes are read, so type, count and buffer have to agree.
 */
#include "kzo/model/Signal.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// Sample k of a buffer of T, copied out: the buffer holds raw bytes, possibly unaligned for T.
template <typename T>
float SignalSampleAt(const uint8_t* pBuffer, uint32_t nIndex)
{
    T sample{};
    std::memcpy(&sample, pBuffer + size_t{nIndex} * sizeof sample, sizeof sample);
    // A float holds 24 significant bits, so large 32-bit counts are rounded: 16777217 reads as
    // 16777216.
    return static_cast<float>(sample);
}

}  // namespace

uint32_t SignalBytesPerSample(ESignalDataType eType)
{
    switch (eType) {
    case SIGNAL_DATA_UINT8:
        return 1;
    case SIGNAL_DATA_INT16:
    case SIGNAL_DATA_WCHAR:
        return 2;
    case SIGNAL_DATA_FLOAT:
    case SIGNAL_DATA_INT32:
        return 4;
    default:
        return 0;
    }
}

tagSSignalData::tagSSignalData(uint32_t nCount, ESignalDataType eType, const void* pData, float fGain,
                               std::wstring strUnit, std::wstring strLabel)
    : m_eType(eType), m_nCount(nCount), m_fGain(fGain), m_strUnit(std::move(strUnit)), m_strLabel(std::move(strLabel))
{
    // Widened before multiplying: 1073741824 floats take 4294967296 bytes, which would wrap to 0
    // in 32 bits and pass for an empty signal.
    const uint64_t nBytes = uint64_t{nCount} * SignalBytesPerSample(eType);
    // The count member keeps the value passed in even though no buffer exists, so readers test the
    // buffer as well as the count.
    if (nBytes == 0)
        return;
    // Sizes are reported in 32 bits; a larger buffer would be reported short.
    if (nBytes > std::numeric_limits<uint32_t>::max())
        throw std::bad_alloc();
    m_pBuffer = std::make_unique<uint8_t[]>(nBytes);   // zeroed; an out-of-memory failure propagates
    if (pData != nullptr)
        std::memcpy(m_pBuffer.get(), pData, nBytes);
}

tagSSignalData::~tagSSignalData()
{
    m_pBuffer.reset();
    m_pCustom.reset();
    m_eType = SIGNAL_DATA_NONE;
    m_nCount = 0;
}

void tagSSignalData::SetData(uint32_t nCount, std::unique_ptr<uint8_t[]> pData)
{
    // The type stays as constructed and the previous buffer is freed. The count is not checked
    // against the new buffer, so the caller must pass a matching pair.
    m_nCount = nCount;
    m_pBuffer = std::move(pData);
}

void tagSSignalData::SetCustomData(std::unique_ptr<CSignalCustomData> pCustom)
{
    m_pCustom = std::move(pCustom);
}

uint32_t tagSSignalData::GetDataSizeInBytes() const
{
    if (!m_pBuffer)
        return 0;
    // SetData can set a count that never went through the constructor's size limit, hence the
    // 64-bit product and the cap.
    const uint64_t nBytes = uint64_t{m_nCount} * SignalBytesPerSample(m_eType);
    return nBytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                         : static_cast<uint32_t>(nBytes);
}

tagSSignal::tagSSignal(uint64_t ullTimeStamp, uint32_t nCount, ESignalDataType eType, const void* pData, float fGain,
                       std::wstring strUnit, std::wstring strLabel)
    : m_ullTimeStamp(ullTimeStamp), m_Data(nCount, eType, pData, fGain, std::move(strUnit), std::move(strLabel))
{
}

tagSSignal::~tagSSignal() = default;

float tagSSignal::GetInterval() const
{
    return 1.0f / m_fSampleRate;
}

float tagSSignal::GetPhysValue(uint32_t nIndex) const
{
    const uint8_t* pBuffer = m_Data.GetBuffer();
    // A missing buffer covers empty and custom-data signals; an index at or past the count gives 0
    // instead of reading beyond the samples.
    if (pBuffer == nullptr || nIndex >= m_Data.m_nCount)
        return 0.0f;
    switch (m_Data.m_eType) {
    case SIGNAL_DATA_UINT8:
        return m_Data.m_fGain * static_cast<float>(pBuffer[nIndex]);
    case SIGNAL_DATA_INT16:
        return m_Data.m_fGain * SignalSampleAt<int16_t>(pBuffer, nIndex);
    case SIGNAL_DATA_FLOAT:
        return m_Data.m_fGain * SignalSampleAt<float>(pBuffer, nIndex);
    case SIGNAL_DATA_INT32:
        return m_Data.m_fGain * SignalSampleAt<int32_t>(pBuffer, nIndex);
    default:
        return 0.0f;
    }
}

void tagSSignal::GetByteData(uint32_t& nSize, const uint8_t*& pData) const
{
    // Callers initialise both outputs beforehand, since types without samples leave them
    // untouched. A sample type with no buffer does write them, as size 0 and a null address.
    if (SignalBytesPerSample(m_Data.m_eType) == 0)
        return;
    nSize = m_Data.GetDataSizeInBytes();
    pData = m_Data.GetBuffer();
}

uint32_t tagSSignal::GetDataSizeInBytes() const
{
    return m_Data.GetDataSizeInBytes();
}
