#pragma once
// Item descriptors built in code for tests: parameter descriptors of any data and parameter type
// with defaults, limits, options and sub-parameters, and pin descriptors by pin type.
//
//     auto info = DescriptorBuilder(kItemLockin8101, L"Lockin")
//                     .Param(100, L"Gain", KYV_R8, 1, 2.0).Range(0.0, 10.0)
//                     .Param(101, L"Mode", KYV_I4, 0, int32_t{0}).Options({L"A", L"B"})
//                     .InPin(kTestPinIn11).OutPin(kTestPinOut12)
//                     .Build();

#include <cstdint>
#include <initializer_list>
#include <string>

#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KyvVariant.h"
#include "kzo/tests/support/TestKinds.h"

class DescriptorBuilder {
public:
    explicit DescriptorBuilder(EKzoItemType eType, std::wstring strName = L"TestKind");
    // A descriptor of another class (for example a composite one), taken over.
    DescriptorBuilder(CKzoItemInfo* pInfo, EKzoItemType eType, std::wstring strName = L"TestKind");

    DescriptorBuilder& DisplayName(std::wstring strName);
    DescriptorBuilder& Description(std::wstring strText);
    DescriptorBuilder& Icon(std::wstring strName);
    DescriptorBuilder& Limit(int32_t nLimit);
    // The three general properties, as reading a palette adds them.
    DescriptorBuilder& GeneralProperties();

    // Adds an item parameter descriptor; the modifiers below apply to the last one added.
    DescriptorBuilder& Param(int32_t nID, std::wstring strName, uint16_t nDataType, int32_t nParamType,
                             KYVVARIANT vtDefault = {});
    DescriptorBuilder& Range(KYVVARIANT vtMin, KYVVARIANT vtMax, bool bModifiable = true);
    DescriptorBuilder& Options(std::initializer_list<std::wstring> options);
    DescriptorBuilder& Unit(std::wstring strUnit);
    DescriptorBuilder& Location(uint8_t nBits);
    DescriptorBuilder& ReadOnly(bool bReadOnly = true);
    DescriptorBuilder& Hidden();
    DescriptorBuilder& Referencing(bool bReferenceAble, bool bCanReference);
    // A sub-parameter of the last parameter, which must be composite (data type 40).
    DescriptorBuilder& SubParam(int32_t nID, std::wstring strName, uint16_t nDataType, int32_t nParamType,
                                KYVVARIANT vtDefault = {});

    // Adds a pin descriptor; PinParam applies to the last pin added.
    DescriptorBuilder& InPin(EKzoPinType eType, std::wstring strName = L"In", EKzoPinDataType eDataType = 1);
    DescriptorBuilder& OutPin(EKzoPinType eType, std::wstring strName = L"Out", EKzoPinDataType eDataType = 1);
    DescriptorBuilder& PinParam(int32_t nID, std::wstring strName, uint16_t nDataType, int32_t nParamType,
                                KYVVARIANT vtDefault = {});

    // The descriptor, with one reference held by the result.
    CClassRefPtr<CKzoItemInfo> Build();

    CKzoParamInfo& LastParam() { return *m_pLastParam; }
    CKzoPinInfo& LastPin() { return *m_pLastPin; }

private:
    static CKzoParamInfo* MakeParam(CKzoParamInfo* pInfo, int32_t nID, std::wstring strName, uint16_t nDataType,
                                    int32_t nParamType, KYVVARIANT vtDefault);
    DescriptorBuilder& Pin(CKzoPinInfoList& list, EKzoPinType eType, std::wstring strName, CKzoPinInfo::E_PINTYPE eDir,
                           EKzoPinDataType eDataType);

    CClassRefPtr<CKzoItemInfo> m_pInfo;
    CKzoParamInfo* m_pLastParam = nullptr;
    CKzoPinInfo* m_pLastPin = nullptr;
};
