#pragma once
// The tagged value of the model: every parameter value and every value that crosses the model's
// change and notification interfaces is one of these.

#include <cstdint>
#include <map>
#include <string>

class CKzoParam;

// Sub-parameters of a composite parameter, by sub-parameter id.
using KzoParamMap = std::map<int32_t, CKzoParam>;

// Kinds of payload (the tag).
enum EKyvVarType : uint16_t {
    KYV_EMPTY = 0,
    KYV_BOOL = 2,
    KYV_UI1 = 3,
    KYV_I2 = 4,
    KYV_I4 = 5,
    KYV_R4 = 6,
    KYV_R8 = 7,
    KYV_BSTR = 8,
    KYV_PTR = 21,
    KYV_COMPOSITE = 40,
    KYV_PINCUSTOM = 41,   // a pin's custom-property record, by address, not owned
};

// A 16-bit tag and an 8-byte payload, in that order. Strings and composites are owned and copied
// deeply; every other payload is copied as its eight bytes.
struct KYVVARIANT {
    uint16_t vt = KYV_EMPTY;
    union {
        uint8_t boolVal;          // 2: 0 or 1
        uint8_t bVal;             // 3
        int16_t iVal;             // 4
        int32_t lVal;             // 5
        float fltVal;             // 6
        double dblVal;            // 7
        std::wstring* bstrVal;    // 8: owned, never null once made by this type
        void* byref;              // 21 and 41: not owned
        KzoParamMap* pCompParam;  // 40: owned, may be null
        uint64_t ullVal;          // the raw eight bytes
    };

    KYVVARIANT() : ullVal(0) {}
    KYVVARIANT(bool value);
    KYVVARIANT(uint8_t value);
    KYVVARIANT(int16_t value);
    KYVVARIANT(int32_t value);
    KYVVARIANT(float value);
    KYVVARIANT(double value);
    KYVVARIANT(const std::wstring& text);
    KYVVARIANT(const wchar_t* text);   // null reads as the empty text
    KYVVARIANT(void* pointer);
    explicit KYVVARIANT(const KzoParamMap& subParams);   // a composite holding copies

    // Numbers and pointers are copied and dropped inline: parameters are copied often and most
    // hold no text.
    KYVVARIANT(const KYVVARIANT& other) : vt(other.vt), ullVal(other.ullVal)
    {
        if (other.Owns())
            CopyOwned(other);
    }
    KYVVARIANT(KYVVARIANT&& other) noexcept : vt(other.vt), ullVal(other.ullVal)
    {
        other.vt = KYV_EMPTY;
        other.ullVal = 0;
    }
    KYVVARIANT& operator=(const KYVVARIANT& other)
    {
        if (!Owns() && !other.Owns()) {
            vt = other.vt;
            ullVal = other.ullVal;
        } else if (this != &other) {
            Assign(other);
        }
        return *this;
    }
    KYVVARIANT& operator=(KYVVARIANT&& other) noexcept
    {
        if (this != &other) {
            if (Owns())
                DestroyOwned();
            vt = other.vt;
            ullVal = other.ullVal;
            other.vt = KYV_EMPTY;
            other.ullVal = 0;
        }
        return *this;
    }
    ~KYVVARIANT()
    {
        if (Owns())
            DestroyOwned();
    }

    // bool: tag 2 the byte, tag 5 non-zero; else false.
    // int32_t: tag 2 1 or 0, tag 5 the integer, tags 6 and 7 rounded half up (2.5 -> 3,
    // -2.7 -> -2, clamped to the 32-bit range, NaN 0); else 0.
    // double: tags 5, 6 and 7 the number, tag 2 1.0 or 0.0; else 0.0.
    template <typename T>
    T GetValue() const;

    // The text of a string value, empty for every other tag.
    std::wstring GetString() const;
    bool IsComposite() const { return vt == KYV_COMPOSITE; }

private:
    bool Owns() const { return vt == KYV_BSTR || vt == KYV_COMPOSITE; }
    // The payload of an owning tag copied deeply over the raw bytes taken from the other.
    void CopyOwned(const KYVVARIANT& other);
    void Assign(const KYVVARIANT& other);
    void DestroyOwned();
};
static_assert(sizeof(KYVVARIANT::ullVal) == 8);
static_assert(sizeof(KYVVARIANT) == 16);
static_assert(alignof(KYVVARIANT) == 8);

template <>
bool KYVVARIANT::GetValue<bool>() const;
template <>
int32_t KYVVARIANT::GetValue<int32_t>() const;
template <>
double KYVVARIANT::GetValue<double>() const;

// A double rounded half up (x + 0.5, truncated toward zero) into the 32-bit range; NaN gives 0.
int32_t KyvRoundToInt(double value);
