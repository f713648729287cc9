/*
 * Stands in for the scan page so that the scan-area code can be tested without one. Most commands
 * go through Record into one list, in arrival order and under a lock, and a test picks them out by
 * name with CallsOf. Queries answer from public fields the test sets beforehand, or with a fixed
 * empty result. Notifications and page rectangles have lists of their own under the same lock. A
 * procedure click is recorded first and then handed to a callback, if the test has set one.
 */
#pragma once
// The scan page as the scan-area window sees it, for tests: it records every call with its
// arguments and answers from fields the test sets.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/ScanAreaPageInterface.h"

namespace App::test {

class FakeScanAreaPage : public IScanAreaPage {
public:
    struct SCall {
        std::string name;
        int nArg = 0;
        SSenderInfo sender;
        CTPointF point;
    };

    void UpdateScanRegionData(int b, SSenderInfo* p) override { Record("UpdateScanRegionData", b, p); }
    void UpdateSearchRegionData(int b, SSenderInfo* p) override { Record("UpdateSearchRegionData", b, p); }
    void UpdateRefRegionData(int b, SSenderInfo* p) override { Record("UpdateRefRegionData", b, p); }
    void UpdateSpecLineData(int b, SSenderInfo* p) override { Record("UpdateSpecLineData", b, p); }
    void UpdateSpecRegionData(int b, SSenderInfo* p) override { Record("UpdateSpecRegionData", b, p); }
    void UpdateSpecPoints(int b, SSenderInfo* p) override { Record("UpdateSpecPoints", b, p); }
    void UpdateTipPosition(const CTPointF& point, SSenderInfo* p) override
    {
        Record("UpdateTipPosition", 0, p, point);
    }
    void StartMiniScanProcedure(const CTPointF& point, SSenderInfo* p) override
    {
        Record("StartMiniScanProcedure", 0, p, point);
    }
    void StartManipProcExe(float x, float y) override
    {
        Record("StartManipProcExe", 0, nullptr, CTPointF(x, y));
        // Record has released the lock by now, so the callback may call this page again without
        // blocking on the mutex, which is not recursive.
        if (onStartManipProcExe)
            onStartManipProcExe(x, y);
    }
    int GetZoomTrackBarValue() override { return zoomTrack; }
    int GetSpecMode() override { return specMode; }
    void SetSpecMode(int nMode, SSenderInfo* p) override { Record("SetSpecMode", nMode, p); }
    void SetSpecLocationSpacing(int nMode, int nValue) override
    {
        // A record holds a single integer, so the value travels in the point's x: mode 2 with
        // value 50 is kept as nArg 2 and point (50, 0).
        Record("SetSpecLocationSpacing", nMode, nullptr, CTPointF(static_cast<float>(nValue), 0.0f));
    }
    void ValidateSpecRectSpaceSelection() override { Record("ValidateSpecRectSpaceSelection", 0, nullptr); }
    int GetDriftMode() override { return driftMode; }
    void ChangeDriftMode(int nMode) override { Record("ChangeDriftMode", nMode, nullptr); }
    void ShowNotification(const std::wstring& strText) override
    {
        std::lock_guard lock(m_lock);
        notifications.push_back(strText);
    }
    void OnContextMenu(const POINT&) override { Record("OnContextMenu", 0, nullptr); }
    void CheckMouseActionButton(int nAction) override { Record("CheckMouseActionButton", nAction, nullptr); }
    const std::vector<SColorInfo>* GetColorList() override { return nullptr; }
    tagSContrast GetContrast() override { return tagSContrast{}; }
    // Only the rectangle is kept; the page and the data passed with it are ignored.
    void SetPage(CKyvPage*, const tagRECT_SIZE& rect, const std::vector<uint16_t>*) override
    {
        std::lock_guard lock(m_lock);
        pageRects.push_back(rect);
    }

    // Gives copies in arrival order, so the result stays valid while other threads go on
    // recording. An unknown name gives an empty list.
    std::vector<SCall> CallsOf(const std::string& name) const
    {
        std::lock_guard lock(m_lock);
        std::vector<SCall> found;
        for (const SCall& c : calls)
            if (c.name == name)
                found.push_back(c);
        return found;
    }
    // The page rectangles and the answer fields stay as they are.
    void Clear()
    {
        std::lock_guard lock(m_lock);
        calls.clear();
        notifications.clear();
    }

    // Where a procedure click goes on, as the scan page forwards it (user-interface thread).
    std::function<void(float, float)> onStartManipProcExe;
    int specMode = 0;
    int driftMode = 0;
    int zoomTrack = 0;
    // These lists are public but the lock is not: while another thread may still call the page,
    // read the calls through CallsOf.
    std::vector<SCall> calls;
    std::vector<std::wstring> notifications;
    std::vector<tagRECT_SIZE> pageRects;

private:
    void Record(const char* name, int arg, SSenderInfo* sender, CTPointF point = CTPointF(0.0f, 0.0f))
    {
        std::lock_guard lock(m_lock);
        // The sender is copied because the caller's pointer need not outlive the call. A null
        // sender is kept as a default one, so a record alone does not tell the two apart.
        calls.push_back({name, arg, sender != nullptr ? *sender : SSenderInfo{}, point});
    }

    mutable std::mutex m_lock;
};

}  // namespace App::test
