#pragma once
// Parameter descriptors: what one parameter of an item kind or of a pin is (id, name, data type,
// control kind, default, unit, range, options, where it is shown). Parameters are built from them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kzo/model/ClassRef.h"
#include "kzo/model/FlatIdMap.h"
#include "kzo/model/KyvVariant.h"

class CItemProfileFile;
class CKzoParamInfo;

// Parameter descriptors by parameter id, in id order; each entry holds one reference.
using CKzoParamInfoMap = CFlatIdMap<int32_t, CClassRefPtr<CKzoParamInfo>>;

// The members common to every parameter descriptor.
class CKzoParamInfoBase : public CClassRef {
public:
    CKzoParamInfoBase() = default;

    // One "Parameter" element. Write gives 1 (a composite: WriteCompositeParameter's result);
    // Read gives 0 when the first child is not the one the parameter type needs.
    virtual int Write(CItemProfileFile& file);
    virtual int Read(CItemProfileFile& file);
    // Attributes a derived class adds to the start tag.
    virtual int WriteAttributes(CItemProfileFile& file);
    virtual int ReadCompositeParameter(CItemProfileFile& file);
    virtual int WriteCompositeParameter(CItemProfileFile& file);

    std::wstring m_strName;
    int32_t m_nID = 0;
    std::wstring m_strUnit;
    uint16_t m_nDataType = KYV_EMPTY;      // the tag of the parameter's value
    int32_t m_nParameterType = -1;         // control kind: 0 Options, 1 Variable, ... 10 Button
    int32_t m_nDecimalPoint = 3;
    uint8_t m_nDisplayLocation = 0;        // bit set of the places that show the parameter
    KYVVARIANT m_vtDefaultValue;
    int32_t m_bVisible = 1;
    int32_t m_bReadOnly = 0;
    std::map<int32_t, std::wstring> m_mapOptions;
    KYVVARIANT m_vtMinValue;
    KYVVARIANT m_vtMaxValue;
    std::wstring m_strControlName;
    int32_t m_bActivate = 1;
    int32_t m_bUnitEditable = 0;
    uint8_t m_bRangeModifiable = 0;
    uint8_t m_bNoScientificUnit = 0;
    uint8_t m_bResetToPrevValueOnValidation = 0;

protected:
    CKzoParamInfoBase(const CKzoParamInfoBase&) = default;
    CKzoParamInfoBase& operator=(const CKzoParamInfoBase&) = default;
};

// Adds referencing and, for a composite parameter, the descriptors of its sub-parameters.
class CKzoParamInfo : public CKzoParamInfoBase {
public:
    CKzoParamInfo() = default;

    // A new descriptor of the same class, holding no reference; a composite's clone holds clones
    // of the sub-parameter descriptors.
    virtual CKzoParamInfo* Clone() const = 0;

    int32_t m_bReferenceAble = 0;
    int32_t m_bCanReference = 0;
    int32_t m_bFromSharedList = 0;   // came from a palette's shared parameter list
    int32_t m_nDefParamID = -1;      // the shared list's id for the last used list read
    std::vector<std::wstring> m_lstUsedParamLists;
    std::unique_ptr<CKzoParamInfoMap> m_pSubParamInfos;   // composite only, once read

protected:
    // Deep: sub-parameter descriptors are cloned.
    CKzoParamInfo(const CKzoParamInfo& other);
    CKzoParamInfo& operator=(const CKzoParamInfo&) = delete;
};

// The descriptor of an item parameter.
class CKzoItemParamInfo : public CKzoParamInfo {
public:
    CKzoItemParamInfo() = default;
    CKzoItemParamInfo* Clone() const override;

    // Adds "ReferenceAble" and "CanReference" to the common element.
    int Read(CItemProfileFile& file) override;
    int WriteAttributes(CItemProfileFile& file) override;
    int ReadCompositeParameter(CItemProfileFile& file) override;
    int WriteCompositeParameter(CItemProfileFile& file) override;
    // Reads the "UseParameter" element the reader is on into this descriptor.
    int ReadUseParameter(CItemProfileFile& file);

    // The "Parameter" elements of the map in id order (shared-list members left out), then one
    // "UseParameter" per used list.
    static int WriteParameters(CItemProfileFile& file, const CKzoParamInfoMap& params,
                               const std::vector<std::wstring>& usedLists);
    // The children of the current element: "Parameter" replaces the entry of its id,
    // "UseParameter" records the list and clones its members into the map.
    static int ReadParameters(CItemProfileFile& file, CKzoParamInfoMap& params, std::vector<std::wstring>& usedLists,
                              CKzoParamInfo* pOwner);
    static int ReadUseParameter(CItemProfileFile& file, CKzoParamInfoMap& params, std::vector<std::wstring>& usedLists);
    // Copies a composite's range and reset flags to its sub-parameter 200.
    void MarkParamPropertiesToLmqCtrlParams(CKzoParamInfoMap& subParams) const;

protected:
    CKzoItemParamInfo(const CKzoItemParamInfo&) = default;
};

// The descriptor of a pin parameter.
class CKzoPinParamInfo : public CKzoParamInfo {
public:
    CKzoPinParamInfo() = default;
    CKzoPinParamInfo* Clone() const override;

protected:
    CKzoPinParamInfo(const CKzoPinParamInfo&) = default;
};
