#include "app/UIIHLFile.h"

#include <new>
#include <string>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoConnectorObject.h"
#include "app/KzoDACItemObject.h"
#include "app/KzoConditionItemObject.h"
#include "app/KzoExciteItemObject.h"
#include "app/KzoHardwareItemObject.h"
#include "app/KzoImageDisplayItemObject.h"
#include "app/KzoInstrumentItemObjects.h"
#include "app/KzoMessageItemObject.h"
#include "app/KzoPsdAlignmentWindowItemObject.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/KzoTracelDisplayItemObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoStateItemKinds.h"
#include "app/KzoStateItemObject.h"
#include "app/KzoModelDiagram.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

template <class T>
CTRefPtr<CKzoItemObject> Make()
{
    try {
        return CTRefPtr<CKzoItemObject>(new T);
    } catch (const std::bad_alloc&) {
        return CTRefPtr<CKzoItemObject>();
    }
}

}  // namespace

// The lists hold objects complete here.
CUIIHLFile::CUIIHLFile() = default;
CUIIHLFile::~CUIIHLFile() = default;

bool CUIIHLFile::ReadBackWritten()
{
    if (GetWriter() == nullptr)
        return false;
    std::wstring xml = GetWriter()->GetXml();
    CreateReader();
    CTXmlReader* reader = GetReader();
    if (!reader->Open(xml.data()) || !reader->SetFirstChild())
        return false;
    while (reader->GetDomNodeType() != CTXmlReader::kElement) {
        if (!reader->Next())
            return false;
    }
    return true;
}

CTRefPtr<CKzoItemObject> CUIIHLFile::CreateItemObject(EKzoItemType eType, CKzoItemInfo* pInfo)
{
    CTRefPtr<CKzoItemObject> composite;
    if (eType == kItemActionComposite)
        composite = Make<CKzoActionCompositeItemObject>();
    else if (eType == kItemHWComposite)
        composite = Make<CKzoCompositeItemObject>();
    else if (eType == kItemMicroscopeConfigurator)
        composite = Make<CKzoMSConfCompObject>();
    if (composite) {
        auto* object = static_cast<CKzoCompositeItemObject*>(composite.Get());
        if (const auto* info = dynamic_cast<const CKzoCompItemInfo*>(pInfo))
            object->SetCompositeGUID(info->m_guidComposite);
        object->SetInnerModelType(eType == kItemActionComposite ? CKzoModelDiagram::kProcedureSpace
                                                                : CKzoModelDiagram::kHardwareSpace);
        return composite;
    }
    switch (eType) {
    case kItemState:
        return Make<CKzoStateItemObject>();
    case kItemLoop:
        return Make<CKzoLoopItemObject>();
    case kItemDescription:
        return Make<CKzoDescriptionItemObject>();
    case kItemScript8681:
        return Make<CKzoScriptItemObject>();
    case kItemDAC1:
    case kItemDAC2:
    case kItemDAC3:
    case kItemDAC4:
        return Make<CKzoDACItemObject>();
    case kItemNavigationHWItem:
        return Make<CKzoHardwareItemObject>();
    case kItemDisplay3D:
    case kItemMeasureImage:
        return Make<CKzoImageDisplayItemObject>();
    case kItemScanAreaWindow:
        return Make<CKzoScanAreaItemObject>();
    case kItemCondition:
        return Make<CKzoConditionItemObject>();
    case kItemActivate:
        return Make<CKzoExciteItemObject>();
    case kItemMessage:
        return Make<CKzoMessageItemObject>();
    case kItemXYGraph:
        return Make<CKzoTracelDisplayItemObject>();
    case kItemPsdAlignmentWindow:
        return Make<CKzoPsdAlignmentWindowItemObject>();
    case kItemLmqPLL:
        return Make<CKzoPLLItemObject>();
    case kItemKyvMotrak:
        return Make<CKzoMotrakItemObject>();
    case kItemKyvPulvor:
        return Make<CKzoPulvorItemObject>();
    case kItemScanMonitor:
        return Make<CKzoScanMonitorItemObject>();
    default:
        return Make<CKzoItemObject>();
    }
}

void CUIIHLFile::WriteIHLFile(CKzoModelDiagram& model)
{
    CTXmlWriter* writer = GetWriter();
    if (!writer)
        return;
    if (m_strBuildVersion.empty())
        m_strBuildVersion = CILUtility::GetVersionString();
    writer->StartTag(L"ConfigurationVector");
    writer->Attribute(L"Version", L"2.12");
    writer->Attribute(L"BuildVersion", m_strBuildVersion.c_str());
    writer->Attribute(L"guid", platform::GuidToString(m_guidExperiment).c_str());
    writer->CloseStartTag(0);
    model.Write(*this);
    writer->EndTag();
}

BOOL CUIIHLFile::ReadModel(const std::wstring& strElementName, CKzoModelDiagram& model)
{
    CTXmlReader* reader = GetReader();
    if (!reader)
        return FALSE;
    const int32_t outer = GetVersion();
    const int32_t version = GetIntegerVersion(AttributeOrEmpty(*reader, L"Version"));
    // A nested document newer than this program cannot be read.
    if (version > GetIntegerVersion(L"2.12"))
        return FALSE;
    SetVersion(version);
    bool found = false;
    int read = 0;
    VisitChildElements(*reader, [&](const std::wstring& name) {
        if (found || name != strElementName)
            return;
        found = true;
        read = model.Read(*this);
    });
    SetVersion(outer);
    if (found && read)
        model.SetFileVersion(version);
    return found && read ? TRUE : FALSE;
}

CTRefPtr<CKzoModelDiagram> CUIIHLFile::CreateNewModel()
{
    CTRefPtr<CKzoModelDiagram> model;
    try {
        model = CTRefPtr<CKzoModelDiagram>(new CKzoModelDiagram);
    } catch (const std::bad_alloc&) {
        return {};
    }
    model->OnInitialUpdate();
    model->SetEditorForm(m_pEditorForm);
    return model;
}

CKzoItem* CUIIHLFile::GetActivatableItemFromId(int, EKzoItemType, bool, int)
{
    return nullptr;
}

CKzoItem* CUIIHLFile::GetHwItemFromId(int, EKzoItemType, bool, int)
{
    return nullptr;
}

}  // namespace App
