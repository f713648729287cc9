#include "app/ImageLineChDispUI.h"

#include "app/ChDispDataItem.h"
#include "app/ChDispDataItemNode.h"
#include "app/ChannelDisplay.h"

int CImageLineChDispUI::ms_nDisplayLastId = 1;

CImageLineChDispUI::CImageLineChDispUI()
    : CGraphChDispUI(CHANNEL_TYPE_IMAGE_LINE, L"Image Line", &ms_nDisplayLastId)
{
}

std::unique_ptr<CGraphChDispFrameWnd> CImageLineChDispUI::CreateGraphChDispWnd()
{
    auto pFrame = std::make_unique<CImageLineChDispFrameWnd>();
    pFrame->SetHideOnClose(TRUE);
    return pFrame;
}

std::wstring CImageLineChDispUI::GetChannelName(CChDispDataItem* pItem) const
{
    std::wstring strName = CGraphChDispUI::GetChannelName(pItem);
    // With multi-pass imaging the item is a pass below its direction's group, which is below the
    // channel's; else the item is the direction, right below the channel's group.
    const CChDispDataItemGroup* pDirection = pItem->GetParent();
    if (pDirection != nullptr && pDirection->GetParent() != nullptr)
        strName += L" - " + pDirection->GetName();
    strName += L" - " + pItem->GetName();
    return strName;
}

int CImageLineChDispUI::LoadGraphPersistance()
{
    return LoadSharedSession();
}

int CImageLineChDispUI::SaveGraphPersistance()
{
    return KeepSharedSession();
}

int CImageLineChDispUI::SetSession(CQuonTracelWndSession* pSession)
{
    ShareSessionIfNone(pSession);
    return CGraphChDispUI::SetSession(pSession);
}
