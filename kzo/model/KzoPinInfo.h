#pragma once
// The descriptor of one pin of an item kind: pin type, name, data type, direction, its place on
// the item's block and the parameters that belong to the pin.

#include <cstdint>
#include <map>
#include <string>

#include "kzo/model/ClassRef.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoTypes.h"

class CIHLFile;
class CItemProfileFile;
class CKzoPinValidationInfo;

using EKzoPinDataType = int32_t;

class CKzoPinInfo : public CClassRef {
public:
    enum E_PINTYPE : int32_t { E_INPUT = 0, E_OUTPUT = 1 };

    CKzoPinInfo() = default;
    CKzoPinInfo(EKzoPinType ePinType, const std::wstring& strName, const std::wstring& strDescription,
                E_PINTYPE eDirection, EKzoPinDataType eDataType, CKzoPinValidationInfo* pValidationInfo);
    // Kind, texts, direction, data type, selection and rule; no place, link or parameters.
    CKzoPinInfo(const CKzoPinInfo& other);
    CKzoPinInfo& operator=(const CKzoPinInfo&) = delete;
    ~CKzoPinInfo() override = default;

    // A new descriptor (no reference held) with this one's kind, texts, place, selection and rule.
    CKzoPinInfo* Clone() const;

    // The "Pin" element; both give 1.
    int Write(CItemProfileFile& file);
    int Read(CItemProfileFile& file);
    int WriteParameters(CItemProfileFile& file);
    int ReadParameters(CItemProfileFile& file);

    // The pin element of an item's pin layout in an IHL document.
    int WriteItemPinToIhdl(CIHLFile& file);
    int ReadItemPinFromIhdl(CIHLFile& file);

    CKzoParamInfo* GetParamInfo(int32_t nID) const;
    void SetParamInfo(int32_t nID, CKzoParamInfo* pInfo);
    int32_t GetLinkedParamID() const { return m_nLinkParamID; }
    // Pin parameter 1 "Name" with the pin's name, when the pin has no parameter 1.
    void AddGeneralProperties();

    EKzoPinType m_ePinType = 0;
    std::wstring m_strName;
    std::wstring m_strDescription;
    int32_t m_bSelected = 1;
    E_PINTYPE m_eDirection = E_INPUT;
    EKzoPinDataType m_eDataType = 1;
    int32_t m_nX = -1;
    int32_t m_nY = -1;
    int32_t m_nLinkParamID = 0;
    CKzoPinValidationInfo* m_pValidationInfo = nullptr;   // not owned
    CKzoParamInfoMap m_mapParamInfo;
};
