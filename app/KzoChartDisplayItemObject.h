#pragma once
// A chart display of the model: its own form with a live oscilloscope graph whose panes are the
// item's wired inputs, fed from the notifying threads through the graph's queued entry point.
//
// Threads: the user-interface thread, except OnItemCallback, which hands channel data to the
// graph's queue from the notifying thread and queues everything else to the user-interface
// thread with copies of what it needs.

#include <memory>
#include <mutex>
#include <vector>

#include "app/KzoDisplayItemObject.h"

class CKzoChartWndSession;
class COscilloscopeGraph;
struct SChannel;

namespace App {

class KzoChartDisplayForm;

class CKzoChartDisplayItemObject : public CKzoDisplayItemObject {
public:
    CKzoChartDisplayItemObject();
    ~CKzoChartDisplayItemObject() override;

    CTDObjectTool* CreateObjectTool() const override;
    // Opens the form (once) titled with the item's name, applies a held session, shows it when
    // asked; false outside a diagram.
    bool ShowDisplay(bool bShow, bool bActivate) override;
    int OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender) override;
    // "Persistence": the form's chart session, or the one still held.
    int WriteSubItems(CUIIHLFile& file) override;
    int ReadSubItems(CUIIHLFile& file, CKzoItemObject* pParent) override;
    int ReadSubItems(CUIIHLFile& file) override;

    KzoChartDisplayForm* GetForm() const;
    // One channel per wired input pin: the pin type as id, its label and unit.
    std::vector<SChannel> WiredChannels() const;
    bool HasHeldSession() const { return m_pHeldSession != nullptr; }

    ZAM_CLASS_TYPE(CKzoChartDisplayItemObject);

protected:
    void OnDisplayWindowGoing() override;

private:
    void SendChannels();
    void UpdateTitles();

    mutable std::mutex m_formMutex;             // the graph pointer as the notifying threads read it
    KzoChartDisplayForm* m_pForm = nullptr;     // the base's display window
    COscilloscopeGraph* m_pGraph = nullptr;     // the form's
    std::unique_ptr<CKzoChartWndSession> m_pHeldSession;   // read before the form existed
};

class CKzoChartDisplayItemObjectTool : public CKzoDisplayItemObjectTool {
public:
    CKzoChartDisplayItemObjectTool() = default;

    ZAM_CLASS_TYPE(CKzoChartDisplayItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App
