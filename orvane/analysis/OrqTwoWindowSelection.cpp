/*
 * Holds up to two window pointers that become null on their own when a window is destroyed. A gap
 * can therefore appear at any time, so GetCount and GetWindow skip it when reading, while Add and
 * DropSecond close it by moving the survivor forward.
 */
#include "orvane/analysis/OrqTwoWindowSelection.h"

COrqTwoWindowSelection& COrqTwoWindowSelection::GetInstance()
{
    static COrqTwoWindowSelection selection;
    return selection;
}

int COrqTwoWindowSelection::GetCount() const
{
    // A second window whose first one went away is the first.
    int count = 0;
    for (const QPointer<QWidget>& window : m_windows)
        if (!window.isNull())
            ++count;
    return count;
}

QWidget* COrqTwoWindowSelection::GetWindow(int index) const
{
    if (index < 0 || index > 1)
        return nullptr;
    if (index == 0)
        return !m_windows[0].isNull() ? m_windows[0].data() : m_windows[1].data();
    return !m_windows[0].isNull() ? m_windows[1].data() : nullptr;
}

// Null is refused first, because it would otherwise match an empty slot.
bool COrqTwoWindowSelection::Holds(const QWidget* window) const
{
    return window != nullptr && (m_windows[0].data() == window || m_windows[1].data() == window);
}

// With A gone and B left, adding C yields B, C. A window already held is not refused here.
bool COrqTwoWindowSelection::Add(QWidget* window)
{
    if (window == nullptr)
        return false;
    if (m_windows[0].isNull()) {
        m_windows[0] = m_windows[1];
        m_windows[1] = nullptr;
    }
    for (QPointer<QWidget>& slot : m_windows) {
        if (slot.isNull()) {
            slot = window;
            return true;
        }
    }
    return false;
}

void COrqTwoWindowSelection::DropSecond()
{
    if (m_windows[0].isNull())
        m_windows[0] = m_windows[1];
    m_windows[1] = nullptr;
}

void COrqTwoWindowSelection::Clear()
{
    m_windows[0] = nullptr;
    m_windows[1] = nullptr;
}
