#pragma once
// The bases of the display items: model items that stand for a live window. They receive
// signals on their input pins, decide whether the window should hear about them and tell it
// through display notifications; a continuous stream reaches a window at most every 200 ms.

#include <concepts>
#include <cstdint>
#include <string>

#include "kzo/items/VirtualHWItem.h"

class CKzoPin;

// Whether a display shows acquired data line by line.
enum ACQTYPE : int32_t {
    ACQTYPE_NONE = 0,
    ACQTYPE_ACQUISITION = 1,
};

// Display notification codes of the display items; all are sent without a sender record.
inline constexpr int KZO_NOTIFY_DISPLAY_LINE = 1003;          // value = pin type, pin id or line
inline constexpr int KZO_NOTIFY_MONITOR_VALUE = 1008;         // value = pin id, data = the pin
inline constexpr int KZO_NOTIFY_DISPLAY_RUN_START = 1010;
inline constexpr int KZO_NOTIFY_DISPLAY_PIN_CHANGED = 1011;   // data = the own pin
inline constexpr int KZO_NOTIFY_PAGE_COMPLETE = 1012;
inline constexpr int KZO_NOTIFY_SCAN_MONITOR_DATA = 1014;     // value = pin id, data = the pin
inline constexpr int KZO_NOTIFY_SCAN_MONITOR_START = 1015;
inline constexpr int KZO_NOTIFY_SCAN_MONITOR_END = 1016;
inline constexpr int KZO_NOTIFY_XY_PROCEDURE_START = 1025;
inline constexpr int KZO_NOTIFY_SPECTRA_COMPLETE = 1032;
inline constexpr int KZO_NOTIFY_PSD_DATA = 1045;              // value = pin id, data = the pin
inline constexpr int KZO_NOTIFY_PSD_RUN_START = 1046;
inline constexpr int KZO_NOTIFY_PSD_RUN_END = 1047;
inline constexpr int KZO_NOTIFY_PSD_PIN_CHANGED = 1048;       // value = own pin type, data = other pin
inline constexpr int KZO_NOTIFY_PSD_CONNECTED = 1049;         // value = own pin type, data = other pin
inline constexpr int KZO_NOTIFY_PSD_DISCONNECTED = 1050;
inline constexpr int KZO_NOTIFY_PSD_SPEC_LINK = 1054;         // value 902, then 903; data = own pin

// Base of every display item: its acquisition type and the time stamp of the last signal that
// was let through to the window.
class CDisplayPrimitive : public CVirtualHWItem {
public:
    CDisplayPrimitive() = default;
    CDisplayPrimitive(int32_t nID, CKzoItemInfo* pInfo) : CVirtualHWItem(nID, pInfo) {}
    CDisplayPrimitive(const CDisplayPrimitive& other) = default;
    CDisplayPrimitive& operator=(const CDisplayPrimitive& other) = default;
    ~CDisplayPrimitive() override;

    ACQTYPE GetAcqType() const { return m_eAcqType; }
    uint64_t GetDisplayTime() const { return m_ullDisplayTime; }

    // True, and last time moved to the pin's signal, when that signal lies more than 200 ms
    // (in either direction) from last time; false without a signal.
    virtual bool CheckTimeElapsed(CKzoPin* pPin, uint64_t& ullLastTime);

    bool IsDisplayItem() override;
    void RuntimeInit() override;
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;

protected:
    // The throttle with the caller's threshold in whole milliseconds.
    static bool CheckTimeElapsedAfter(CKzoPin* pPin, uint64_t& ullLastTime, uint64_t ullThresholdMs);

    // The pin-label handling shared by the displays of acquired channels: an input takes the
    // connected pin's unit and label, falls back to its descriptor's name and no unit when
    // disconnected, and follows label and unit changes (then 1011).
    void FollowConnectedPin(CKzoPin* pOwnPin, CKzoPin* pPin);
    void ForgetConnectedPin(CKzoPin* pOwnPin);
    void FollowPinPropertyChange(const std::wstring& strName, CKzoPin* pPin, CKzoPin* pFromPin);
    // Of the two pins of a property change, the one this item owns (null when neither).
    CKzoPin* OwnPinOf(CKzoPin* pPin, CKzoPin* pFromPin) const;

    ACQTYPE m_eAcqType = ACQTYPE_NONE;
    uint64_t m_ullDisplayTime = 0;   // 10 ns ticks; only the delivering thread touches it
};

// A display fed with data pages: line events are throttled, page and spectra completion are
// always passed on, preceded by a line event for a page the window has not heard of yet.
class CPageDisplayItem : public CDisplayPrimitive {
public:
    CPageDisplayItem() = default;
    CPageDisplayItem(int32_t nID, CKzoItemInfo* pInfo) : CDisplayPrimitive(nID, pInfo) {}
    CPageDisplayItem(const CPageDisplayItem& other) = default;
    CPageDisplayItem& operator=(const CPageDisplayItem& other) = default;
    ~CPageDisplayItem() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
};

// A display whose inputs follow the label and unit of what they are connected to: the
// connection overrides of TBase, a display primitive, hand their pins to the shared handling.
template <typename TBase>
    requires std::derived_from<TBase, CDisplayPrimitive>
class CLabelFollowingDisplay : public TBase {
public:
    using TBase::TBase;

    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override
    {
        this->FollowConnectedPin(pOwnPin, pPin);
        TBase::OnInputConect(pOwnPin, pItem, pPin);
    }

    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override
    {
        this->ForgetConnectedPin(pOwnPin);
        TBase::OnInputRemoval(pOwnPin, pItem, pPin);
    }

    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                             CKzoPin* pFromPin) override
    {
        this->FollowPinPropertyChange(strName, pPin, pFromPin);
    }
};

// A page display of acquired channels: its inputs follow the label and unit of what they are
// connected to.
class CAcqDisplayPrimitive : public CLabelFollowingDisplay<CPageDisplayItem> {
public:
    CAcqDisplayPrimitive() { m_eAcqType = ACQTYPE_ACQUISITION; }
    CAcqDisplayPrimitive(int32_t nID, CKzoItemInfo* pInfo) : CLabelFollowingDisplay<CPageDisplayItem>(nID, pInfo)
    {
        m_eAcqType = ACQTYPE_ACQUISITION;
    }
    CAcqDisplayPrimitive(const CAcqDisplayPrimitive& other) = default;
    CAcqDisplayPrimitive& operator=(const CAcqDisplayPrimitive& other) = default;
    ~CAcqDisplayPrimitive() override;

    // 1003 with the line number; always true.
    virtual bool NotifyDisplayLineData(int nLine);
};
