#pragma once
// An XY graph display of the model: a real-time chart frame of its own whose channels are the
// item's wired inputs, fed from the notifying threads through the frame's queued entry points.
//
// Threads: the user-interface thread, except OnItemCallback, which hands channel data, pages and
// the channel set to the frame from the notifying thread (those entry points only queue) and
// queues the rest.

#include <memory>
#include <mutex>
#include <vector>

#include "app/KzoDisplayItemObject.h"

class CRealtimeGraphMainFrm;
struct SRealTimeChannelInfo;

namespace App {

class CKzoTracelDisplayItemObject : public CKzoDisplayItemObject {
public:
    CKzoTracelDisplayItemObject() = default;
    ~CKzoTracelDisplayItemObject() override;

    CTDObjectTool* CreateObjectTool() const override;
    // Opens the frame (once) with the item's name as chart name, takes a held session, shows it
    // when asked; false outside a diagram.
    bool ShowDisplay(bool bShow, bool bActivate) override;
    int OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender) override;
    // "Persistence": the frame's own session.
    int WriteSubItems(CUIIHLFile& file) override;
    int ReadSubItems(CUIIHLFile& file, CKzoItemObject* pParent) override;
    int ReadSubItems(CUIIHLFile& file) override;

    CRealtimeGraphMainFrm* GetFrame() const;
    // One channel per wired input pin: the pin type as id and type, its label and unit.
    std::vector<std::unique_ptr<SRealTimeChannelInfo>> WiredChannels() const;

    ZAM_CLASS_TYPE(CKzoTracelDisplayItemObject);

protected:
    void OnDisplayWindowGoing() override;

private:
    mutable std::mutex m_frameMutex;   // the frame pointer as the notifying threads read it
    CRealtimeGraphMainFrm* m_pFrame = nullptr;   // the base's display window
};

class CKzoTracelDisplayItemObjectTool : public CKzoDisplayItemObjectTool {
public:
    CKzoTracelDisplayItemObjectTool() = default;

    ZAM_CLASS_TYPE(CKzoTracelDisplayItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App
