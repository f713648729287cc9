#pragma once
// An image display of the model: a real-time image frame of its own that shows the page arriving
// on the item's image input while it is acquired, titled with that input's label.
//
// Threads: the user-interface thread, except OnItemCallback, which hands pages and line counts
// to the frame from the notifying thread (the frame's two entry points never wait) and queues
// the rest.

#include <mutex>

#include "app/KzoDisplayItemObject.h"

class CRTImageDisplayFrameWnd;

namespace App {

class CKzoImageDisplayItemObject : public CKzoDisplayItemObject {
public:
    CKzoImageDisplayItemObject() = default;
    ~CKzoImageDisplayItemObject() override;

    CTDObjectTool* CreateObjectTool() const override;
    // Opens the frame (once), takes a held session, shows and raises it when asked; false
    // outside a diagram.
    bool ShowDisplay(bool bShow, bool bActivate) override;
    int OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender) override;
    // "Persistence": the frame's session, or the one still held.
    int WriteSubItems(CUIIHLFile& file) override;
    int ReadSubItems(CUIIHLFile& file, CKzoItemObject* pParent) override;
    int ReadSubItems(CUIIHLFile& file) override;

    // The frame; null before ShowDisplay made it.
    CRTImageDisplayFrameWnd* GetFrame() const;
    // The image input: 447 on a measure image item, else 27.
    EKzoPinType GetImagePinType() const;
    // The image input's label, else the item's name.
    std::wstring GetDisplayTitle() const;

    ZAM_CLASS_TYPE(CKzoImageDisplayItemObject);

protected:
    void OnDisplayWindowGoing() override;

private:
    // The page on the image input, when its data hold an image page; the pin's signal keeps it.
    CKyvPage* PageOnImagePin() const;

    mutable std::mutex m_frameMutex;   // the frame pointer as the notifying threads read it
    CRTImageDisplayFrameWnd* m_pFrame = nullptr;   // the base's display window
};

class CKzoImageDisplayItemObjectTool : public CKzoDisplayItemObjectTool {
public:
    CKzoImageDisplayItemObjectTool() = default;

    ZAM_CLASS_TYPE(CKzoImageDisplayItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App
