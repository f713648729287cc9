/*
 * Keeps two lists of registered windows and passes a changed contrast on to the 2-D image windows.
 * The lists hold guarded pointers, which Qt clears when a widget is destroyed, so a window that
 * never unregistered is skipped instead of being used.
 */
#include "orvane/foundation/OrvaneDlg.h"

#include <algorithm>
#include <vector>

namespace {
namespace orvane_dlg {

// A window registered twice stays listed once after one call. The null check keeps a null argument
// from matching the cleared entry of a destroyed window.
BOOL RemoveFirst(std::list<QPointer<QWidget>>& list, QWidget* window)
{
    if (window == nullptr)
        return FALSE;
    const auto found = std::find_if(list.begin(), list.end(), [window](const QPointer<QWidget>& entry) { return entry == window; });
    if (found == list.end())
        return FALSE;
    list.erase(found);
    return TRUE;
}

}  // namespace orvane_dlg
}  // namespace

COrvaneDlg* COrvaneDlg::GetInstance()
{
    static COrvaneDlg instance;
    return &instance;
}

void COrvaneDlg::RegisterWindowHandle(QWidget* window)
{
    if (window != nullptr)
        m_lstWindow.emplace_back(window);
}

void COrvaneDlg::RegisterOrq2DImageWindowHandle(QWidget* window)
{
    if (window != nullptr)
        m_lst2DImageWindow.emplace_back(window);
}

BOOL COrvaneDlg::UnRegisterWindowHandle(QWidget* window)
{
    return orvane_dlg::RemoveFirst(m_lstWindow, window);
}

BOOL COrvaneDlg::UnRegisterOrq2DImageWindowHandle(QWidget* window)
{
    return orvane_dlg::RemoveFirst(m_lst2DImageWindow, window);
}

void COrvaneDlg::NotifyOrq2DContrastChanged(int kind, tagSContrast* contrast, const std::wstring& name)
{
    // Lives on the stack, so receivers must not keep its address after handling the message.
    SApplyToOrq2D record{contrast, kind, name};
    // A window may register or leave while it handles the message: the list is taken first.
    const std::vector<QPointer<QWidget>> windows(m_lst2DImageWindow.begin(), m_lst2DImageWindow.end());
    for (const QPointer<QWidget>& window : windows) {
        if (!window.isNull())
            SendPrivateMessage(window.data(), WM_ORQ2D_CONTRAST_CHANGED, reinterpret_cast<WPARAM>(&record), 0);
    }
}
