#include "app/KzoLayoutPropertyPage.h"

#include <algorithm>

#include "app/KzoItemObject.h"

namespace App {

void KzoLayoutPropertyPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    if (pObject == nullptr)
        return;
    SetPagePtr(pObject);
    AddProperties();
    pObject->UpdatePage(true);
}

void KzoLayoutPropertyPage::CreatePropetyPage(CKzoItem* pItem)
{
    SetKzoItem(pItem);
    AddProperties();
}

int KzoLayoutPropertyPage::ControlWidth(int nSizeClass)
{
    switch (nSizeClass) {
    case eSmall: return 100;
    case eLarge: return 200;
    case eExtraLarge: return 250;
    default: return 150;
    }
}

int KzoLayoutPropertyPage::ColumnCount(int nControls)
{
    return nControls > kRowsPerColumn ? nControls / kRowsPerColumn + 1 : 1;
}

int KzoLayoutPropertyPage::RowCount(int nControls)
{
    return nControls > kRowsPerColumn ? kRowsPerColumn : std::max(nControls, 0);
}

QSize KzoLayoutPropertyPage::PageSize(int nControls, int nControlWidth, int nScrollBarHeight)
{
    return {(nControlWidth + kColumnSpacing) * ColumnCount(nControls),
            RowCount(nControls) * kRowHeight + nScrollBarHeight};
}

std::optional<bool> KzoLayoutPropertyPage::InterlockEnabled(int32_t nParamID, int nOption101, int nOption205)
{
    const bool bFirst101 = nOption101 == 0;
    const bool bFirst205 = nOption205 == 0;
    switch (nParamID) {
    case 205: return !bFirst101;
    case 102: return !bFirst101 && !bFirst205;
    case 201: return !bFirst101 && bFirst205;
    default: return std::nullopt;
    }
}

}  // namespace App
