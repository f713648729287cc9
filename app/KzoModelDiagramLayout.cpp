// Where the diagram's display windows stand: written to and read from the dashboard layout.
#include <cerrno>
#include <climits>
#include <cwchar>
#include <string>

#include "app/KzoDisplayItemObject.h"
#include "app/KzoExciteItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/ModelEditorForm.h"
#include "app/UIIHLFile.h"
#include "app/XmlAttributes.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

bool ReadId(CTXmlReader& reader, int32_t& nId)
{
    const std::wstring text = AttributeOrEmpty(reader, L"Id");
    wchar_t* pEnd = nullptr;
    errno = 0;
    const long value = std::wcstol(text.c_str(), &pEnd, 10);
    if (text.empty() || pEnd == text.c_str() || *pEnd != L'\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return false;
    nId = static_cast<int32_t>(value);
    return true;
}

}  // namespace

void CKzoModelDiagram::WritePSLayout(CUIIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return;
    pWriter->StartTag(L"ActionSpace");
    WriteIntAttribute(*pWriter, L"Id", GetId());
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
        if (auto* pExcite = dynamic_cast<CKzoExciteItemObject*>(GetItemObject(nId)))
            pExcite->ReadExciteItemLayout(*pReader);
    });
}

void CKzoModelDiagram::WriteDisplayItemLayoutXml(CUIIHLFile& file)
{
    // The top-level objects; displays inside states or composites are theirs to write.
    ForEachItemObject([&](CKzoItemObject& object) {
        if (auto* pDisplay = dynamic_cast<CKzoDisplayItemObject*>(&object))
            pDisplay->WriteDisplayItemLayout(file);
    });
}

void CKzoModelDiagram::ReadDisplayItemLayoutXml(CUIIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return;
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        int32_t nId = 0;
        if (name != L"DisplayItem" || !ReadId(*pReader, nId))
            return;
        if (auto* pDisplay = dynamic_cast<CKzoDisplayItemObject*>(GetItemObject(nId)))
            pDisplay->ReadDisplayItemLayout(file);
    });
}

}  // namespace App
