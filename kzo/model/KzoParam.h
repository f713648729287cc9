#pragma once
// One typed parameter ("property") of a model item: its value, its limits, its option texts, its
// unit and name, its flags, and an optional reference to another item's parameter. A composite
// parameter holds a whole set of sub-parameters in its value.

#include <cstdint>
#include <map>
#include <string>

#include "kzo/model/KyvVariant.h"

class CKzoItem;
class CKzoParamInfo;

// Storage kinds of a parameter.
enum EKzoParamStorage : int32_t {
    KZO_PARAM_VALUE = 0,       // holds a value ("Value")
    KZO_PARAM_REFERENCE = 1,   // refers to another item's parameter ("Reference")
};

// Control-state bits.
inline constexpr uint32_t KZO_PARAM_DISABLED = 1;
inline constexpr uint32_t KZO_PARAM_HIGHLIGHTED = 2;

class CKzoParam {
public:
    CKzoParam() = default;
    // The kind argument is not stored: the kind is always the descriptor's. The include limits
    // start as the minimum and maximum, the exclude limits as zeros of the minimum's tag.
    CKzoParam(int32_t nID, const std::wstring& strName, const KYVVARIANT& vtValue, const KYVVARIANT& vtMin,
              const KYVVARIANT& vtMax, const std::wstring& strUnit, uint64_t ullReserved = 0,
              int32_t bModified = 0, int32_t nParamKind = 1, int32_t bVisible = 1, int32_t nReserved = 0);

    // Frees a composite's sub-parameters and leaves a null composite; other values stay.
    static void ReleaseComposite(CKzoParam& param);

    // The text of a string value, empty otherwise.
    std::wstring GetStringValue() const;
    // The option text numbered by the integer value, empty when there is none.
    std::wstring GetOptionParamAsString() const;
    // A composite whose descriptor stands for a value the controller ramps.
    bool IsLmqControl() const;
    // A composite whose descriptor marks it as one other parameters may refer to.
    bool IsReferableCompositeParam() const;
    // Compares what a change can alter; id, visibility, referencing flags and descriptor are not
    // compared, and composites holding values are never equal.
    bool Equal(const CKzoParam& other) const;

    // The ends of the include and exclude ranges, smaller first; compared by the value's tag.
    // The out value is left as it is for other tags.
    void GetIncludeRangeMin(KYVVARIANT& out) const;
    void GetIncludeRangeMax(KYVVARIANT& out) const;
    void GetExcludeRangeLimit1(KYVVARIANT& out) const;
    void GetExcludeRangeLimit2(KYVVARIANT& out) const;

    // Whether the value breaks the exclude range, the include range or the limits, in that
    // order; an integer Options value never does.
    bool IsValueOutofRange() const;

    void SetVisible(int32_t bVisible) { m_bVisible = bVisible; }
    // Also marks every sub-parameter of a composite, at every depth, except sub-parameter 203.
    void SetModified(int32_t bModified);
    // Stores new limits in the maximum's number type; false when they are the stored ones.
    bool SetMinMaxValue(const KYVVARIANT& vtMin, const KYVVARIANT& vtMax);
    // Stores a and b as limits 1 and 2 in their number type; false when unchanged.
    bool SetIncludeLimits(double a, double b);
    bool SetExcludeLimits(double a, double b);
    // Takes the limits, both ranges and their switches of the other parameter.
    void SetMinMax(const CKzoParam& other);
    // Each writes the corrected value into out's value payload only (out is normally a copy).
    void ValidateCurValue(CKzoParam& out) const;
    void ValidateCurValueOnIncludeMinMaxChange(CKzoParam& out) const;
    void ValidateCurValueOnExcludeMinMaxChange(CKzoParam& out) const;
    // Forgets references to the item; a reference becomes a value holding the descriptor's
    // default. Sub-parameters likewise.
    void ResetParamReference(CKzoItem* pItem);
    // Copies sub-parameter nSubID of a composite into out, adding an empty one when absent;
    // false when this is not a composite with sub-parameters. A referring sub-parameter comes
    // with the referred item's value, limits and extra value.
    bool GetParameter(int32_t nSubID, CKzoParam& out);
    // Stores a copy under nSubID in a composite; nothing for other values.
    void SetParameter(int32_t nSubID, const CKzoParam& param);

    int32_t m_nID = 0;
    uint32_t m_dwControlState = 0;     // KZO_PARAM_DISABLED, KZO_PARAM_HIGHLIGHTED
    uint64_t m_ullReserved = 0;        // carried and compared, no meaning
    std::wstring m_strName;
    int32_t m_bModified = 0;           // changed since loaded; only modified values are sent
    int32_t m_bReferable = 0;          // other parameters may refer to this one
    int32_t m_bMayReference = 0;       // may hold a reference instead of a value
    int32_t m_nStorageKind = KZO_PARAM_VALUE;
    int32_t m_bVisible = 1;
    int32_t m_nReserved = 0;           // carried, no meaning
    std::wstring m_strUnit;
    KYVVARIANT m_vtValue;              // tag 40: a composite owning its sub-parameters
    KYVVARIANT m_vtValueEx;            // a second integer value of some items; tag 0 for none
    CKzoItem* m_pRefItem = nullptr;    // referenced item, not owned
    int32_t m_nRefParamID = 0;
    CKzoParamInfo* m_pParamInfo = nullptr;   // descriptor, not owned
    int32_t m_nRefCompParamID = -1;    // composite holding the referred parameter, -1 for none
    KYVVARIANT m_vtMin;
    KYVVARIANT m_vtMax;
    bool m_bIncludeRange = false;
    KYVVARIANT m_vtIncludeLimit1;
    KYVVARIANT m_vtIncludeLimit2;
    bool m_bExcludeRange = false;
    KYVVARIANT m_vtExcludeLimit1;
    KYVVARIANT m_vtExcludeLimit2;
    std::map<int32_t, std::wstring> m_mapOptions;
};
