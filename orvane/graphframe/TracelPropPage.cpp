#include "orvane/graphframe/TracelPropPage.h"

#include <QPalette>

#include "orvane/foundation/SysColors.h"

const wchar_t* const CTracelPropPage::NODE_NAME = L"CTracelPropPage";

CTracelPropPage::CTracelPropPage(UINT templateId, const std::wstring& caption, QWidget* parent)
    : CPropertyPageExt(caption, parent), CEventNode(NODE_NAME), m_nTemplateId(templateId)
{
    // The page and its statics, buttons and group boxes show the button face.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColorFromColorRef(GetSysColor(COLOR_BTNFACE)));
    setPalette(palette);
    setAutoFillBackground(true);
}

BOOL CTracelPropPage::OnSetActive()
{
    m_bActive = TRUE;
    return TRUE;
}

BOOL CTracelPropPage::OnKillActive()
{
    m_bActive = FALSE;
    return TRUE;
}

void CTracelPropPage::resizeEvent(QResizeEvent* event)
{
    // The sheet's tab widget places the page in its display area; only the first size is noted.
    m_bFirstSize = FALSE;
    CPropertyPageExt::resizeEvent(event);
}
