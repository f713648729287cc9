// Where the diagram's display windows stand: written to and read from the dashboard layout.
#include <cerrno>
#include <climits>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoDisplayItemObject.h"
#include "app/KzoExciteItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/ModelEditorForm.h"
#include "app/UIIHLFile.h"
#include "app/XmlAttributes.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

// Writes and restores window layouts by matching XML elements to diagram objects through their
// item ids. Excite items are looked up straight in the diagram, while displays are first gathered
// by walking the layers, states and inner diagrams. Writing and reading use the same gathering, so
// an id names the same display in both directions as long as the diagram is unchanged. The read
// methods expect the reader to stand on the element whose children hold the layouts. A child with
// another name, a malformed id or an id that finds no object is passed over.
bool ReadId(CTXmlReader& reader, int32_t& nId)
{
    const std::wstring text = AttributeOrEmpty(reader, L"Id");
    wchar_t* pEnd = nullptr;
    errno = 0;
    const long value = std::wcstol(text.c_str(), &pEnd, 10);
    // The whole text must be a number that fits 32 bits: "12" passes, while "", "12a" and
    // "3000000000" fail. The range test matters where long has 64 bits; where it has 32, errno
    // reports the overflow.
    if (text.empty() || pEnd == text.c_str() || *pEnd != L'\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return false;
    nId = static_cast<int32_t>(value);
    return true;
}

// The display objects under the layer, inside states and composites too, in diagram order; a
// display whose id an earlier one has is left out, so that each id names one window.
void CollectDisplays(CTTreeNode& layer, std::vector<CTRefPtr<CKzoDisplayItemObject>>& displays, std::set<int32_t>& ids)
{
    for (CTTreeNode* node = layer.GetFirstChild(); node; node = node->GetNextSibling()) {
        if (auto* pDisplay = dynamic_cast<CKzoDisplayItemObject*>(node)) {
            // insert().second is false for an id already in the set, which is how the first
            // display in diagram order wins. The test for a null item also lets the callers use
            // GetItem() without checking it again.
            if (pDisplay->GetItem() != nullptr && ids.insert(pDisplay->GetItem()->GetId()).second)
                displays.emplace_back(pDisplay);
        } else if (auto* pState = dynamic_cast<CKzoStateItemObject*>(node)) {
            CollectDisplays(pState->GetItemLayer(), displays, ids);
        } else if (auto* pComposite = dynamic_cast<CKzoCompositeItemObject*>(node)) {
            if (CKzoModelDiagram* pInner = pComposite->GetInnerDiagram())
                CollectDisplays(pInner->GetBlockLayer(), displays, ids);
        }
    }
}

// The returned references keep the displays alive while a caller works through the list, even if
// the diagram changes meanwhile.
std::vector<CTRefPtr<CKzoDisplayItemObject>> DisplaysOf(CKzoModelDiagram& diagram)
{
    std::vector<CTRefPtr<CKzoDisplayItemObject>> displays;
    std::set<int32_t> ids;
    CollectDisplays(diagram.GetBlockLayer(), displays, ids);
    return displays;
}

}  // namespace

void CKzoModelDiagram::WritePSLayout(CUIIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return;
    pWriter->StartTag(L"ActionSpace");
    WriteIntAttribute(*pWriter, L"Id", GetId());
    // The Id has to be written before this call, since attributes belong in the start tag.
    pWriter->CloseStartTag(0);
    pWriter->Tag(L"ExciteItemsLayout");
    ForEachItemObject([&](CKzoItemObject& object) {
        if (auto* pExcite = dynamic_cast<CKzoExciteItemObject*>(&object))
            pExcite->WriteExciteItemLayout(*pWriter);
        else if (auto* pState = dynamic_cast<CKzoStateItemObject*>(&object))
            pState->WriteExciteItemsLayout(*pWriter);
    });
    if (IModelEditorForm* pForm = file.GetEditorForm())
        pForm->WritePSLayoutXml(file, *this);
    // Closes ExciteItemsLayout first and then ActionSpace.
    pWriter->EndTag();
    pWriter->EndTag();
}

void CKzoModelDiagram::ReadActivateItemsLayout(CUIIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return;
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        int32_t nId = 0;
        if (name != L"ExciteItemLayout" || !ReadId(*pReader, nId))
            return;
        // The cast also gives null when the id belongs to an item of another kind, so such an
        // element is ignored.
        if (auto* pExcite = dynamic_cast<CKzoExciteItemObject*>(GetItemObject(nId)))
            pExcite->ReadExciteItemLayout(*pReader);
    });
}

void CKzoModelDiagram::WriteDisplayItemLayoutXml(CUIIHLFile& file)
{
    for (const CTRefPtr<CKzoDisplayItemObject>& pDisplay : DisplaysOf(*this))
        pDisplay->WriteDisplayItemLayout(file);
}

void CKzoModelDiagram::ReadDisplayItemLayoutXml(CUIIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return;
    // Indexed before the elements are visited, so the diagram is walked once and not again for
    // each element.
    std::map<int32_t, CTRefPtr<CKzoDisplayItemObject>> displays;
    for (const CTRefPtr<CKzoDisplayItemObject>& pDisplay : DisplaysOf(*this))
        displays.emplace(pDisplay->GetItem()->GetId(), pDisplay);
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        int32_t nId = 0;
        if (name != L"DisplayItem" || !ReadId(*pReader, nId))
            return;
        if (const auto found = displays.find(nId); found != displays.end())
            found->second->ReadDisplayItemLayout(file);
    });
}

}  // namespace App
