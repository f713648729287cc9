// A composite's "PinProperties" element as an IHL document holds it: the input is the element's
// text. The saved pin ids are read, the container pins rebuilt and given those ids; the
// counters must then stay above every id in use.

#include <cstdint>
#include <set>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

// Each run makes a composite and one child from hand-built descriptors, two inputs and three
// outputs each, and lets the composite read its saved pin ids from the input through the file's
// reader. The container pins are rebuilt next, and only then can the saved ids be handed to them.
// The file subclass answers both item lookups with null, so no id in the text leads to an item
// through them.
class CFuzzIHLFile : public CIHLFile {
public:
    CKzoItem* GetActivatableItemFromId(int, EKzoItemType, bool, int) override { return nullptr; }
    CKzoItem* GetHwItemFromId(int, EKzoItemType, bool, int) override { return nullptr; }
};

void AddPins(CKzoPinInfoList& list, EKzoPinType eType, CKzoPinInfo::E_PINTYPE eDirection, int nCount)
{
    for (int i = 0; i < nCount; ++i)
        list.push_back(CClassRefPtr<CKzoPinInfo>(new CKzoPinInfo(eType, L"Pin", L"", eDirection, 1, nullptr)));
}

void CheckCounter(const CKzoItem::PinList& pins, int32_t nCounter)
{
    // Strictly below: with pins 4 and 7 the counter must be at least 8. An empty list passes with
    // any counter.
    for (const auto& pPin : pins)
        fuzz::Require(pPin->GetId() < nCounter, "the counter stays above every container pin id");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    CClassRefPtr<CKzoItemInfo> pCompositeInfo(new CKzoCompItemInfo);
    pCompositeInfo->m_eItemType = 8563;
    AddPins(pCompositeInfo->GetInPinInfo(), 5, CKzoPinInfo::E_INPUT, 2);
    AddPins(pCompositeInfo->GetOutPinInfo(), 6, CKzoPinInfo::E_OUTPUT, 3);
    CClassRefPtr<CKzoItemInfo> pChildInfo(new CKzoItemInfo);
    pChildInfo->m_eItemType = 8101;
    AddPins(pChildInfo->GetInPinInfo(), 5, CKzoPinInfo::E_INPUT, 2);
    AddPins(pChildInfo->GetOutPinInfo(), 6, CKzoPinInfo::E_OUTPUT, 3);

    // Declared before the composite that is given its address, so it is destroyed after it.
    CKzoItem child(2, pChildInfo.get());
    child.Create(-1, nullptr);
    CCompositeItem composite(1, pCompositeInfo.get());
    composite.Create(-1, nullptr);
    composite.UpdateCompositeItemList(&child, false);

    CFuzzIHLFile file;
    file.CreateReader();
    // The copy supplies the terminating zero; a zero byte within the input ends the text early,
    // since Open gets no length.
    const std::string text(reinterpret_cast<const char*>(data), size);
    CTXmlReader* pReader = file.GetReader();
    if (pReader->Open(text.c_str()) && pReader->SetFirstChild()) {
        std::wstring strName;
        pReader->GetNodeName(strName);
        // An XML declaration comes first as a node named "xml"; step past it to reach the element.
        if (strName == L"xml")
            pReader->Next();
        composite.ReadPins(file);
    }
    // Runs even when the text did not open, so the checks below also cover a composite with no
    // saved ids.
    composite.UpdateContainerPins();
    composite.UpdateContPinWithIds();
    fuzz::Require(composite.GetSavedInputPinIDs().empty() && composite.GetSavedOutputPinIDs().empty(),
                  "the saved ids are used up");
    if (!composite.GetInputPins().empty())
        CheckCounter(composite.GetInputPins(), composite.GetNextInputPinID());
    CheckCounter(composite.GetOutputPins(), composite.GetNextOutputPinID());
    composite.UpdateCompositeItemList(&child, true);
    return 0;
}
