// The Z feedback loop's element of an IHL document: the input is the element's text, read as an
// old (2004) and a current document. Whatever is read, the selected feedback input is one of the
// ten or none, and later changes of the set point, the gains and the mode leave the loop usable.

#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/IhlElementXml.h"
#include "kzo/blocks/ZPIController.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

// A document whose references lead nowhere.
class ZPIFuzzFile : public CIHLFile {
public:
    CKzoItem* GetActivatableItemFromId(int, EKzoItemType, bool, int) override { return nullptr; }
    CKzoItem* GetHwItemFromId(int, EKzoItemType, bool, int) override { return nullptr; }
};

// Returns a bare new object that the caller must hand to a CClassRefPtr. The name follows from the
// ID, so 110 becomes "P110". The limits are doubles of plus and minus 1e9 whatever the data type,
// also for integer and boolean parameters.
template <typename TInfo>
TInfo* ZPIFuzzParam(int32_t nID, uint16_t vt, int32_t nKind, KYVVARIANT vtDefault)
{
    auto* pInfo = new TInfo;
    pInfo->m_nID = nID;
    pInfo->m_strName = L"P" + std::to_wstring(nID);
    pInfo->m_nDataType = vt;
    pInfo->m_nParameterType = nKind;
    pInfo->m_vtDefaultValue = std::move(vtDefault);
    pInfo->m_vtMinValue = KYVVARIANT(-1e9);
    pInfo->m_vtMaxValue = KYVVARIANT(1e9);
    return pInfo;
}

// Takes over the pointer. The parameter is filed under its own ID, so adding a second one with the
// same ID replaces the first.
void ZPIFuzzAdd(CKzoItemInfo& info, CKzoParamInfo* pParam)
{
    info.m_mapParamInfo[pParam->m_nID] = CClassRefPtr<CKzoParamInfo>(pParam);
}

// Adds a composite parameter whose values sit one level down: sub-parameter 200 starts at 0.0 and
// 201 at 1.0. Sub-parameters have a map of their own, so 100, 120 and 121 can all use the same two
// IDs.
void ZPIFuzzControl(CKzoItemInfo& info, int32_t nID)
{
    auto* pControl = ZPIFuzzParam<CKzoItemParamInfo>(nID, KYV_COMPOSITE, 0, {});
    pControl->m_pSubParamInfos = std::make_unique<CKzoParamInfoMap>();
    (*pControl->m_pSubParamInfos)[200] =
        CClassRefPtr<CKzoParamInfo>(ZPIFuzzParam<CKzoItemParamInfo>(200, KYV_R8, 1, KYVVARIANT(0.0)));
    (*pControl->m_pSubParamInfos)[201] =
        CClassRefPtr<CKzoParamInfo>(ZPIFuzzParam<CKzoItemParamInfo>(201, KYV_R8, 1, KYVVARIANT(1.0)));
    ZPIFuzzAdd(info, pControl);
}

// Builds by hand the parameters and pins that the loop is constructed from. IDs changed or checked
// in ZPIFuzzRead, such as 110, 114, 118 and 130, have to be declared here with a fitting data
// type.
CClassRefPtr<CKzoItemInfo> ZPIFuzzDescriptor()
{
    CClassRefPtr<CKzoItemInfo> info(new CKzoItemInfo);
    info->m_eItemType = 8389;
    info->m_strName = L"ZPIController";
    for (int32_t nID : {100, 120, 121})
        ZPIFuzzControl(*info, nID);
    for (int32_t nID : {101, 102, 103, 110, 111, 115, 117, 119, 122, 123, 124, 125, 126, 127, 128, 129})
        ZPIFuzzAdd(*info, ZPIFuzzParam<CKzoItemParamInfo>(nID, KYV_R8, 1, KYVVARIANT(0.0)));
    for (int32_t nID : {112, 113, 116, 130})
        ZPIFuzzAdd(*info, ZPIFuzzParam<CKzoItemParamInfo>(nID, KYV_I4, 1, KYVVARIANT(int32_t{0})));
    // The mode is the one parameter with a list of options, 0 to 2. ZPIFuzzRead later sets it to
    // 1, which is in that list.
    auto* pMode = ZPIFuzzParam<CKzoItemParamInfo>(114, KYV_I4, 0, KYVVARIANT(int32_t{0}));
    pMode->m_mapOptions = {{0, L"Mode 0"}, {1, L"Mode 1"}, {2, L"Mode 2"}};
    ZPIFuzzAdd(*info, pMode);
    ZPIFuzzAdd(*info, ZPIFuzzParam<CKzoItemParamInfo>(118, KYV_BOOL, 1, KYVVARIANT(false)));
    info->m_lstInPinInfo.push_back(
        CClassRefPtr<CKzoPinInfo>(new CKzoPinInfo(187, L"Controller Input", L"", CKzoPinInfo::E_INPUT, 1, nullptr)));
    // Feedback pin types are two apart: input 0 is 1443, input 1 is 1445 and input 9 is 1461. The
    // check in ZPIFuzzRead uses the same formula, so both must change together.
    for (int i = 0; i < CZPIController::kFeedbackInputs; ++i) {
        CClassRefPtr<CKzoPinInfo> pin(new CKzoPinInfo(static_cast<EKzoPinType>(1443 + 2 * i), L"Feedback", L"",
                                                      CKzoPinInfo::E_INPUT, 1, nullptr));
        // Pin parameters live in the pin's own map, so IDs 100 to 103 do not clash with the item's
        // parameters of the same numbers. Every pin gets new objects and shares none with its
        // neighbours.
        for (int32_t nID = 100; nID <= 106; ++nID)
            pin->m_mapParamInfo.emplace(
                nID, CClassRefPtr<CKzoParamInfo>(ZPIFuzzParam<CKzoPinParamInfo>(nID, KYV_R8, 1, KYVVARIANT(0.0))));
        info->m_lstInPinInfo.push_back(pin);
    }
    info->m_lstOutPinInfo.push_back(
        CClassRefPtr<CKzoPinInfo>(new CKzoPinInfo(134, L"Output", L"", CKzoPinInfo::E_OUTPUT, 1, nullptr)));
    return info;
}

void ZPIFuzzRead(const std::string& text, int32_t nVersion)
{
    // Declared before the loop, so it is destroyed after it and the bare pointer passed to the
    // constructor stays valid for the loop's whole life.
    const CClassRefPtr<CKzoItemInfo> info = ZPIFuzzDescriptor();
    CZPIController loop(1, info.get());
    loop.Create(-1, nullptr);
    ZPIFuzzFile file;
    // Version and flag are set before the text is opened and read, so the whole element is read as
    // one generation. Text without a root element ends the run here.
    file.SetVersion(nVersion);
    file.SetFlag(1);
    if (!fuzz::OpenRootElement(file, text))
        return;
    loop.Read(file);

    CKzoPin* pSelected = loop.GetFBInputPin();
    // No selection passes at once; otherwise the pointer itself must equal one of the loop's own
    // input pins, so a pin of the right type from elsewhere would fail.
    bool bOneOfTen = pSelected == nullptr;
    for (int i = 0; i < CZPIController::kFeedbackInputs; ++i)
        bOneOfTen = bOneOfTen || pSelected == loop.GetInputPinFromType(static_cast<EKzoPinType>(1443 + 2 * i));
    fuzz::Require(bOneOfTen, "the selected feedback input is one of the ten or none");

    SSenderInfo user{0, -1};
    // The last argument names the composite: this sets sub-parameter 200 inside parameter 100. The
    // calls below leave it out because their parameters sit directly on the item.
    loop.SetDoublePropertyValue(200, 0.5, &user, true, 100);
    loop.SetDoublePropertyValue(110, 2.0, &user, true);
    loop.SetIntPropertyValue(114, 1, &user, true);
    loop.SetBoolPropertyValue(118, true, &user, true);
    loop.SetIntPropertyValue(130, 3, &user, true);
    CKzoParam gain;
    // Checks that parameter 110 can still be fetched, not that it holds the 2.0 set above.
    fuzz::Require(loop.GetProperty(110, gain), "the gain survives reading");
    tagPIControllerInfo snapshot;
    loop.GetPIControlerInfo(snapshot, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Both runs get the same text but build their own descriptor, loop and document, so nothing
    // read in the first can affect the second.
    ZPIFuzzRead(text, 2004);
    ZPIFuzzRead(text, 0);
    return 0;
}
