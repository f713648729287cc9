#pragma once
// The WZ4 save item of the measurement windows (kItemMeasureSaveWZ4): shared by the measurement
// items that use it, it acts once per run for all of them, and it can hold the pages (or the
// ring-buffer file) of the last measurement until the user decides to keep them, or save the
// current measurement when it ends.

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "kzo/items/ConvertToWZ4Item.h"
#include "kzo/items/ItemRef.h"

// Display notification: a save asked for with SaveAtEnd is done.
inline constexpr int KZO_NOTIFY_SAVE_AT_END_DONE = 1031;

class CMeasureSaveWZ4 : public CConvertToWZ4Item, public IItemRef {
public:
    CMeasureSaveWZ4() = default;
    CMeasureSaveWZ4(int32_t nID, CKzoItemInfo* pInfo) : CConvertToWZ4Item(nID, pInfo) {}
    // A copy holds nothing of the original's.
    CMeasureSaveWZ4(const CMeasureSaveWZ4& other);
    CMeasureSaveWZ4& operator=(const CMeasureSaveWZ4& other);
    ~CMeasureSaveWZ4() override;

    // The measurement items raise and lower the count as they attach and detach.
    void RaiseRefCount() { ++m_nRefCount; }
    void LowerRefCount()
    {
        if (m_nRefCount > 0)
            --m_nRefCount;
    }
    int32_t GetRefCount() const { return m_nRefCount; }

    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnProcedureStart() override;
    void OnProcedureStop() override;
    void OnMeasureStart() override;
    void OnMeasureStop() override;
    int32_t GetPinBit(CKzoPin* pPin) override;
    void SaveSignalPages() override;
    void RBSaveWZ4File() override;

    void SaveAtEnd(bool bOn) { m_bSaveAtEnd = bOn; }
    bool GetSaveAtEnd() const { return m_bSaveAtEnd; }
    bool HaveHoldedPages() const;
    void SaveHoldedPages();
    const std::list<CKyvPage*>& GetHeldPages() const { return m_lstHeldPages; }

private:
    // Counts a call of a shared run-time operation; true for the one that completes the round.
    bool CountSharedCall();
    void SendSaveAtEndDone();

    int32_t m_nRefCount = 0;
    int32_t m_nCallCount = 0;
    std::atomic<bool> m_bSaveAtEnd{false};   // set by the user interface, taken by the data thread
    std::list<CKyvPage*> m_lstHeldPages;   // one reference each
    bool m_bRBFileHeld = false;
    std::wstring m_strHeldRBFile;   // the held ring-buffer file's full name
};
