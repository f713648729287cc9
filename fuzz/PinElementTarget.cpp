// A pin's element of an IHL document, as an item reads its pins: the input is the element's text.
// Reading adds no property the pin did not have, and what was read writes back and reads again
// with the same range, unit, selection and property values.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/IhlElementXml.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/VtUtil.h"
#include "platform/Text.h"

namespace {

class PinFuzzFile : public CIHLFile {
public:
    CKzoItem* GetActivatableItemFromId(int, EKzoItemType, bool, int) override { return nullptr; }
    CKzoItem* GetHwItemFromId(int, EKzoItemType, bool, int) override { return nullptr; }
};

CKzoParamInfo* PinFuzzParam(int32_t nID, uint16_t vt, KYVVARIANT vtDefault, KYVVARIANT vtMin, KYVVARIANT vtMax)
{
    auto* pInfo = new CKzoPinParamInfo;
    pInfo->m_nID = nID;
    pInfo->m_strName = L"P" + std::to_wstring(nID);
    pInfo->m_nDataType = vt;
    pInfo->m_nParameterType = 1;
    pInfo->m_vtDefaultValue = std::move(vtDefault);
    pInfo->m_vtMinValue = std::move(vtMin);
    pInfo->m_vtMaxValue = std::move(vtMax);
    return pInfo;
}

// An item with one input (type 1) and one output (type 22), each with a text, a double and an
// integer property.
std::unique_ptr<CKzoItem> PinFuzzItem(CClassRefPtr<CKzoItemInfo>& info)
{
    info.reset(new CKzoItemInfo);
    info->m_eItemType = 8101;
    for (auto [eType, eDirection] : {std::pair{1, CKzoPinInfo::E_INPUT}, std::pair{22, CKzoPinInfo::E_OUTPUT}}) {
        auto* pPin = new CKzoPinInfo(eType, L"Pin", L"", eDirection, 1, nullptr);
        pPin->SetParamInfo(1, PinFuzzParam(1, KYV_BSTR, KYVVARIANT(L"pin"), {}, {}));
        pPin->SetParamInfo(100, PinFuzzParam(100, KYV_R8, KYVVARIANT(1.0), KYVVARIANT(-10.0), KYVVARIANT(10.0)));
        pPin->SetParamInfo(101, PinFuzzParam(101, KYV_I4, KYVVARIANT(int32_t{2}), KYVVARIANT(int32_t{0}),
                                             KYVVARIANT(int32_t{9})));
        (eDirection == CKzoPinInfo::E_INPUT ? info->m_lstInPinInfo : info->m_lstOutPinInfo)
            .push_back(CClassRefPtr<CKzoPinInfo>(pPin));
    }
    auto item = std::make_unique<CKzoItem>(1, info.get());
    item->Create(-1, nullptr);
    return item;
}

// Reads the pin from the text's root element; false when the text is no XML.
bool PinFuzzRead(CKzoPin& pin, const std::string& text)
{
    PinFuzzFile file;
    if (!fuzz::OpenRootElement(file, text))
        return false;
    pin.Read(file);
    return true;
}

std::string PinFuzzWrite(CKzoPin& pin)
{
    PinFuzzFile file;
    file.CreateWriter();
    file.GetWriter()->Open();
    // Declared, so that letters whose Windows-1252 bytes happen to form UTF-8 read back as written.
    file.GetWriter()->WriteXMLStartTag(L"1.0", 0);
    file.GetWriter()->Attribute(L"encoding", L"windows-1252");
    file.GetWriter()->CloseXMLStartTag();
    pin.Write(file);
    int nSize = 0;
    const char* pBuffer = file.GetWriter()->GetBuffer(&nSize);
    return std::string(pBuffer, static_cast<size_t>(nSize));
}

// A text as the writer's code page keeps it: characters Windows-1252 cannot hold become its
// default character.
std::wstring AsWritten(const std::wstring& text) { return platform::FromWindows1252(platform::ToWindows1252(text)); }

bool PinFuzzSameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

void PinFuzzCheckSame(CKzoPin& first, CKzoPin& second)
{
    fuzz::Require(PinFuzzSameNumber(first.GetRange(), second.GetRange()), "the range survives writing");
    fuzz::Require(PinFuzzSameNumber(first.GetGain(), second.GetGain()), "the gain survives writing");
    fuzz::Require(AsWritten(first.GetUnit()) == second.GetUnit() || first.GetUnit().empty(), "the unit survives writing");
    fuzz::Require(first.IsSelected() == second.IsSelected(), "the selection survives writing");
    for (int32_t nID : {1, 100, 101}) {
        CKzoParam a;
        CKzoParam b;
        fuzz::Require(first.GetProperty(nID, a) && second.GetProperty(nID, b), "properties stay");
        fuzz::Require(AsWritten(CVtUtil::ParseVariant(a.m_vtValue)) == CVtUtil::ParseVariant(b.m_vtValue),
                      "property values survive writing");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CClassRefPtr<CKzoItemInfo> info;
    auto item = PinFuzzItem(info);
    for (CKzoPin* pPin : {item->GetInputPin(0), item->GetOutputPin(1000)}) {
        if (!PinFuzzRead(*pPin, text))
            continue;
        fuzz::Require(!pPin->GetProperty(55, *std::make_unique<CKzoParam>()), "reading adds no property");
        const std::string written = PinFuzzWrite(*pPin);
        CClassRefPtr<CKzoItemInfo> otherInfo;
        auto other = PinFuzzItem(otherInfo);
        CKzoPin* pAgain = pPin->IsInputPin() ? other->GetInputPin(0) : other->GetOutputPin(1000);
        fuzz::Require(PinFuzzRead(*pAgain, written), "a written pin reads again");
        PinFuzzCheckSame(*pPin, *pAgain);
    }
    return 0;
}
