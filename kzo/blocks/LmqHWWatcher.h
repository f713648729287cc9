#pragma once
// The hardware watcher (kItemLmqHWWatcher): six slots in which the controller watches a signal of
// the chain (its value or its speed of change) and reacts when it leaves its limits. The model
// keeps the list of watchable channels, offers it as every slot's channel options, keeps each
// slot's limits in the unit and range of its channel, and remembers what a slot watched before a
// change made while the hardware runs, so that the old watch can be switched off.

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "kzo/blocks/HWPrimitive.h"

class CKzoPin;

// The watcher's own parameters: 100 arms the reactions, 101 to 106 are the slots, 400 to 404
// the members of each slot.
enum EHardwareWatcherParams : int32_t {
    HWW_EXCEPTIONS_ACTIVE = 100,
    HWW_SLOT_FIRST = 101,
    HWW_SLOT_LAST = 106,
    HWW_CHANNEL = 400,
    HWW_EXCEPTION = 401,
    HWW_ABORT = 402,
    HWW_LOWER_LIMIT = 403,
    HWW_UPPER_LIMIT = 404,
};

enum EChannelChange : int { CHANNELS_ADDED = 1, CHANNELS_REMOVED = 2 };

class CLmqHWWatcher : public CHWPrimitive {
public:
    struct SWatchChannel {
        SWatchChannel() = default;
        SWatchChannel(CKzoPin* pPin, bool bSpeedOfChange) : m_pPin(pPin), m_bSpeedOfChange(bSpeedOfChange) {}

        bool Equal(const SWatchChannel& other) const;
        std::wstring GetName() const;
        std::wstring GetUnit() const;
        double GetFullScale() const;
        bool AlwaysPositive() const;

        CKzoPin* m_pPin = nullptr;   // not owned
        bool m_bSpeedOfChange = false;
    };

    CLmqHWWatcher() = default;
    CLmqHWWatcher(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    // Copies both maps; the copy listens to the watched items too.
    CLmqHWWatcher(const CLmqHWWatcher& other);
    CLmqHWWatcher& operator=(const CLmqHWWatcher& other);
    ~CLmqHWWatcher() override;

    void InitializeProperties() override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    bool OnSetExciteProperty(int32_t nID, CKzoParam& param, int32_t nSubID, CExcite* pExcite,
                             SSenderInfo* pSender) override;
    bool OnGetExciteProperty(int32_t nID, CKzoParam& param, int32_t nSubID, CExcite* pExcite) override;
    void OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* pExcite) override;

    void UpdateWatchableChannelList(const std::list<CKzoPin*>& pins, EChannelChange eChange);
    void RefreshChannelSelections();
    bool GetWatcherChannel(int nIndex, SWatchChannel& channel) const;
    bool GetPrevSelWatcherChannel(EHardwareWatcherParams eSlot, SWatchChannel& channel) const;
    static int ItemNotifyCB(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender);

private:
    void UpdateChannelOptions(std::map<int32_t, std::wstring>& options, const SWatchChannel& channel,
                              EChannelChange eChange);
    // The channel options the slots offer now; one empty entry ("none") when there are none.
    std::map<int32_t, std::wstring> CurrentChannelOptions();
    // Drops the removed channels' gaps and moves every slot to its channel's new index; a slot
    // whose channel went selects nothing.
    void ApplyRemoval(std::map<int32_t, std::wstring>& options);
    void SetOptionsOnAllSlots(const std::map<int32_t, std::wstring>& options);
    void OnChangeChannelProperty(CKzoPin* pPin, int nCode, SSenderInfo* pSender);
    // An item being destroyed: its channels go as a removal would take them.
    void OnItemDestroyed(CKzoItem* pItem);
    void GetSelChannelProperties(int nIndex, std::wstring& strUnit, double& dFullScale, bool& bAlwaysPositive) const;
    void SetLimitMinMaxUnit(int32_t nSlot, const std::wstring& strUnit);
    void SetLimitMinMaxRange(int32_t nSlot, double dFullScale, bool bAlwaysPositive);
    void ValidateLimitMinMax(int32_t nSlot, bool bException, bool bAbort);
    void PreSetProperty(int32_t nID, int32_t nCompositeID, const CKzoParam& param, SSenderInfo* pSender, bool bApply);
    void ValidateProperty(int32_t nID, int32_t nCompositeID, const CKzoParam& param);
    void ValidateSlotMember(int32_t nSlot, int32_t nSubID, const CKzoParam& param);
    void ListenToChannelOwners();
    void StopListening();

    std::map<int32_t, SWatchChannel> m_mapChannels;      // option index -> channel; 0 is never one
    std::map<int32_t, int32_t> m_mapPrevSelection;       // slot -> the option index it watched before
};
