#pragma once
// A pin: one input or output terminal of a model item. It carries the terminal's presentation
// (label, unit), its scaling (gain, range, signal gain), a few pin properties, whether it is shown
// in the hardware space, its connections, and the signal that flows through it at run time.
// Odd pin types are inputs, even ones outputs.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kzo/model/ClassRef.h"
#include "kzo/model/KyvVariant.h"
#include "kzo/model/KzoBase.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoTypes.h"
#include "platform/Sync.h"

class CIHLFile;
class CKzoItem;
class CKzoPinInfo;
class CKzoPinValidationInfo;
struct SSenderInfo;
struct tagSSignal;

// The record an item passes as the pin property "Custom": its first field is its kind (1: the
// piezo calibration record).
struct SPinCustomProperty {
    int32_t nKind = 0;
};

class CKzoPin : public CKzoBase {
public:
    // The far end of one connection.
    struct SConnectionInfo {
        CKzoItem* pItem = nullptr;
        CKzoPin* pPin = nullptr;
    };

    CKzoPin();
    // Takes one reference to the descriptor.
    CKzoPin(int32_t nID, CKzoPinInfo* pInfo);
    // Every field; the descriptor gets a reference of its own, the lock is new.
    CKzoPin(const CKzoPin& other);
    CKzoPin& operator=(const CKzoPin& other);
    ~CKzoPin() override;

    // 0 when a connection to that item's pin is allowed.
    virtual int ValidateItem(CKzoItem* pItem, CKzoPin* pPin);
    virtual int IsContainerPin();
    // The attributes of the "Pin" element.
    virtual int WritePinObjectAttributes(CIHLFile& file);
    // The property's limits or range switches; the trailing arguments are not used.
    virtual bool SetIncludeLimits(int32_t nID, double dLower, double dUpper, SSenderInfo* pSender, int nUnused = -1,
                                  bool bUnused1 = true, bool bUnused2 = true);
    virtual bool SetExcludeLimits(int32_t nID, double dLower, double dUpper, SSenderInfo* pSender, int nUnused = -1,
                                  bool bUnused1 = true, bool bUnused2 = true);
    virtual bool SetIncludeRange(int32_t nID, bool bOn, SSenderInfo* pSender, int nUnused = -1, bool bUnused1 = true,
                                 bool bUnused2 = true);
    virtual bool SetExcludeRange(int32_t nID, bool bOn, SSenderInfo* pSender, int nUnused = -1, bool bUnused1 = true,
                                 bool bUnused2 = true);

    // --- What the pin is ---
    EKzoPinType GetType() const;
    CKzoPinInfo* GetPinInfo() const { return m_pPinInfo.get(); }
    // Another descriptor for the pin (a palette dialog's change reaching a placed item); the
    // pin's own state stays.
    void SetPinInfo(CKzoPinInfo* pInfo);
    CKzoPinValidationInfo* GetPinValidationInfo() const;
    int32_t GetLinkedParamID() const;
    bool IsInputPin() const;
    bool IsOutputPin() const;
    static bool IsInputPinType(EKzoPinType eType) { return eType % 2 != 0; }
    CKzoItem* GetOwner() const { return m_pOwner; }
    void SetOwner(CKzoItem* pOwner) { m_pOwner = pOwner; }

    // --- Presentation and scaling (not locked: changed by the model's owner thread) ---
    float GetGain() const { return m_fGain; }
    double GetRange() const { return m_dRange; }
    // An input's range, an output's gain.
    double GetGain2() const;
    std::wstring GetUnit() const { return m_strUnit; }
    const std::wstring& GetLabel() const { return m_strLabel; }
    // Read by the data dispatcher for every packet while a hardware start sets it.
    float GetSignalGain() const { return m_fSignalGain.load(); }
    int32_t IsSelected() const { return m_bSelected; }
    bool IsConnected() const;
    // Written by the data dispatcher; 0 until set.
    void SetSamplingFrequency(float fFrequency) { m_fSamplingFrequency = fFrequency; }
    float GetSamplingFrequency() const { return m_fSamplingFrequency; }

    // Each stores only a different value; then 1039 to the owner's listeners when display is set,
    // then the change to the connected items when propagate is set.
    void SetLabel(const std::wstring& strLabel, bool bDisplay, bool bPropagate, SSenderInfo* pSender);
    void SetUnit(const std::wstring& strUnit, bool bDisplay, bool bPropagate, SSenderInfo* pSender);
    void SetGain(float fGain, bool bDisplay, bool bPropagate, SSenderInfo* pSender);
    // Propagated only where the range may be changed along the connection.
    void SetRange(double dRange, bool bDisplay, bool bPropagate, SSenderInfo* pSender);
    void SetSelect(int32_t bSelected, bool bDisplay, SSenderInfo* pSender);
    // Short forms: label and unit propagate without display, gain and range do both.
    void SetLabel(const std::wstring& strLabel);
    void SetUnit(const std::wstring& strUnit);
    void SetGain(float fGain);
    void SetRange(double dRange);
    // An output's gain, an input's range.
    void SetGain2(double dValue, bool bDisplay, bool bPropagate, SSenderInfo* pSender);
    void SetGain2(double dValue);
    void SetSignalGain(float fGain);
    // Propagates "Custom" with the record's address (tag 41); the record must outlive the call.
    void SetCustomProperty(SPinCustomProperty& property);
    // Inputs and the output types whose range follows the connection.
    bool IsRangeModifiable() const;

    // Tells every connected item (through composite boundaries) of a change.
    void NotifyPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value);

    // --- Pin properties (under the pin's lock) ---
    // One property per pin-parameter descriptor, then the descriptor's name as the label.
    void InitializeProperties();
    bool HasProperty() const;
    bool GetProperty(int32_t nID, CKzoParam& param) const;
    // Always true. An equal property changes nothing; property 1 sets the label, 2 the unit;
    // with updateHardware the value is marked modified and the hardware is told afterwards.
    bool SetProperty(int32_t nID, const CKzoParam& param, SSenderInfo* pSender, bool bUpdateHardware);
    // Asks for the owner's hardware to be reconfigured (hardware items only).
    void UpdateHWProperty(int32_t nID);
    void SetModified(int32_t bModified);
    // Limits +-|value| in each limit's own number type; then 1024 (code, id) to the owner.
    void UpdatePinMinMax(int nCode, int32_t nID, float fValue, const CKzoParam& reference, SSenderInfo* pSender);

    // --- Data path ---
    void SetData(std::shared_ptr<tagSSignal> pSignal);
    void GetData(std::shared_ptr<tagSSignal>& pSignal) const;
    std::shared_ptr<tagSSignal> GetData() const;
    void RuntimeInit();
    void AddSignal(std::shared_ptr<tagSSignal> pSignal);
    const std::list<std::shared_ptr<tagSSignal>>& GetSignalList() const { return m_lstSignals; }
    // Stores the signal and hands it to every connected pin.
    void FillData(std::shared_ptr<tagSSignal> pSignal);

    // --- Connections: edited on the user-interface thread, read on any thread. Each edit publishes
    // a new immutable list, so the data path walks a snapshot that no edit changes under it. ---
    using ConnectionList = std::list<SConnectionInfo>;
    using ConnectionsPtr = std::shared_ptr<const ConnectionList>;
    // A copy of the connections now.
    std::list<SConnectionInfo> GetConnections() const;
    // The list published now, never null; it stays whole while it is held.
    ConnectionsPtr ConnectionSnapshot() const;
    // Whether pSnapshot is the list published now, without the lock: a sender of many events
    // through this pin takes a new snapshot only when an edit published another list.
    bool IsPublished(const ConnectionsPtr& pSnapshot) const
    {
        return m_pPublished.load(std::memory_order_acquire) == pSnapshot.get();
    }
    // Records the connection in both pins unless ValidateItem refuses; its non-zero code is then
    // returned and nothing is recorded (-1 for a missing far end).
    int ConnectItem(CKzoItem* pItem, CKzoPin* pPin);
    // The first matching entry here and the entry for this pin on the far pin.
    int RemoveConnection(CKzoItem* pItem, CKzoPin* pPin);
    // Every connection, on both sides.
    int RemoveAllConnections();
    // One entry on this pin only; composites record the link from a child pin to its container
    // pin with it.
    int AddConnectionInfo(CKzoItem* pItem, CKzoPin* pPin);
    int RemoveConnectionInfo(CKzoItem* pItem, CKzoPin* pPin);

    // --- Graph queries. Behind a composite's container pin they go on at its child; a
    // container pin that leads back to the owner is this pin's exposure on the composite's
    // boundary and is followed outward. ---
    bool IsCompositeChildConnection(const SConnectionInfo& info) const;
    // The item at the far end of the first connection, or null.
    CKzoItem* GetConnectedItem();
    // The far end of the first connection, one composite level deep; false when there is none.
    bool GetConnectedItem(CKzoItem*& pItem, CKzoPin*& pPin);
    // The first far end whose item type is listed and whose pin type is ePinType (0: any).
    bool GetConnectedItem(const std::list<EKzoItemType>& types, EKzoPinType ePinType, CKzoItem*& pItem,
                          CKzoPin*& pPin);
    bool GetConnectedItem(EKzoItemType eType, EKzoPinType ePinType, CKzoItem*& pItem, CKzoPin*& pPin);
    bool IsConnectedWith(EKzoItemType eType, EKzoPinType ePinType);
    // Connected to the channel input of a measure item.
    bool IsMeasuredChannel();
    // Appends every far end of a listed item type; true when the item list is not empty.
    bool GetConnectedItems(const std::list<EKzoItemType>& types, std::list<CKzoItem*>& items,
                           std::list<CKzoPin*>& pins);
    bool GetConnectedItems(EKzoItemType eType, std::list<CKzoItem*>& items, std::list<CKzoPin*>& pins);
    // Every far end; true when the pin list is not empty.
    bool GetConnectedItems(std::list<CKzoItem*>& items, std::list<CKzoPin*>& pins);
    // The far items as recorded, unresolved.
    void GetConnectedItems(std::list<CKzoItem*>& items);
    CKzoPin* GetConnectedPin(CKzoItem* pItem);
    CKzoPin* GetConnectedPin();
    // An exposure counts only when its container pin is wired.
    bool IsWired();
    // An exposure counts as its container pin's connections.
    int GetConnectedItemsCount();
    // The connections lead to more than one item.
    bool HaveParallelOutputSequence();

    // --- The pin as a controller channel ---
    bool IsStatusADCPin() const;
    bool SupportSpeedOfChangeWatch() const;
    // The source word of the pin type for the controller's commands; false (text kept) when the
    // type has none.
    bool GetChannelDescriptor(std::wstring& strSource) const;
    // "label_item_n" (n = pin id - 1000), at most 259 characters; the history names files by it.
    std::wstring GetUniqueChannelLabel() const;
    // For a copy of an item: the pin keeps its presentation and properties only.
    void DropConnectionsAndData();

    // --- The "Pin" element of an IHL document ---
    int Write(CIHLFile& file);
    int WriteAttributes(CIHLFile& file);
    int WriteParameters(CIHLFile& file);
    int Read(CIHLFile& file);
    int ReadAttributes(CIHLFile& file);
    int ReadProperty(CIHLFile& file);

protected:
    void CreatePin(int32_t nID, CKzoPinInfo* pInfo);
    // The stored property or null; no lock.
    CKzoParam* GetPropertyReference(int32_t nID);
    // The owner's 1039 with the change's kind.
    void SendPinNotify(int nWhat, SSenderInfo* pSender);
    // The far ends of the connections, filtered by item type unless pTypes is null.
    void AppendConnectedItems(const std::list<EKzoItemType>* pTypes, std::list<CKzoItem*>& items,
                              std::list<CKzoPin*>& pins);

    // Publishes a changed copy of the connections.
    template <typename Edit>
    void EditConnections(const Edit& edit);
    static ConnectionsPtr EmptyConnections();
    // Under m_connectionsLock.
    void Publish(ConnectionsPtr pConnections);

    mutable std::mutex m_connectionsLock;   // guards the pointer only, not the list it points to
    ConnectionsPtr m_pConnections = EmptyConnections();
    // m_pConnections' list. Its holder keeps it, so its address names no other list meanwhile.
    std::atomic<const ConnectionList*> m_pPublished{m_pConnections.get()};
    CClassRefPtr<CKzoPinInfo> m_pPinInfo;
    int32_t m_bSelected = 1;              // shown in the hardware space
    CKzoItem* m_pOwner = nullptr;         // not owned
    std::shared_ptr<tagSSignal> m_pData;  // guarded by m_lock
    std::list<std::shared_ptr<tagSSignal>> m_lstSignals;
    std::map<int32_t, CKzoParam> m_mapProperties;   // guarded by m_lock
    mutable platform::CriticalSection m_lock;
    float m_fGain = 1.0f;
    double m_dRange = 10.0;
    std::wstring m_strUnit;
    std::wstring m_strLabel;
    std::atomic<float> m_fSignalGain{1.0f};   // applied by the data path
    float m_fSamplingFrequency = 0.0f;
};

// The pin a composite shows on its boundary for a pin of one of its child items.
class CKzoContPin : public CKzoPin {
public:
    CKzoContPin() = default;
    CKzoContPin(int32_t nID, CKzoPinInfo* pInfo);
    CKzoContPin(const CKzoContPin& other) = default;
    CKzoContPin& operator=(const CKzoContPin& other) = default;
    ~CKzoContPin() override;

    int IsContainerPin() override;
    int WritePinObjectAttributes(CIHLFile& file) override;

    void SetChildConnection(CKzoItem* pItem, CKzoPin* pPin)
    {
        m_pChildItem = pItem;
        m_pChildPin = pPin;
    }
    // One level down.
    void GetFirstChildConnection(CKzoItem*& pItem, CKzoPin*& pPin) const;
    // Down through nested container pins to the innermost child item and pin.
    void GetChildConnection(CKzoItem*& pItem, CKzoPin*& pPin) const;
    // The child items' ids, outermost first, down to the innermost non-composite item.
    void GetChildConnectionItemIDs(std::list<int>& ids) const;

protected:
    CKzoPin* m_pChildPin = nullptr;     // not owned
    CKzoItem* m_pChildItem = nullptr;   // not owned
};
