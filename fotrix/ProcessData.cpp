/*
 * Maps a position number to the record member that holds it; the getters and setters share one
 * lookup per type, whose null result makes a read give 0 and a write do nothing.
 */
#include "fotrix/ProcessData.h"

#include <bit>

namespace fotrix::processdata {
namespace {

// Record is tagSProcessData or its const form.
template <typename Record>
auto IntSlot(Record& data, int nPosition) -> decltype(&data.dwField18)
{
    // The array starts at position 3, so position 17 is element 14.
    if (nPosition >= 3 && nPosition <= 17)
        return &data.dwFields3[nPosition - 3];
    if (nPosition == 18)
        return &data.dwField18;
    if (nPosition == 19)
        return &data.dwField19;
    if (nPosition == 25)
        return &data.dwField25;
    return nullptr;
}

// The return type follows the record's constness, so a getter receives a pointer it cannot write
// through.
template <typename Record>
auto FloatSlot(Record& data, int nPosition) -> decltype(&data.fField1)
{
    switch (nPosition) {
    case 1: return &data.fField1;
    case 2: return &data.fField2;
    case 20: return &data.fField20;
    case 21: return &data.fField21;
    default: return nullptr;
    }
}

}   // namespace

int32_t GetInt(const tagSProcessData& data, int nPosition)
{
    const DWORD* pSlot = IntSlot(data, nPosition);
    // The bits are kept unchanged: a stored 0xFFFFFFFF reads as -1.
    return pSlot != nullptr ? std::bit_cast<int32_t>(*pSlot) : 0;
}

void SetInt(tagSProcessData& data, int nPosition, int32_t nValue)
{
    if (DWORD* pSlot = IntSlot(data, nPosition))
        *pSlot = std::bit_cast<DWORD>(nValue);
}

float GetFloat(const tagSProcessData& data, int nPosition)
{
    const float* pSlot = FloatSlot(data, nPosition);
    return pSlot != nullptr ? *pSlot : 0.0f;
}

void SetFloat(tagSProcessData& data, int nPosition, float fValue)
{
    if (float* pSlot = FloatSlot(data, nPosition))
        *pSlot = fValue;
}

}   // namespace fotrix::processdata
