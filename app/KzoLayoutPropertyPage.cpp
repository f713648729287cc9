#include "app/KzoLayoutPropertyPage.h"

#include <algorithm>

namespace App {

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

}  // namespace App
