#include "app/UIIHLFile.h"

#include <new>
#include <string>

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
#include "app/KzoStateItemObject.h"
#include "kzo/model/ItemKinds.h"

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

CTRefPtr<CKzoItemObject> CUIIHLFile::CreateItemObject(EKzoItemType eType, CKzoItemInfo*)
{
    switch (eType) {
    case kItemState:
        return Make<CKzoStateItemObject>();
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

CKzoItem* CUIIHLFile::GetActivatableItemFromId(int, EKzoItemType, bool, int)
{
    return nullptr;
}

CKzoItem* CUIIHLFile::GetHwItemFromId(int, EKzoItemType, bool, int)
{
    return nullptr;
}

}  // namespace App
