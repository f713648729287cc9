/*
 * Replaces or clears the colour modes of a status bar pane; clearing them also returns the current
 * mode index to 0.
 */
#include "orvane/CustomStatusBar.h"

void CCustomStatusBar::SPaneItem::SetPaneMode(const SPaneModeItem* modes, int count)
{
    m_modes.clear();
    if (modes != nullptr && count > 0)
        m_modes.assign(modes, modes + count);
}

void CCustomStatusBar::SPaneItem::RemoveAllMode()
{
    m_modes.clear();
    m_nCurrentMode = 0;
}

CCustomStatusBar::CCustomStatusBar(QWidget* parent) : QStatusBar(parent), CTWin(this)
{
}

CCustomStatusBar::~CCustomStatusBar() = default;
