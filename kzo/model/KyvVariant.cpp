/*
 * Stores, copies, frees and converts the tagged value. The inline copy and move operations in the
 * class handle plain payloads themselves and call CopyOwned, Assign and DestroyOwned when a text
 * or a composite is involved. The tag decides which union member may be read, so tag and payload
 * must change together. The GetValue specialisations answer zero or false for tags they do not
 * convert.
 */
#include "kzo/model/KyvVariant.h"

#include "kzo/model/KzoParam.h"

#include <cmath>
#include <limits>
#include <utility>

int32_t KyvRoundToInt(double value)
{
    // Traced: 2.5 becomes 3.0 and gives 3; -2.7 becomes -2.2 and gives -2.
    const double rounded = std::trunc(value + 0.5);
    if (std::isnan(rounded))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined behaviour.
    if (rounded >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

// The whole payload is zeroed before the narrow member is set, here and in the constructors below,
// because copies carry all eight bytes through ullVal.
KYVVARIANT::KYVVARIANT(bool value) : vt(KYV_BOOL), ullVal(0)
{
    boolVal = value ? 1 : 0;
}

KYVVARIANT::KYVVARIANT(uint8_t value) : vt(KYV_UI1), ullVal(0)
{
    bVal = value;
}

KYVVARIANT::KYVVARIANT(int16_t value) : vt(KYV_I2), ullVal(0)
{
    iVal = value;
}

KYVVARIANT::KYVVARIANT(int32_t value) : vt(KYV_I4), ullVal(0)
{
    lVal = value;
}

KYVVARIANT::KYVVARIANT(float value) : vt(KYV_R4), ullVal(0)
{
    fltVal = value;
}

KYVVARIANT::KYVVARIANT(double value) : vt(KYV_R8), dblVal(value) {}

KYVVARIANT::KYVVARIANT(const std::wstring& text) : vt(KYV_BSTR), bstrVal(new std::wstring(text)) {}

KYVVARIANT::KYVVARIANT(const wchar_t* text)
    : vt(KYV_BSTR), bstrVal(new std::wstring(text ? text : L""))
{
}

KYVVARIANT::KYVVARIANT(void* pointer) : vt(KYV_PTR), ullVal(0)
{
    byref = pointer;
}

KYVVARIANT::KYVVARIANT(const KzoParamMap& subParams)
    : vt(KYV_COMPOSITE), pCompParam(new KzoParamMap(subParams))
{
}

void KYVVARIANT::CopyOwned(const KYVVARIANT& other)
{
    // The copy constructor has already taken the other value's raw pointer; it must go, or both
    // values would free the same object.
    ullVal = 0;
    if (other.vt == KYV_BSTR)
        bstrVal = new std::wstring(other.bstrVal ? *other.bstrVal : std::wstring());
    else
        pCompParam = other.pCompParam ? new KzoParamMap(*other.pCompParam) : nullptr;
}

void KYVVARIANT::Assign(const KYVVARIANT& other)
{
    // A text over a text keeps its buffer.
    if (vt == KYV_BSTR && other.vt == KYV_BSTR && bstrVal != nullptr) {
        if (other.bstrVal != nullptr)
            *bstrVal = *other.bstrVal;
        else
            bstrVal->clear();
        return;
    }
    // Copy first: the other value may live inside what this one owns.
    KYVVARIANT copy(other);
    *this = std::move(copy);
}

// Call this for an owning tag alone: anything but a text is deleted as a composite, so a number
// would be taken for a pointer.
void KYVVARIANT::DestroyOwned()
{
    if (vt == KYV_BSTR)
        delete bstrVal;
    else
        delete pCompParam;
    vt = KYV_EMPTY;
    ullVal = 0;
}

template <>
bool KYVVARIANT::GetValue<bool>() const
{
    switch (vt) {
    case KYV_BOOL:
        return boolVal != 0;
    case KYV_I4:
        return lVal != 0;
    default:
        return false;
    }
}

template <>
int32_t KYVVARIANT::GetValue<int32_t>() const
{
    switch (vt) {
    case KYV_BOOL:
        return boolVal ? 1 : 0;
    case KYV_I4:
        return lVal;
    case KYV_R4:
        return KyvRoundToInt(fltVal);
    case KYV_R8:
        return KyvRoundToInt(dblVal);
    default:
        return 0;
    }
}

template <>
double KYVVARIANT::GetValue<double>() const
{
    switch (vt) {
    case KYV_BOOL:
        return boolVal ? 1.0 : 0.0;
    case KYV_I4:
        return lVal;
    case KYV_R4:
        return fltVal;
    case KYV_R8:
        return dblVal;
    default:
        return 0.0;
    }
}

std::wstring KYVVARIANT::GetString() const
{
    return vt == KYV_BSTR && bstrVal ? *bstrVal : std::wstring();
}
