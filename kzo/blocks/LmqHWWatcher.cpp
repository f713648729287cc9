/*
 * Keeps a numbered list of the pins that can be watched, offers it as the channel choice of every
 * slot, and fits the unit and range of a slot's limits to the channel chosen there. The numbers in
 * m_mapChannels are the option numbers, and 0 stands for no channel, so the map, the option lists
 * and the slots' selections have to change together. Pins enter and leave through
 * UpdateWatchableChannelList, while their owner items report changes and deletion through
 * ItemNotifyCB. Writes from outside pass through OnSetProperty, which notes the previous selection
 * before storing and refits the limits afterwards. An excite holds selections of its own, so its
 * limits are worked out when it reads them.
 */
#include "kzo/blocks/LmqHWWatcher.h"

#include <cmath>
#include <set>
#include <vector>

#include "kzo/items/Excite.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/YodInterface.h"

namespace {

// Used for a slot without a channel, whose limits then run from -10 to 10.
constexpr double kWatcherDefaultFullScale = 10.0;

bool WatcherIsSlot(int32_t nID)
{
    return nID >= HWW_SLOT_FIRST && nID <= HWW_SLOT_LAST;
}

// KZO_SENDER_SELF counts as outside here, so a write by the watcher itself gets its limits
// refitted too; PreSetProperty turns that sender away separately. A write without a sender does
// not count.
bool WatcherIsOutsideSender(const SSenderInfo* pSender)
{
    return pSender != nullptr && pSender->nSender != KZO_SENDER_BUILD && pSender->nSender != KZO_SENDER_CONTROLLER &&
           pSender->nSender != KZO_SENDER_EXCITE;
}

} // namespace

// --- SWatchChannel ---

bool CLmqHWWatcher::SWatchChannel::Equal(const SWatchChannel& other) const
{
    // A pin and its speed of change are two channels on the same pin, so the pin alone does not
    // identify one.
    return m_pPin == other.m_pPin && m_bSpeedOfChange == other.m_bSpeedOfChange;
}

std::wstring CLmqHWWatcher::SWatchChannel::GetName() const
{
    if (m_pPin == nullptr)
        return {};
    return m_bSpeedOfChange ? m_pPin->GetLabel() + L"(Speed of change)" : m_pPin->GetLabel();
}

std::wstring CLmqHWWatcher::SWatchChannel::GetUnit() const
{
    if (m_pPin == nullptr)
        return {};
    return m_bSpeedOfChange ? m_pPin->GetUnit() + L"/s" : m_pPin->GetUnit();
}

// The sign of the gain is dropped: a gain of -5 gives 5, which SetLimitMinMaxRange turns into -5
// to 5.
double CLmqHWWatcher::SWatchChannel::GetFullScale() const
{
    return m_pPin != nullptr ? std::fabs(static_cast<double>(m_pPin->GetGain())) : 0.0;
}

// For these amplitude outputs the range of the limits starts at 0 instead of at minus full scale.
bool CLmqHWWatcher::SWatchChannel::AlwaysPositive() const
{
    if (m_pPin == nullptr)
        return false;
    const EKzoPinType eType = m_pPin->GetType();
    return eType == kPinLmqLockin1AmplitudeOut || eType == kPinLmqLockin2AmplitudeOut ||
           eType == kPinLmqPLLAmplitudeOut;
}

// --- CLmqHWWatcher ---

CLmqHWWatcher::CLmqHWWatcher(const CLmqHWWatcher& other)
    : CHWPrimitive(other), m_mapChannels(other.m_mapChannels), m_mapPrevSelection(other.m_mapPrevSelection)
{
    // Callbacks are registered with the watcher's own address as context, so a copy has to
    // register itself for the channels it took over.
    ListenToChannelOwners();
}

CLmqHWWatcher& CLmqHWWatcher::operator=(const CLmqHWWatcher& other)
{
    if (this != &other) {
        // Has to run before the map is replaced, because the owners to leave are found through the
        // old channels.
        StopListening();
        CHWPrimitive::operator=(other);
        m_mapChannels = other.m_mapChannels;
        m_mapPrevSelection = other.m_mapPrevSelection;
        ListenToChannelOwners();
    }
    return *this;
}

CLmqHWWatcher::~CLmqHWWatcher()
{
    // An owner that kept the callback would later call into a destroyed watcher.
    StopListening();
}

void CLmqHWWatcher::ListenToChannelOwners()
{
    for (const auto& [nIndex, channel] : m_mapChannels)
        if (channel.m_pPin != nullptr && channel.m_pPin->GetOwner() != nullptr)
            channel.m_pPin->GetOwner()->AddNotifyCallBack(&ItemNotifyCB, this);
}

void CLmqHWWatcher::StopListening()
{
    // An item can own several watched channels; the set makes sure it is asked to drop the
    // callback just once.
    std::set<CKzoItem*> owners;
    for (const auto& [nIndex, channel] : m_mapChannels)
        if (channel.m_pPin != nullptr && channel.m_pPin->GetOwner() != nullptr)
            owners.insert(channel.m_pPin->GetOwner());
    for (CKzoItem* pOwner : owners)
        pOwner->RemoveNotifyCallBack(&ItemNotifyCB, this);
}

// Both limits start disabled in every slot, and ValidateLimitMinMax enables them once the slot's
// exception or abort is switched on.
void CLmqHWWatcher::InitializeProperties()
{
    CHWPrimitive::InitializeProperties();
    SSenderInfo build{KZO_SENDER_BUILD, -1};
    for (int32_t nSlot = HWW_SLOT_FIRST; nSlot <= HWW_SLOT_LAST; ++nSlot) {
        UpdateParamControlState(HWW_LOWER_LIMIT, false, &build, nSlot);
        UpdateParamControlState(HWW_UPPER_LIMIT, false, &build, nSlot);
    }
}

// A new channel, exception or abort in a slot, or the overall exceptions switch, needs a compile.
// For everything else, the limits included, the base class decides.
bool CLmqHWWatcher::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    if (nCompositeID == -1 && nID == HWW_EXCEPTIONS_ACTIVE)
        return true;
    if (WatcherIsSlot(nCompositeID) && (nID == HWW_CHANNEL || nID == HWW_EXCEPTION || nID == HWW_ABORT))
        return true;
    return CHWPrimitive::IsCompilingRequired(nID, param, nCompositeID);
}

// Adding extends both the map and the caller's options. Removing touches just the map and the
// callback and leaves the options as they were, because ApplyRemoval compares the two sizes to see
// whether something went.
void CLmqHWWatcher::UpdateChannelOptions(std::map<int32_t, std::wstring>& options, const SWatchChannel& channel,
                                         EChannelChange eChange)
{
    if (channel.m_pPin == nullptr)
        return;
    CKzoItem* pOwner = channel.m_pPin->GetOwner();
    if (eChange == CHANNELS_ADDED) {
        // The size is the next free number: with entry 0 and channels 1 and 2 present it is 3.
        // This relies on numbering without gaps, which ApplyRemoval restores after each removal.
        const int32_t nIndex = static_cast<int32_t>(options.size());
        m_mapChannels[nIndex] = channel;
        options[nIndex] = channel.GetName();
        if (pOwner != nullptr)
            pOwner->AddNotifyCallBack(&ItemNotifyCB, this);
        return;
    }
    for (auto it = m_mapChannels.begin(); it != m_mapChannels.end(); ++it) {
        // The caller passes a channel newly built from the pin, so it is found by its content and
        // not by its number.
        if (it->second.Equal(channel)) {
            m_mapChannels.erase(it);
            break;
        }
    }
    // The item keeps the watcher's ear while another of its channels is still watched.
    bool bOwnerStillWatched = false;
    for (const auto& [nIndex, other] : m_mapChannels)
        bOwnerStillWatched = bOwnerStillWatched || (other.m_pPin != nullptr && other.m_pPin->GetOwner() == pOwner);
    if (pOwner != nullptr && !bOwnerStillWatched)
        pOwner->RemoveNotifyCallBack(&ItemNotifyCB, this);
}

// All slots share one numbering, and CurrentChannelOptions reads the list back from the first slot
// alone, so a new list has to go to every slot.
void CLmqHWWatcher::SetOptionsOnAllSlots(const std::map<int32_t, std::wstring>& options)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    for (int32_t nSlot = HWW_SLOT_FIRST; nSlot <= HWW_SLOT_LAST; ++nSlot)
        SetParamOptions(HWW_CHANNEL, options, &sender, nSlot);
}

std::map<int32_t, std::wstring> CLmqHWWatcher::CurrentChannelOptions()
{
    std::map<int32_t, std::wstring> options;
    CKzoParam param;
    if (GetProperty(HWW_CHANNEL, param, HWW_SLOT_FIRST))
        options = param.m_mapOptions;
    // Reserves 0 for no channel, so the first channel added gets number 1.
    if (options.empty())
        options[0] = std::wstring();
    return options;
}

// Call it after the channels have left m_mapChannels but while the options still list them.
// Example: of channels 1 to 4, channel 2 has gone, so the map holds 3 and the options 5; 3 + 1
// differs from 5 and the list is renumbered. Channel 1 stays, 3 becomes 2 and 4 becomes 3; a slot
// that had 3 selected is set to 2, and one that had 2 is set to 0.
void CLmqHWWatcher::ApplyRemoval(std::map<int32_t, std::wstring>& options)
{
    // Surviving channels keep their index unless a gap has to close.
    std::map<int32_t, int32_t> translation;
    if (m_mapChannels.size() + 1 != options.size()) {
        const auto itFirst = options.begin();
        // Just entry 0 survives; the channels' entries are rebuilt below with their new numbers.
        if (itFirst != options.end())
            options.erase(std::next(itFirst), options.end());
        std::map<int32_t, SWatchChannel> old;
        old.swap(m_mapChannels);
        int32_t nNew = 1;
        // The map is read in ascending order, so the channels keep their sequence and a speed of
        // change stays right behind its pin.
        for (const auto& [nOld, channel] : old) {
            m_mapChannels[nNew] = channel;
            options[nNew] = channel.GetName();
            translation[nOld] = nNew;
            ++nNew;
        }
    } else {
        for (const auto& [nIndex, channel] : m_mapChannels)
            translation[nIndex] = nIndex;
    }
    // The new list goes out before the selections are moved, so that a new number already refers
    // to the right entry.
    SetOptionsOnAllSlots(options);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    for (int32_t nSlot = HWW_SLOT_FIRST; nSlot <= HWW_SLOT_LAST; ++nSlot) {
        CKzoParam param;
        if (!GetProperty(HWW_CHANNEL, param, nSlot))
            continue;
        const int32_t nSelected = param.m_vtValue.GetValue<int32_t>();
        if (nSelected < 1)
            continue;
        const auto it = translation.find(nSelected);
        // A selection without a translation belonged to a removed channel and falls back to no
        // channel.
        const int32_t nNew = it != translation.end() ? it->second : 0;
        if (nNew == nSelected)
            continue;
        param.m_vtValue = KYVVARIANT(nNew);
        if (nNew == 0)
            param.m_vtValueEx = KYVVARIANT(int32_t{0});
        SetProperty(HWW_CHANNEL, param, &sender, false, nSlot);
    }
}

// A pin that supports it brings a second channel for its speed of change, placed directly after
// the plain one; OnChangeChannelProperty relies on that order when a label changes. Null pins are
// skipped.
void CLmqHWWatcher::UpdateWatchableChannelList(const std::list<CKzoPin*>& pins, EChannelChange eChange)
{
    if (pins.empty())
        return;
    std::map<int32_t, std::wstring> options = CurrentChannelOptions();
    for (CKzoPin* pPin : pins) {
        if (pPin == nullptr)
            continue;
        UpdateChannelOptions(options, SWatchChannel(pPin, false), eChange);
        if (pPin->SupportSpeedOfChangeWatch())
            UpdateChannelOptions(options, SWatchChannel(pPin, true), eChange);
    }
    // Renumbering waits until all the pins have been taken out, so that each slot's selection is
    // translated just once.
    if (eChange == CHANNELS_REMOVED)
        ApplyRemoval(options);
    else
        SetOptionsOnAllSlots(options);
}

// Drops all channels of an item that is going away. The pins are still asked for their owner, so
// the notice has to arrive while they exist. The item itself is not asked to remove the callback.
void CLmqHWWatcher::OnItemDestroyed(CKzoItem* pItem)
{
    bool bAny = false;
    for (auto it = m_mapChannels.begin(); it != m_mapChannels.end();) {
        if (it->second.m_pPin != nullptr && it->second.m_pPin->GetOwner() == pItem) {
            it = m_mapChannels.erase(it);
            bAny = true;
        } else {
            ++it;
        }
    }
    // An item without channels in the list leaves options and selections alone.
    if (!bAny)
        return;
    std::map<int32_t, std::wstring> options = CurrentChannelOptions();
    ApplyRemoval(options);
}

// Tells the display that the channel of each slot has changed, without writing any value.
void CLmqHWWatcher::RefreshChannelSelections()
{
    SSenderInfo sender{KZO_SENDER_SELF, HWW_CHANNEL};
    for (int32_t nSlot = HWW_SLOT_FIRST; nSlot <= HWW_SLOT_LAST; ++nSlot)
        SendDisplayNotify(KZO_NOTIFY_PROPERTY_CHANGED, nSlot, nullptr, &sender);
}

// Number 0 has no entry in the map, so a slot without a selection gives false and leaves the
// caller's channel untouched.
bool CLmqHWWatcher::GetWatcherChannel(int nIndex, SWatchChannel& channel) const
{
    const auto it = m_mapChannels.find(nIndex);
    if (it == m_mapChannels.end())
        return false;
    channel = it->second;
    return true;
}

// Gives false when no earlier selection was recorded for the slot or its number is not in the
// current list.
bool CLmqHWWatcher::GetPrevSelWatcherChannel(EHardwareWatcherParams eSlot, SWatchChannel& channel) const
{
    const auto it = m_mapPrevSelection.find(eSlot);
    return it != m_mapPrevSelection.end() && GetWatcherChannel(it->second, channel);
}

// The context is the watcher that registered itself. The code decides what the data pointer is: a
// pin for a property change, an item for a deletion, so the casts must stay with their codes.
int CLmqHWWatcher::ItemNotifyCB(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    auto* pWatcher = static_cast<CLmqHWWatcher*>(pContext);
    if (pWatcher == nullptr)
        return 0;
    if (nCode == KZO_NOTIFY_PIN_PROPERTY)
        pWatcher->OnChangeChannelProperty(static_cast<CKzoPin*>(pData), nValue, pSender);
    else if (nCode == KZO_NOTIFY_ITEM_DELETED)
        pWatcher->OnItemDestroyed(static_cast<CKzoItem*>(pData));
    return 0;
}

// Pins are compared by type and not by address, so a notice from another pin of the same type also
// applies to the watched channel. A new label changes the options of all slots; a new unit or gain
// changes just the limits of the slots that have such a channel selected.
void CLmqHWWatcher::OnChangeChannelProperty(CKzoPin* pPin, int nCode, SSenderInfo* /*pSender*/)
{
    if (pPin == nullptr)
        return;
    const EKzoPinType eType = pPin->GetType();
    if (nCode == KZO_PIN_CHANGED_LABEL) {
        CKzoParam param;
        if (!GetProperty(HWW_CHANNEL, param, HWW_SLOT_FIRST))
            return;
        std::map<int32_t, std::wstring> options = param.m_mapOptions;
        for (auto it = m_mapChannels.begin(); it != m_mapChannels.end(); ++it) {
            if (it->second.m_pPin == nullptr || it->second.m_pPin->GetType() != eType)
                continue;
            options[it->first] = it->second.GetName();
            // The speed of change carries the pin's label in its own name, so the neighbouring
            // entry has to be renamed as well.
            if (const auto itNext = std::next(it); itNext != m_mapChannels.end() && itNext->second.m_bSpeedOfChange)
                options[itNext->first] = itNext->second.GetName();
            break;
        }
        SetOptionsOnAllSlots(options);
        return;
    }
    if (nCode != KZO_PIN_CHANGED_UNIT && nCode != KZO_PIN_CHANGED_GAIN)
        return;
    for (int32_t nSlot = HWW_SLOT_FIRST; nSlot <= HWW_SLOT_LAST; ++nSlot) {
        SWatchChannel channel;
        // Slots without a selection drop out here, because number 0 finds no channel.
        if (!GetWatcherChannel(GetSubPropertyValue<int32_t>(nSlot, HWW_CHANNEL).value_or(0), channel) ||
            channel.m_pPin == nullptr || channel.m_pPin->GetType() != eType)
            continue;
        if (nCode == KZO_PIN_CHANGED_UNIT)
            SetLimitMinMaxUnit(nSlot, channel.GetUnit());
        else
            SetLimitMinMaxRange(nSlot, channel.GetFullScale(), channel.AlwaysPositive());
    }
}

// The defaults are set first, so an unknown number or 0 yields no unit and a full scale of 10 with
// both signs.
void CLmqHWWatcher::GetSelChannelProperties(int nIndex, std::wstring& strUnit, double& dFullScale,
                                            bool& bAlwaysPositive) const
{
    strUnit.clear();
    dFullScale = kWatcherDefaultFullScale;
    bAlwaysPositive = false;
    SWatchChannel channel;
    if (!GetWatcherChannel(nIndex, channel))
        return;
    strUnit = channel.GetUnit();
    dFullScale = channel.GetFullScale();
    bAlwaysPositive = channel.AlwaysPositive();
}

void CLmqHWWatcher::SetLimitMinMaxUnit(int32_t nSlot, const std::wstring& strUnit)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetPropertyUnit(HWW_LOWER_LIMIT, strUnit, &sender, false, nSlot);
    SetPropertyUnit(HWW_UPPER_LIMIT, strUnit, &sender, false, nSlot);
}

// A full scale of 10 gives -10 to 10, or 0 to 10 for a channel that is always positive. Both
// limits get the same range.
void CLmqHWWatcher::SetLimitMinMaxRange(int32_t nSlot, double dFullScale, bool bAlwaysPositive)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    const KYVVARIANT vtMin(bAlwaysPositive ? 0.0 : -dFullScale);
    const KYVVARIANT vtMax(dFullScale);
    SetMinMaxValue(HWW_LOWER_LIMIT, vtMin, vtMax, &sender, nSlot, true, true);
    SetMinMaxValue(HWW_UPPER_LIMIT, vtMin, vtMax, &sender, nSlot, true, true);
}

// The limits matter to both reactions, so they stay enabled while either is on and are disabled
// when both are off.
void CLmqHWWatcher::ValidateLimitMinMax(int32_t nSlot, bool bException, bool bAbort)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    const bool bEnabled = bException || bAbort;
    UpdateParamControlState(HWW_LOWER_LIMIT, bEnabled, &sender, nSlot);
    UpdateParamControlState(HWW_UPPER_LIMIT, bEnabled, &sender, nSlot);
}

// The order matters: PreSetProperty has to read the old selection before the base class stores the
// new one, and ValidateProperty runs after the store because it reads the slot's other members
// back.
bool CLmqHWWatcher::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                  SSenderInfo* pSender)
{
    const bool bOutside = WatcherIsOutsideSender(pSender);
    if (bOutside)
        PreSetProperty(nID, nCompositeID, param, pSender, args.bMarkModified);
    const bool bResult = CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender);
    if (bOutside)
        ValidateProperty(nID, nCompositeID, param);
    return bResult;
}

// Records the slot's old channel for GetPrevSelWatcherChannel, just for a channel write that is to
// be marked as modified, comes from none of the senders listed below and happens while the
// hardware runs.
void CLmqHWWatcher::PreSetProperty(int32_t nID, int32_t nCompositeID, const CKzoParam& param, SSenderInfo* pSender,
                                   bool bApply)
{
    if (nID != HWW_CHANNEL || !WatcherIsSlot(nCompositeID) || !bApply || pSender == nullptr)
        return;
    const intptr_t nSender = pSender->nSender;
    if (nSender == KZO_SENDER_BUILD || nSender == KZO_SENDER_FILE || nSender == KZO_SENDER_EXCITE ||
        nSender == KZO_SENDER_SELF || nSender == KZO_SENDER_CONTROLLER)
        return;
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    if (pYod == nullptr || !pYod->IsHWRunning())
        return;
    const int32_t nCurrent = GetSubPropertyValue<int32_t>(nCompositeID, HWW_CHANNEL).value_or(0);
    // Writing the same channel again keeps the older record: after a change from 2 to 5 the record
    // is 2, and a second write of 5 leaves it at 2.
    if (nCurrent != param.m_vtValue.GetValue<int32_t>())
        m_mapPrevSelection[nCompositeID] = nCurrent;
}

// Changes what depends on the member written: a channel sets unit and range of the limits,
// exception and abort decide whether they are enabled. Other members have no effect here.
void CLmqHWWatcher::ValidateSlotMember(int32_t nSlot, int32_t nSubID, const CKzoParam& param)
{
    switch (nSubID) {
    case HWW_CHANNEL: {
        std::wstring strUnit;
        double dFullScale = 0.0;
        bool bAlwaysPositive = false;
        GetSelChannelProperties(param.m_vtValue.GetValue<int32_t>(), strUnit, dFullScale, bAlwaysPositive);
        SetLimitMinMaxUnit(nSlot, strUnit);
        SetLimitMinMaxRange(nSlot, dFullScale, bAlwaysPositive);
        break;
    }
    // The flag being written is taken from the write, its counterpart from the stored slot.
    case HWW_EXCEPTION:
        ValidateLimitMinMax(nSlot, param.m_vtValue.GetValue<bool>(),
                            GetSubPropertyValue<int32_t>(nSlot, HWW_ABORT).value_or(0) != 0);
        break;
    case HWW_ABORT:
        ValidateLimitMinMax(nSlot, GetSubPropertyValue<int32_t>(nSlot, HWW_EXCEPTION).value_or(0) != 0,
                            param.m_vtValue.GetValue<bool>());
        break;
    default:
        break;
    }
}

// A write comes in two shapes: a whole slot, with the slot as nID and its members inside the
// value, or a single member, with the slot as nCompositeID. Both end in ValidateSlotMember.
void CLmqHWWatcher::ValidateProperty(int32_t nID, int32_t nCompositeID, const CKzoParam& param)
{
    if (nCompositeID == -1) {
        if (!WatcherIsSlot(nID) || !param.m_vtValue.IsComposite() || param.m_vtValue.pCompParam == nullptr)
            return;
        for (const auto& [nSubID, sub] : *param.m_vtValue.pCompParam)
            ValidateSlotMember(nID, nSubID, sub);
        return;
    }
    if (WatcherIsSlot(nCompositeID))
        ValidateSlotMember(nCompositeID, nID, param);
}

bool CLmqHWWatcher::OnSetExciteProperty(int32_t nID, CKzoParam& param, int32_t nSubID, CExcite* pExcite,
                                        SSenderInfo* pSender)
{
    if (!CHWPrimitive::OnSetExciteProperty(nID, param, nSubID, pExcite, pSender))
        return false;
    // Unit and range of the limits follow the channel chosen in the excite, so a new channel there
    // makes it update the value and the range of both limits.
    if (pExcite != nullptr && WatcherIsSlot(nID) && nSubID == HWW_CHANNEL) {
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        for (int32_t nLimit : {HWW_LOWER_LIMIT, HWW_UPPER_LIMIT}) {
            pExcite->UpdateHWProperty(nID, nLimit, &sender);
            pExcite->UpdateHWPropertyMinMax(nID, nLimit, &sender);
        }
    }
    return true;
}

// Fits the limits to the channel selected in the excite, which can differ from the one in the
// item's own slot. Just the parameter handed out is changed; the item's limits keep their range.
bool CLmqHWWatcher::OnGetExciteProperty(int32_t nID, CKzoParam& param, int32_t nSubID, CExcite* pExcite)
{
    if (!CHWPrimitive::OnGetExciteProperty(nID, param, nSubID, pExcite))
        return false;
    if (!WatcherIsSlot(nID))
        return true;
    const auto applyLimits = [this](CKzoParam& limit, int nIndex) {
        std::wstring strUnit;
        double dFullScale = 0.0;
        bool bAlwaysPositive = false;
        GetSelChannelProperties(nIndex, strUnit, dFullScale, bAlwaysPositive);
        limit.m_strUnit = strUnit;
        limit.m_vtMin = KYVVARIANT(bAlwaysPositive ? 0.0 : -dFullScale);
        limit.m_vtMax = KYVVARIANT(dFullScale);
    };
    if (nSubID == HWW_LOWER_LIMIT || nSubID == HWW_UPPER_LIMIT) {
        CKzoParam selection;
        // A limit stored as a reference is returned as the base class gave it, and so is one whose
        // channel the excite cannot supply.
        if (param.m_nStorageKind != KZO_PARAM_REFERENCE && pExcite != nullptr &&
            pExcite->GetHWProperty(nID, selection, HWW_CHANNEL))
            applyLimits(param, selection.m_vtValue.GetValue<int32_t>());
        return true;
    }
    // The whole slot was asked for, so its members are adjusted in place inside the composite
    // value.
    if (nSubID == -1 && param.m_vtValue.IsComposite() && param.m_vtValue.pCompParam != nullptr) {
        KzoParamMap& subs = *param.m_vtValue.pCompParam;
        const auto itChannel = subs.find(HWW_CHANNEL);
        if (itChannel == subs.end())
            return true;
        CKzoParam own;
        // The list of channels comes from the item, which keeps it current, while the selected
        // number stays the one in the composite.
        if (GetProperty(HWW_CHANNEL, own, nID))
            itChannel->second.m_mapOptions = own.m_mapOptions;
        const int nIndex = itChannel->second.m_vtValue.GetValue<int32_t>();
        for (int32_t nLimit : {HWW_LOWER_LIMIT, HWW_UPPER_LIMIT})
            if (const auto it = subs.find(nLimit); it != subs.end())
                applyLimits(it->second, nIndex);
    }
    return true;
}

// Passes the exceptions switch, when the hardware changes it, on to the PLL item of the running
// model. Other parameters are ignored, and without such an item nothing happens.
void CLmqHWWatcher::OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* /*pExcite*/)
{
    if (nID != HWW_EXCEPTIONS_ACTIVE)
        return;
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    CKzoItem* pPLL = pYod != nullptr ? pYod->GetRTItem(kItemLmqPLL) : nullptr;
    if (pPLL == nullptr)
        return;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // The switch is written as a number: 2 for on, 1 for off.
    pPLL->SetIntPropertyValue(KzoParams::LmqHWWatcher::kWatch3, param.m_vtValue.GetValue<bool>() ? 2 : 1, &sender,
                              false);
}
