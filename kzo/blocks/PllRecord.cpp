/*
 * Checks controller records and decodes their bytes for the PLL items. PllRecordData is the gate:
 * the functions that put a value or text on a pin call it first and stop if it returns nothing,
 * the reason having been logged under the item's name. The span it returns only borrows the
 * record's buffer, so it must not outlive the record.
 */
#include "kzo/blocks/PllRecord.h"

#include <bit>

#include "kzo/blocks/HWPrimitive.h"
#include "kzo/model/LumoAcqData.h"
#include "kzo/model/KzoInterface.h"

std::optional<std::span<const uint8_t>> PllRecordData(const tagSLumoAcqDataEx* pRecord, const wchar_t* pszItem)
{
    if (pRecord == nullptr) {
        KzoInterface::WriteToLog(0, L"%s: a controller record without data was dropped", pszItem);
        return std::nullopt;
    }
    // Tested before the cast to size_t below, which would turn -1 into a huge length.
    if (pRecord->m_nDataSize < 0) {
        KzoInterface::WriteToLog(0, L"%s: a controller record with data size %d was dropped", pszItem,
                                 pRecord->m_nDataSize);
        return std::nullopt;
    }
    if (pRecord->m_nDataSize > 0 && pRecord->m_pData == nullptr) {
        KzoInterface::WriteToLog(0, L"%s: a controller record of %d bytes holds no data and was dropped", pszItem,
                                 pRecord->m_nDataSize);
        return std::nullopt;
    }
    // Empty is a valid result and differs from nullopt: a text record becomes an empty string,
    // while PllRecordToLong still drops it as too short.
    if (pRecord->m_nDataSize == 0)
        return std::span<const uint8_t>();
    return std::span<const uint8_t>(pRecord->m_pData.get(), static_cast<size_t>(pRecord->m_nDataSize));
}

// Puts the word together lowest byte first, whatever the host's byte order or the alignment: 01 02
// 00 00 gives 513. The caller must make sure that four bytes follow nOffset.
uint32_t PllReadWord(std::span<const uint8_t> bytes, size_t nOffset)
{
    return static_cast<uint32_t>(bytes[nOffset]) | static_cast<uint32_t>(bytes[nOffset + 1]) << 8 |
           static_cast<uint32_t>(bytes[nOffset + 2]) << 16 | static_cast<uint32_t>(bytes[nOffset + 3]) << 24;
}

float PllReadFloat(std::span<const uint8_t> bytes, size_t nOffset)
{
    // Keeps the bits and does not convert the number: 0x3F800000 becomes 1.0.
    return std::bit_cast<float>(PllReadWord(bytes, nOffset));
}

void PllRecordToLong(CHWPrimitive& item, const tagSLumoAcqDataEx* pRecord, EKzoPinType eType, const wchar_t* pszItem)
{
    const auto bytes = PllRecordData(pRecord, pszItem);
    if (!bytes)
        return;
    // Four bytes are needed for the read below; any beyond them are ignored.
    if (bytes->size() < 4) {
        KzoInterface::WriteToLog(0, L"%s: a controller value of %d bytes was dropped", pszItem,
                                 static_cast<int>(bytes->size()));
        return;
    }
    int32_t nValue = static_cast<int32_t>(PllReadWord(*bytes, 0));
    item.SetLongData(eType, pRecord->m_ullTimeStamp, &nValue);
}

void PllRecordToString(CHWPrimitive& item, const tagSLumoAcqDataEx* pRecord, EKzoPinType eType,
                       const wchar_t* pszItem)
{
    const auto bytes = PllRecordData(pRecord, pszItem);
    if (!bytes)
        return;
    // The length goes along with the pointer, so the text needs no terminating zero.
    item.SetStringData(eType, pRecord->m_ullTimeStamp,
                       std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}
