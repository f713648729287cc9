// The connection side of the pin: recording connections, the graph questions about a terminal
// (resolved through composite boundaries), its controller channel names, and the two walks over
// the wires (pin property changes and acquired signals).

#include <algorithm>
#include <iterator>
#include <utility>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"

namespace {

// Where the far end of a connection leads when it is a composite's container pin: the
// container pin's first child. False for a direct connection.
struct SPinConnChild {
    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
};

// Both ends must be present and both tests must hold: a composite's ordinary pin and a container
// pin on a plain item count as direct connections. PinConnFirstChild relies on this answer for its
// cast.
bool PinConnIsBehindComposite(const CKzoPin::SConnectionInfo& info)
{
    return info.pItem != nullptr && info.pPin != nullptr && info.pItem->IsCompositeItem() &&
           info.pPin->IsContainerPin() != 0;
}

// The cast is unchecked, so call this only for a pin whose IsContainerPin is non-zero, normally
// after PinConnIsBehindComposite. Both members start as null, and callers test them before use.
SPinConnChild PinConnFirstChild(CKzoPin* pContainerPin)
{
    SPinConnChild child;
    static_cast<CKzoContPin*>(pContainerPin)->GetFirstChildConnection(child.pItem, child.pPin);
    return child;
}

bool PinConnTypeListed(const std::list<EKzoItemType>& types, EKzoItemType eType)
{
    return std::find(types.begin(), types.end(), eType) != types.end();
}

// Nesting of property walks on this thread: a cyclic diagram whose rules answer each other would
// otherwise recurse without end.
constexpr int kPinPropertyWalkMaxDepth = 32;
// Each thread counts its own nesting, so walks running at the same time on different threads
// neither need a lock nor use up each other's depth.
thread_local int t_nPinPropertyWalkDepth = 0;
thread_local bool t_bPinPropertyWalkCutReported = false;

// Counts one level for as long as the object lives, so every way out of a walk, early returns and
// exceptions included, gives the level back. Copying is deleted because a copy would count down
// without having counted up.
class CPinPropertyWalkDepth {
public:
    CPinPropertyWalkDepth() { ++t_nPinPropertyWalkDepth; }
    ~CPinPropertyWalkDepth()
    {
        // Only the outermost walk brings the count back to 0. Clearing the flag there allows one
        // report per outermost walk, however many branches of it hit the limit.
        if (--t_nPinPropertyWalkDepth == 0)
            t_bPinPropertyWalkCutReported = false;
    }
    CPinPropertyWalkDepth(const CPinPropertyWalkDepth&) = delete;
    CPinPropertyWalkDepth& operator=(const CPinPropertyWalkDepth&) = delete;

    // The constructor has already counted this level: the outermost walk sees 1, the 32nd nested
    // one sees 32 and still runs, and the 33rd is the first to be stopped.
    bool TooDeep() const { return t_nPinPropertyWalkDepth > kPinPropertyWalkMaxDepth; }
};

struct SChannelSource {
    EKzoPinType ePinType;
    const wchar_t* pszSource;
};

// Looked up from pin type to word, first match wins, so a type should have a single row. Words do
// repeat: three phase outputs share "p-src", so a word cannot be turned back into one pin type.
constexpr SChannelSource kPinChannelSources[] = {
    {kPinADC1Output, L"ad1-src"},
    {kPinDigitalExcitationOutput, L"s-src"},
    {kPinLockin8101PhaseOut, L"p-src"},
    {kPinLmqLockin1PhaseOut, L"p-src"},
    {kPinLmqPLLPhaseOut, L"p-src"},
    {kPinLockin8101AmplitudeOut, L"a-src"},
    {kPinLmqLockin1AmplitudeOut, L"a-src"},
    {kPinLmqPLLAmplitudeOut, L"a-src"},
    {kPinLockin8101SignalOut, L"i-src"},
    {kPinLmqLockin1SignalOut, L"i-src"},
    {kPinLmqPLLSignalVoltageOutput, L"i-src"},
    {kPinLockin8101Output, L"q-src"},
    {kPinLmqLockin1VpOut, L"q-src"},
    {kPinLmqPLLAmplitude2Out, L"q-src"},
    {kPinPllMemoryScopeChannelAOut, L"Scope1-src"},
    {kPinLockin8369PhaseOut, L"p2-src"},
    {kPinLockin8369AmplitudeOut, L"a2-src"},
    {kPinLockin8369SignalOut, L"i2-src"},
    {kPinLockin8369Output, L"q2-src"},
    {kPinKelvinPIControllerOutput, L"k-src"},
    {kPinZPIControllerOutput, L"z-src"},
    {kPinScanProcessorZOut, L"z-src"},
    {kPinADC2Output, L"ad2-src"},
    {kPinLockin8627PhaseOut, L"p1-src"},
    {kPinLmqLockin2PhaseOut, L"p1-src"},
    {kPinLockin8627AmplitudeOut, L"a1-src"},
    {kPinLmqLockin2AmplitudeOut, L"a1-src"},
    {kPinLockin8627SignalOut, L"i1-src"},
    {kPinLmqLockin2SignalOut, L"i1-src"},
    {kPinLockin8627Output, L"q1-src"},
    {kPinLmqLockin2VpOut, L"q1-src"},
    {kPinPLLPIControlOutput, L"f-src"},
    {kPinLmqPLLFrequencyShiftOut, L"f-src"},
    {kPinPllMemoryScopeChannelBOut, L"Scope2-src"},
    {kPinScanProcessorXOut, L"X_0-src"},
    {kPinScanProcessorYOut, L"Y_0-src"},
    {kPinCHInput3Output, L"ad3-src"},
    {kPinCHInput4Output, L"ad4-src"},
    {kPinCHDrive1Output512, L"fdac1-src"},
    {kPinCHDrive2Output516, L"fdac2-src"},
    {kPinLmqPLLDriveOutput, L"fdac2-src"},
    {kPinPiezoModulationOutput1, L"modI_0-src"},
    {kPinPiezoModulationOutput2, L"modQ_0-src"},
    {kPinLumoADC1Output, L"adcA1-src"},
    {kPinLumoADC2Output, L"adcA2-src"},
    {kPinLumoADC3Output, L"adcA3-src"},
    {kPinLumoADC4Output, L"adcA4-src"},
    {kPinLumoADC5Output, L"AD5-src"},
    {kPinLowPassFilter1Output, L"filt1-src"},
    {kPinLowPassFilter2Output, L"filt2-src"},
    {kPinAuxPIControllerOutput, L"auxpi-src"},
    {kPinCHDrive1Output610, L"d-src"},
    {kPinCHDrive2Output612, L"d1-src"},
    {kPinLmqPLLAuxiliaryOutput, L"d1-src"},
    {kPinPulseCounter1CountRateOut, L"pulsecnt1-src"},
    {kPinPulseCounter2CountRateOut, L"pulsecnt2-src"},
};

// What ConnectItem answers when the far end is missing; nothing is recorded.
constexpr int kPinConnMissingEnd = -1;

// Counted in wchar_t units over the whole text, with the two numbers and their underscores, not
// over the label alone.
constexpr size_t kPinUniqueLabelMaxLength = 259;

}  // namespace

// --- Recording connections ---

int CKzoPin::ConnectItem(CKzoItem* pItem, CKzoPin* pPin)
{
    if (pItem == nullptr || pPin == nullptr)
        return kPinConnMissingEnd;
    // Asked before either side is touched, so a refusal leaves both pins as they were.
    const int nResult = ValidateItem(pItem, pPin);
    if (nResult != 0)
        return nResult;
    AddConnectionInfo(pItem, pPin);
    // The far pin records this pin under m_pOwner, and the removal functions search for that same
    // pair, so the owner must be set before connecting and stay the same until the connection is
    // removed. Each side is edited under its own lock, one after the other, so the two locks are
    // never held together here.
    pPin->AddConnectionInfo(m_pOwner, this);
    return 0;
}

int CKzoPin::RemoveConnection(CKzoItem* pItem, CKzoPin* pPin)
{
    // Takes one entry from each side. Where the same pair was recorded twice, one connection
    // remains on both pins. A side without a matching entry keeps its contents.
    RemoveConnectionInfo(pItem, pPin);
    if (pPin != nullptr)
        pPin->RemoveConnectionInfo(m_pOwner, this);
    return 0;
}

int CKzoPin::RemoveAllConnections()
{
    // The old list is taken out under the lock but walked after its release. RemoveConnectionInfo
    // locks the far pin's mutex, which is this very mutex when a pin is connected to itself, and
    // std::mutex must not be locked twice by one thread.
    ConnectionsPtr pConnections;
    {
        std::lock_guard lock(m_connectionsLock);
        pConnections = m_pConnections;
        Publish(EmptyConnections());
    }
    for (const SConnectionInfo& info : *pConnections) {
        // Each entry removes one counterpart, so a pair recorded twice is cleared twice. For a
        // link recorded on this side only, the far pin finds no match and its connections stay the
        // same.
        if (info.pPin != nullptr)
            info.pPin->RemoveConnectionInfo(m_pOwner, this);
    }
    return 0;
}

int CKzoPin::AddConnectionInfo(CKzoItem* pItem, CKzoPin* pPin)
{
    // Neither validates nor looks for duplicates; ConnectItem does the asking. New entries go to
    // the end, which matters because several queries look only at the front entry, the oldest one
    // left.
    EditConnections([&](ConnectionList& connections) { connections.push_back(SConnectionInfo{pItem, pPin}); });
    return 0;
}

int CKzoPin::RemoveConnectionInfo(CKzoItem* pItem, CKzoPin* pPin)
{
    // Item and pin must both match, and only the first match goes. A new list is published even
    // when nothing matched, so IsPublished turns false for older snapshots and their holders fetch
    // again.
    EditConnections([&](ConnectionList& connections) {
        const auto it = std::find_if(connections.begin(), connections.end(), [&](const SConnectionInfo& info) {
            return info.pItem == pItem && info.pPin == pPin;
        });
        if (it != connections.end())
            connections.erase(it);
    });
    return 0;
}

// The release store pairs with the acquire load in IsPublished. Between the two statements the
// atomic still holds the old address, which does no harm: it is only compared, never followed, and
// whoever holds the old snapshot keeps that address from being reused.
void CKzoPin::Publish(ConnectionsPtr pConnections)
{
    m_pConnections = std::move(pConnections);
    m_pPublished.store(m_pConnections.get(), std::memory_order_release);
}

// The static is initialised once, even with several threads arriving together. Sharing it between
// pins works because the list is const: an edit copies it and publishes the copy.
CKzoPin::ConnectionsPtr CKzoPin::EmptyConnections()
{
    // One shared empty list: most pins are not wired.
    static const ConnectionsPtr s_pEmpty = std::make_shared<const ConnectionList>();
    return s_pEmpty;
}

// The lock covers only the copying of the shared pointer, so readers never wait for a walk. The
// snapshot keeps the list alive, not the items and pins it names, which are plain pointers.
CKzoPin::ConnectionsPtr CKzoPin::ConnectionSnapshot() const
{
    std::lock_guard lock(m_connectionsLock);
    return m_pConnections;
}

std::list<CKzoPin::SConnectionInfo> CKzoPin::GetConnections() const
{
    return *ConnectionSnapshot();
}

// Counts recorded entries as they stand. A child pin linked to its container pin is connected here
// even if nothing is wired to the composite's outside; IsWired answers false for that case.
bool CKzoPin::IsConnected() const
{
    return !ConnectionSnapshot()->empty();
}

// The lock spans copy, edit and publish, so two edits cannot start from the same list and lose one
// of the changes. The edit must not call this pin's own connection functions, as they take the
// same lock. If it throws, the old list stays published.
template <typename Edit>
void CKzoPin::EditConnections(const Edit& edit)
{
    std::lock_guard lock(m_connectionsLock);
    auto pNext = std::make_shared<ConnectionList>(*m_pConnections);
    edit(*pNext);
    Publish(std::move(pNext));
}

// --- Graph queries ---

bool CKzoPin::IsCompositeChildConnection(const SConnectionInfo& info) const
{
    // Example: item A sits in composite C, and C's container pin Q shows A's pin P. P's entry (C,
    // Q) has A as its first child, which is P's owner, so the entry is an exposure. An entry on an
    // outside pin pointing to Q also leads to A, but its owner differs, so it is a wire into C.
    return PinConnIsBehindComposite(info) && PinConnFirstChild(info.pPin).pItem == m_pOwner;
}

CKzoItem* CKzoPin::GetConnectedItem()
{
    const ConnectionsPtr pConnections = ConnectionSnapshot();
    if ((*pConnections).empty())
        return nullptr;
    const SConnectionInfo& first = (*pConnections).front();
    if (!PinConnIsBehindComposite(first))
        return first.pItem;

    // If the container pin leads back to this pin's owner, the connection runs outward, and the
    // container pin's own first connection gives the answer.
    const SPinConnChild child = PinConnFirstChild(first.pPin);
    if (child.pItem == m_pOwner)
        return first.pPin->GetConnectedItem();
    if (child.pItem == nullptr || !child.pItem->IsCompositeItem() || child.pPin == nullptr ||
        child.pPin->IsContainerPin() == 0)
        return child.pItem;

    // The child is itself a composite reached by its container pin, so one more level is opened.
    // It is the last: a composite found here is returned as it is.
    const SPinConnChild grandChild = PinConnFirstChild(child.pPin);
    if (grandChild.pItem == m_pOwner)
        return child.pPin->GetConnectedItem();
    return grandChild.pItem;
}

bool CKzoPin::GetConnectedItem(CKzoItem*& pItem, CKzoPin*& pPin)
{
    const ConnectionsPtr pConnections = ConnectionSnapshot();
    if ((*pConnections).empty())
        return false;
    const SConnectionInfo& first = (*pConnections).front();
    if (!PinConnIsBehindComposite(first)) {
        pItem = first.pItem;
        pPin = first.pPin;
        return true;
    }
    // Only one level is opened, so for nested composites this gives the inner composite and its
    // container pin, where the form without arguments looks one level further. The outputs are
    // left untouched when false is returned.
    const SPinConnChild child = PinConnFirstChild(first.pPin);
    if (child.pItem == m_pOwner)
        return first.pPin->GetConnectedItem(pItem, pPin);
    if (child.pItem == nullptr)
        return false;
    pItem = child.pItem;
    pPin = child.pPin;
    return true;
}

bool CKzoPin::GetConnectedItem(const std::list<EKzoItemType>& types, EKzoPinType ePinType, CKzoItem*& pItem,
                               CKzoPin*& pPin)
{
    const ConnectionsPtr pConnections = ConnectionSnapshot();
    CKzoItem* pCandidateItem = nullptr;
    CKzoPin* pCandidatePin = nullptr;
    for (const SConnectionInfo& info : (*pConnections)) {
        if (!PinConnIsBehindComposite(info)) {
            pCandidateItem = info.pItem;
            pCandidatePin = info.pPin;
        } else {
            const SPinConnChild child = PinConnFirstChild(info.pPin);
            if (child.pItem != m_pOwner) {
                if (child.pItem != nullptr) {
                    pCandidateItem = child.pItem;
                    pCandidatePin = child.pPin;
                }
            } else {
                // The outer search applies the same filter, so what it finds also passes the test
                // below. Separate variables keep the candidate unchanged when it finds nothing.
                CKzoItem* pOutItem = nullptr;
                CKzoPin* pOutPin = nullptr;
                if (info.pPin->GetConnectedItem(types, ePinType, pOutItem, pOutPin)) {
                    pCandidateItem = pOutItem;
                    pCandidatePin = pOutPin;
                }
            }
        }
        // An entry that leads nowhere leaves the previous candidate in place. That one has already
        // failed the same test, so it is not returned by mistake.
        if (pCandidateItem == nullptr || pCandidatePin == nullptr)
            continue;
        if (PinConnTypeListed(types, pCandidateItem->GetType()) &&
            (ePinType == 0 || pCandidatePin->GetType() == ePinType)) {
            pItem = pCandidateItem;
            pPin = pCandidatePin;
            return true;
        }
    }
    return false;
}

bool CKzoPin::GetConnectedItem(EKzoItemType eType, EKzoPinType ePinType, CKzoItem*& pItem, CKzoPin*& pPin)
{
    return GetConnectedItem(std::list<EKzoItemType>{eType}, ePinType, pItem, pPin);
}

bool CKzoPin::IsConnectedWith(EKzoItemType eType, EKzoPinType ePinType)
{
    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
    return GetConnectedItem(eType, ePinType, pItem, pPin);
}

bool CKzoPin::IsMeasuredChannel()
{
    return IsConnectedWith(kItemMeasure, kPinMeasureChannelIn);
}

void CKzoPin::AppendConnectedItems(const std::list<EKzoItemType>* pTypes, std::list<CKzoItem*>& items,
                                   std::list<CKzoPin*>& pins)
{
    const ConnectionsPtr pConnections = ConnectionSnapshot();
    for (const SConnectionInfo& info : (*pConnections)) {
        CKzoItem* pItem = info.pItem;
        CKzoPin* pPin = info.pPin;
        if (PinConnIsBehindComposite(info)) {
            const SPinConnChild child = PinConnFirstChild(info.pPin);
            // The container pin appends its own far ends with the same filter. Its owner is the
            // composite, so if that composite is nested in another, the same comparison carries
            // the walk out through the next boundary.
            if (child.pItem == m_pOwner) {
                info.pPin->AppendConnectedItems(pTypes, items, pins);
                continue;
            }
            pItem = child.pItem;
            pPin = child.pPin;
        }
        if (pItem == nullptr)
            continue;
        // Only a missing item is skipped; a null pin is still appended, so both lists grow
        // together and entry n of one belongs to entry n of the other.
        if (pTypes == nullptr || PinConnTypeListed(*pTypes, pItem->GetType())) {
            items.push_back(pItem);
            pins.push_back(pPin);
        }
    }
}

bool CKzoPin::GetConnectedItems(const std::list<EKzoItemType>& types, std::list<CKzoItem*>& items,
                                std::list<CKzoPin*>& pins)
{
    AppendConnectedItems(&types, items, pins);
    // Judges the whole list, not what was added: a list that held entries before the call gives
    // true even if nothing matched. Pass empty lists to learn whether something was found.
    return !items.empty();
}

bool CKzoPin::GetConnectedItems(EKzoItemType eType, std::list<CKzoItem*>& items, std::list<CKzoPin*>& pins)
{
    return GetConnectedItems(std::list<EKzoItemType>{eType}, items, pins);
}

bool CKzoPin::GetConnectedItems(std::list<CKzoItem*>& items, std::list<CKzoPin*>& pins)
{
    AppendConnectedItems(nullptr, items, pins);
    return !pins.empty();
}

void CKzoPin::GetConnectedItems(std::list<CKzoItem*>& items)
{
    const ConnectionsPtr pConnections = ConnectionSnapshot();
    std::transform((*pConnections).begin(), (*pConnections).end(), std::back_inserter(items),
                   [](const SConnectionInfo& info) { return info.pItem; });
}

CKzoPin* CKzoPin::GetConnectedPin(CKzoItem* pItem)
{
    // Compares the recorded item, so for a wire into a composite pass the composite, not the child
    // behind it. With several connections to one item the first one's pin is returned.
    const ConnectionsPtr pConnections = ConnectionSnapshot();
    const auto it = std::find_if((*pConnections).begin(), (*pConnections).end(),
                                 [&](const SConnectionInfo& info) { return info.pItem == pItem; });
    return it != (*pConnections).end() ? it->pPin : nullptr;
}

CKzoPin* CKzoPin::GetConnectedPin()
{
    const ConnectionsPtr pConnections = ConnectionSnapshot();
    return (*pConnections).empty() ? nullptr : (*pConnections).front().pPin;
}

bool CKzoPin::IsWired()
{
    const ConnectionsPtr pConnections = ConnectionSnapshot();
    for (const SConnectionInfo& info : (*pConnections)) {
        // Any entry that is not an exposure is a wire and settles the answer. An exposure asks its
        // container pin, level by level outward, until a wire is found or the links end.
        if (!IsCompositeChildConnection(info) || info.pPin->IsWired())
            return true;
    }
    return false;
}

int CKzoPin::GetConnectedItemsCount()
{
    const ConnectionsPtr pConnections = ConnectionSnapshot();
    int nCount = 0;
    // Example: one direct wire plus an exposure whose container pin has three wires gives 1 + 3 =
    // 4. A wire into a composite counts as 1, whatever lies behind it.
    for (const SConnectionInfo& info : (*pConnections))
        nCount += IsCompositeChildConnection(info) ? info.pPin->GetConnectedItemsCount() : 1;
    return nCount;
}

bool CKzoPin::HaveParallelOutputSequence()
{
    const ConnectionsPtr pConnections = ConnectionSnapshot();
    CKzoItem* pFirst = nullptr;
    for (const SConnectionInfo& info : (*pConnections)) {
        CKzoItem* pResolved = info.pItem;
        if (PinConnIsBehindComposite(info)) {
            pResolved = PinConnFirstChild(info.pPin).pItem;
            if (pResolved == m_pOwner) {
                // The container pin may already branch to different items by itself. If it does
                // not, its first connected item stands for all its connections and is compared
                // with the other entries here.
                if (info.pPin->HaveParallelOutputSequence())
                    return true;
                pResolved = info.pPin->GetConnectedItem();
            }
        }
        // An exposure whose container pin leads nowhere is no sequence of its own.
        if (pResolved == nullptr)
            continue;
        // Items are compared, not pins: two wires to different inputs of one item are not
        // parallel, while one wire to item A and one to item B are.
        if (pFirst == nullptr)
            pFirst = pResolved;
        else if (pResolved != pFirst)
            return true;
    }
    return false;
}

// --- Channel names ---

bool CKzoPin::IsStatusADCPin() const
{
    const EKzoPinType eType = GetType();
    return eType == 572 || eType == 574 || eType == 576 || eType == 578;
}

bool CKzoPin::SupportSpeedOfChangeWatch() const
{
    const EKzoPinType eType = GetType();
    return eType == 488 || eType == 496 || eType == 598;
}

bool CKzoPin::GetChannelDescriptor(std::wstring& strSource) const
{
    const EKzoPinType eType = GetType();
    for (const SChannelSource& row : kPinChannelSources) {
        if (row.ePinType == eType) {
            strSource = row.pszSource;
            return true;
        }
    }
    return false;
}

std::wstring CKzoPin::GetUniqueChannelLabel() const
{
    // -1 marks a pin without an owner. Example: label "Z" on item 12 with pin id 1003 gives
    // "Z_12_3", and without an owner "Z_-1_3".
    const int32_t nOwnerID = m_pOwner != nullptr ? m_pOwner->GetId() : -1;
    std::wstring strLabel = platform::Format(L"%s_%d_%d", m_strLabel.c_str(), nOwnerID, GetId() - 1000);
    if (strLabel.size() > kPinUniqueLabelMaxLength)
        strLabel.resize(kPinUniqueLabelMaxLength);
    return strLabel;
}

// --- The walks over the wires ---

void CKzoPin::NotifyPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value)
{
    if (m_pOwner == nullptr)
        return;
    // Must be a named object: a temporary would give the level back at once, and the recursion
    // below would never reach the limit.
    const CPinPropertyWalkDepth depth;
    if (depth.TooDeep()) {
        if (!t_bPinPropertyWalkCutReported) {
            t_bPinPropertyWalkCutReported = true;
            platform::DebugOutput(platform::Format(L"Pin property change \"%s\" of item %d stopped: the diagram "
                                                   L"passes it on in a cycle\n",
                                                   strName.c_str(), m_pOwner->GetId()));
        }
        return;
    }
    // A snapshot: a receiver may rewire while the change travels.
    const ConnectionsPtr pConnections = ConnectionSnapshot();
    const ConnectionList& connections = *pConnections;
    for (const SConnectionInfo& info : connections) {
        CKzoItem* pItem = info.pItem;
        CKzoPin* pPin = info.pPin;
        if (pItem == nullptr || pPin == nullptr)
            continue;
        // The connection leads back to the owner, so the container pin passes the change to its
        // own connections. Receivers out there get the container pin as the sending pin, not the
        // pin where the change began.
        if (m_pOwner->ResolveFirstConnection(pItem, pPin) == KZO_CONNECTION_BACK_TO_ITEM) {
            info.pPin->NotifyPinPropertyChange(strName, value);
            continue;
        }
        // The first resolution worked on these two variables, so the full one starts again from
        // the recorded ends.
        pItem = info.pItem;
        pPin = info.pPin;
        m_pOwner->ResolveConnection(pItem, pPin);
        if (pItem != nullptr)
            pItem->OnPinPropertyChange(strName, value, pItem, pPin, this);
    }
}

void CKzoPin::FillData(std::shared_ptr<tagSSignal> pSignal)
{
    SetData(pSignal);
    // The data path walks a published snapshot while the diagram may be rewired.
    const ConnectionsPtr pConnections = ConnectionSnapshot();
    for (const SConnectionInfo& info : (*pConnections)) {
        if (info.pItem == nullptr || info.pPin == nullptr)
            continue;
        // Only hardware composites are looked through here. A container pin on another kind of
        // composite is served like an ordinary pin by the code at the end of the loop.
        if (info.pItem->IsHWCompositeItem() && info.pPin->IsContainerPin() != 0) {
            const SPinConnChild child = PinConnFirstChild(info.pPin);
            // On the way out the container pin stores the signal too and hands it to its own
            // connections. On the way in the signal goes straight to the child pin, one level
            // deep, and the container pin is passed over.
            if (child.pItem == m_pOwner) {
                info.pPin->FillData(pSignal);   // leaves the composite
            } else if (child.pItem != nullptr && child.pPin != nullptr) {
                child.pPin->SetData(pSignal);   // enters it
                child.pItem->NotifyInputsArrived();
            }
            continue;
        }
        // The pin gets its signal before its item is told, so the item can find it there when it
        // reacts. Every receiver is handed the same signal object rather than a copy.
        info.pPin->SetData(pSignal);
        info.pItem->NotifyInputsArrived();
    }
}
