// The "Item" element of an item object, its copy through a memory document, and the ends of
// connections read from old files.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <list>
#include <memory>
#include <string>

#include "app/KzoItemObject.h"
#include "app/KzoItemPin.h"
#include "app/UIIHLFile.h"
#include "kzo/blocks/ZPIController.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"

namespace App {

namespace {

// Files from 2.6 on keep the inner-item ids of a container pin as child elements.
constexpr int32_t kVersionSubItemElements = 2006;
// Before 2.12 the Z feedback controller had one feedback input.
constexpr int32_t kVersionZPIInputs = 2012;

bool IsValidGuid(const GUID& guid)
{
    return guid != GUID{};
}

// The old start pin types that fed the Z feedback controller, and the input each feeds now.
struct SZPIInput {
    EKzoPinType eStartType;
    EKzoPinType eInputType;
    int nIndex;
};

// Each start type stands in one row, while an input may have two: kPinPLLPIControlOutput and
// kPinLmqPLLFrequencyShiftOut both lead to index 0. The index must stay one below the number in
// the row's input type. A new row needs the 15 raised.
constexpr std::array<SZPIInput, 15> kZPIInputs = {{
    {kPinPLLPIControlOutput, kPinZPIControllerFeedbackInput1In, 0},
    {kPinLmqPLLFrequencyShiftOut, kPinZPIControllerFeedbackInput1In, 0},
    {kPinLmqLockin1PhaseOut, kPinZPIControllerFeedbackInput2In, 1},
    {kPinLmqPLLPhaseOut, kPinZPIControllerFeedbackInput2In, 1},
    {kPinDissPIControlOutput, kPinZPIControllerFeedbackInput3In, 2},
    {kPinLmqPLLDissipationOutput, kPinZPIControllerFeedbackInput3In, 2},
    {kPinLmqLockin1AmplitudeOut, kPinZPIControllerFeedbackInput4In, 3},
    {kPinLmqPLLAmplitudeOut, kPinZPIControllerFeedbackInput4In, 3},
    {kPinLmqLockin1SignalOut, kPinZPIControllerFeedbackInput5In, 4},
    {kPinLmqPLLSignalVoltageOutput, kPinZPIControllerFeedbackInput5In, 4},
    {kPinLmqLockin2SignalOut, kPinZPIControllerFeedbackInput6In, 5},
    {kPinCHInput3Output, kPinZPIControllerFeedbackInput7In, 6},
    {kPinLumoADC5Output, kPinZPIControllerFeedbackInput8In, 7},
    {kPinLowPassFilter1Output, kPinZPIControllerFeedbackInput9In, 8},
    {kPinLowPassFilter2Output, kPinZPIControllerFeedbackInput10In, 9},
}};

// A whole decimal number of a text, or nothing.
bool ParseId(const std::wstring& text, int& value)
{
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    // wcstol sets errno only on failure and leaves it alone otherwise, so an older error would
    // make a good number look bad.
    errno = 0;
    const long parsed = std::wcstol(text.c_str(), &end, 10);
    // The whole text must be the number: "12" passes, "12a" and "12 " do not. Where long has 64
    // bits, 3000000000 sets no errno and the range test refuses it; where it has 32, ERANGE does.
    if (end == text.c_str() || *end != L'\0' || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// A position read from a file: what is not a finite float takes 0.
float Coordinate(double value)
{
    // The 1e30 bound lies well under the largest float, about 3.4e38, so the cast stays in range;
    // 1e31 gives 0 just as infinity and NaN do.
    return std::isfinite(value) && std::fabs(value) <= 1e30 ? static_cast<float>(value) : 0.0f;
}

}  // namespace

// Writes attributes, pin data, sub-items and the model item's own content, in this order, inside
// one element. An object without a model item writes nothing and still returns 1; 0 means there is
// an item but no writer.
int CKzoItemObject::Write(CUIIHLFile& file)
{
    CTXmlWriter* writer = file.GetWriter();
    if (!m_pItem)
        return 1;
    if (!writer)
        return 0;
    writer->StartTag(L"Item");
    WriteAttributes(file);
    writer->CloseStartTag(0);
    CKzoItemInfo* info = m_pItem->GetItemInfo();
    // The flag is the one KzoItemPinPosCustomizeForm::OnUpdate sets on the descriptor; without a
    // descriptor 0 is passed.
    m_pItem->WritePinDataToIhdl(file, info ? info->m_bCustomPinPosition : 0);
    WriteSubItems(file);
    m_pItem->Write(file);
    writer->EndTag();
    return 1;
}

int CKzoItemObject::WriteSubItems(CUIIHLFile&)
{
    return 1;
}

int CKzoItemObject::WriteAttributes(CUIIHLFile& file)
{
    CTXmlWriter* writer = file.GetWriter();
    if (!writer || !m_pItem)
        return 0;
    CKzoItemInfo* info = m_pItem->GetItemInfo();
    writer->INTAttribute(L"TypeID", m_pItem->GetType());
    writer->Attribute(L"TypeName", info ? info->m_strName.c_str() : L"");
    if (file.IsWritingFragment())
        writer->Attribute(L"CompositeChildItem", m_bCompositeChild ? L"true" : L"false");
    writer->INTAttribute(L"Id", m_pItem->GetId());
    writer->DoubleAttribute(L"X", static_cast<double>(m_rect.X));
    writer->DoubleAttribute(L"Y", static_cast<double>(m_rect.Y));
    if (info && info->HasUserDefinedHWItemGUID())
        writer->Attribute(L"guid", platform::GuidToString(info->GetUserDefinedHWItemGUID()).c_str());
    // ReadAttributes does not take this id back, so Clone copies the member itself.
    if (IsValidGuid(m_guidDockPanel))
        writer->Attribute(L"DockPanelID", platform::GuidToString(m_guidDockPanel).c_str());
    return 1;
}

// Needs the model item in place already, because the id goes straight into it; without an item or
// a reader both Read methods stop with 0.
int CKzoItemObject::ReadAttributes(CUIIHLFile& file)
{
    CTXmlReader* reader = file.GetReader();
    if (!reader || !m_pItem)
        return 0;
    m_pItem->SetId(reader->GetINTAttribute(L"Id", 0));
    m_rect.X = Coordinate(reader->GetDoubleAttribute(L"X", 0.0));
    m_rect.Y = Coordinate(reader->GetDoubleAttribute(L"Y", 0.0));
    // The offset needs an explicit "false", which WriteAttributes stores only in fragments; a
    // composite's child or an element without the mark keeps its stored place. With a stored X of
    // 40 and an offset of 10 the object lands at 50.
    if (file.IsImporting() && AttributeOrEmpty(*reader, L"CompositeChildItem") == L"false") {
        m_rect.X += file.GetPasteOffset().X;
        m_rect.Y += file.GetPasteOffset().Y;
    }
    return 1;
}

int CKzoItemObject::Read(CUIIHLFile& file, CKzoItemObject* pParent)
{
    if (!ReadAttributes(file) || !ReadSubItems(file, pParent))
        return 0;
    return m_pItem->Read(file) ? 1 : 0;
}

int CKzoItemObject::Read(CUIIHLFile& file)
{
    if (!ReadAttributes(file) || !ReadSubItems(file))
        return 0;
    return m_pItem->Read(file) ? 1 : 0;
}

int CKzoItemObject::ReadSubItems(CUIIHLFile&, CKzoItemObject*)
{
    return 1;
}

int CKzoItemObject::ReadSubItems(CUIIHLFile&)
{
    return 1;
}

// Replaces the list's content with inner-item ids in file order, duplicates kept. Text that
// ParseId refuses is left out, so an empty list may mean no id, a bad id or no reader.
void CKzoItemObject::ReadChildConnectionItemIDs(CUIIHLFile& file, bool bStart, std::list<int>& ids)
{
    ids.clear();
    CTXmlReader* reader = file.GetReader();
    if (!reader)
        return;
    const wchar_t* single = bStart ? L"StartPin-SubItemId" : L"EndPin-SubItemId";
    // Version 2005 still reads one attribute of the current element and returns; 2006 is the first
    // to look for child elements.
    if (file.GetVersion() < kVersionSubItemElements) {
        int id = 0;
        if (ParseId(AttributeOrEmpty(*reader, single), id))
            ids.push_back(id);
        return;
    }
    const std::wstring list = bStart ? L"StartPin-SubItemIDs" : L"EndPin-SubItemIDs";
    VisitChildElements(*reader, [&](const std::wstring& name) {
        if (name != list)
            return;
        VisitChildElements(*reader, [&](const std::wstring& child) {
            std::wstring text;
            int id = 0;
            if (child == single && reader->GetText(text) && ParseId(text, id))
                ids.push_back(id);
        });
    });
}

void CKzoItemObject::OnReadConnection(CUIIHLFile& file, CKzoItem*, CKzoPin* pStartPin, CTMBlockPin*,
                                      CKzoPin*& pEndPin, CTMBlockPin*& pEndPinObject, EKzoPinType eEndType)
{
    // The controller of today has no single feedback input: the stored type decides.
    const EKzoPinType endType = pEndPin ? pEndPin->GetType() : eEndType;
    // A file of version 2011 whose connection ends at the old feedback input is rewired; one of
    // 2012 keeps its ends.
    if (GetItemType() != kItemZPIController || file.GetVersion() >= kVersionZPIInputs ||
        endType != kPinZPIControllerFeedbackIn)
        return;
    UpdateZPIConnection(pStartPin, pEndPin, pEndPinObject);
}

// Finds the row of the start pin's type and moves the connection's end to that input;
// kPinLmqLockin2SignalOut, for example, gives kPinZPIControllerFeedbackInput6In and index 5. Both
// end references change together or not at all: on false they keep what the caller passed.
bool CKzoItemObject::UpdateZPIConnection(CKzoPin* pStartPin, CKzoPin*& pEndPin, CTMBlockPin*& pEndPinObject)
{
    auto* controller = dynamic_cast<CZPIController*>(m_pItem.get());
    if (!controller || !pStartPin)
        return false;
    for (const SZPIInput& input : kZPIInputs) {
        if (input.eStartType != pStartPin->GetType())
            continue;
        CKzoPin* pin = controller->GetInputPinFromType(input.eInputType);
        CTMBlockPin* object = pin ? GetItemPinFromKzoPin(pin, true) : nullptr;
        if (!object)
            return false;
        pEndPin = pin;
        pEndPinObject = object;
        controller->UpgradeZPIConnection(input.nIndex);
        return true;
    }
    return false;
}

void CKzoItemObject::ValidateMonitorChannelReferenced() {}

// Writes this object to a memory document and reads that into a new object of the same kind, so
// what Write and Read leave out must be copied by hand at the end. The copy takes over the
// original's id through the Id attribute. A failed step returns an empty pointer.
CTRefPtr<CKzoItemObject> CKzoItemObject::Clone()
{
    CKzoItemInfo* info = m_pItem ? m_pItem->GetItemInfo() : nullptr;
    if (!info)
        return {};
    std::unique_ptr<CKzoItem> item = CKzoItemManager::Instance()->CreateItem(info);
    if (!item)
        return {};
    CTRefPtr<CKzoItemObject> copy = CUIIHLFile::CreateItemObject(info->m_eItemType, info);
    if (!copy)
        return {};
    // Must come before Read, since ReadAttributes returns 0 on an object without an item.
    copy->SetItem(std::move(item));

    CUIIHLFile document;
    document.CreateWriter();
    document.GetWriter()->Open();
    if (!Write(document))
        return {};
    if (!document.ReadBackWritten())
        return {};
    if (!copy->Read(document))
        return {};
    // WriteAttributes stores X and Y but no size, and the child mark only in fragments, so these
    // members are copied directly.
    copy->m_rect.Width = m_rect.Width;
    copy->m_rect.Height = m_rect.Height;
    copy->m_guidDockPanel = m_guidDockPanel;
    copy->m_bCompositeChild = m_bCompositeChild;
    copy->UpdatePinInfo();
    return copy;
}

}  // namespace App
