/*
 * Builds menus as plain lists of items without any toolkit object, for a window to turn into a
 * real menu.
 */
#include "zam/Wnd.h"

BOOL CMenu::CreatePopupMenu()
{
    m_items.clear();
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, const wchar_t* text)
{
    SItem item;
    item.nFlags = flags;
    item.nID = (flags & MF_SEPARATOR) ? 0 : id;
    if (text && !(flags & MF_SEPARATOR))
        item.text = text;
    m_items.push_back(std::move(item));
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, const CMenu& subMenu, const wchar_t* text)
{
    SItem item;
    item.nFlags = flags | MF_POPUP;
    if (text)
        item.text = text;
    // The items are copied, so changing or destroying subMenu afterwards leaves this menu as it
    // is.
    item.subItems = subMenu.m_items;
    m_items.push_back(std::move(item));
    return TRUE;
}

const CMenu::SItem* CMenu::GetItem(int index) const
{
    if (index < 0 || index >= GetMenuItemCount())
        return nullptr;
    return &m_items[static_cast<std::size_t>(index)];
}
