#pragma once
// The PSD alignment window item: its window shows the four quadrant signals, their unit, the
// four labels and the amplitude updates, told on the user-interface thread in order. Labels that
// arrive while there is no window are kept and handed over with the window.
//
// Threads: the user-interface thread, except OnItemCallback (any thread: it reads the item and
// queues).

#include <array>
#include <string>

#include "app/KzoItemPageInterfaces.h"
#include "app/KzoProcedureGroupItemObject.h"

namespace App {

class CKzoPsdAlignmentWindowItemObject : public CKzoProcedureGroupItemObject {
public:
    CKzoPsdAlignmentWindowItemObject() = default;

    // The window takes the four stored labels. Not owned: the window unsets itself first.
    void SetAlignmentWindow(IKzoPsdAlignmentWindow* pWindow);
    IKzoPsdAlignmentWindow* GetAlignmentWindow() const { return m_pWindow; }
    const std::array<std::wstring, 4>& GetLabels() const { return m_labels; }
    int OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender) override;

    ZAM_CLASS_TYPE(CKzoPsdAlignmentWindowItemObject);

private:
    void QueueToWindow(std::function<void(CKzoPsdAlignmentWindowItemObject&)> function) const;
    void StoreLabel(int nNumber, const std::wstring& strLabel);

    IKzoPsdAlignmentWindow* m_pWindow = nullptr;   // user-interface thread only
    std::array<std::wstring, 4> m_labels;           // user-interface thread only
};

}  // namespace App
