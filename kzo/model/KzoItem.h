#pragma once
// The model item: one block of the configuration model (a converter, a filter, a procedure step,
// a display, a composite). It owns its parameters (under one lock), its pins and the items
// embedded in it, and tells the user interface and other items about its changes through
// notification callbacks. Every item kind derives from it and overrides its hooks.
//
// Threads (kzo/README.md has the summary): each group of hooks below names the thread that calls
// it. The user-interface thread builds, edits, reads, writes, wires and deletes items; the
// procedure (execution) thread runs the procedure hooks; a data-path consumer thread runs the
// data hooks; listeners are called on the thread of the change they report. An item's parameters
// are guarded by its lock; its pins' data and connection lists guard themselves.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "kzo/model/ClassRef.h"
#include "kzo/model/KyvVariant.h"
#include "kzo/model/KzoBase.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoTypes.h"
#include "ovik/UserDataHolder.h"
#include "platform/Sync.h"

class CActionSubKzoItem;
class CIHLFile;
class CKzoContPin;
class CKzoItemInfo;
class CKzoParamInfo;
class CKzoPin;
class CKzoPinInfo;
class CScanAreaWindowItem;
enum EKzoValidationError : int32_t;

// Who changes a parameter or a pin: a pointer to the originator or one of the codes below, and
// the sub-parameter id of a change inside a composite parameter (-1 otherwise). Compared by
// identity only; the record is never stored.
struct SSenderInfo {
    intptr_t nSender = 0;
    int32_t nIndex = -1;

    static SSenderInfo FromPointer(const void* p, int32_t nIndex = -1)
    {
        return SSenderInfo{reinterpret_cast<intptr_t>(p), nIndex};
    }
};

// Sender codes of the model.
inline constexpr intptr_t KZO_SENDER_BUILD = -1;         // building an item's parameters
inline constexpr intptr_t KZO_SENDER_FILE = -2;          // reading an IHL file
inline constexpr intptr_t KZO_SENDER_EXCITE = -3;        // values an excite item applies; no 1009
inline constexpr intptr_t KZO_SENDER_SELF = -5;          // consequences of another change, read-backs
inline constexpr intptr_t KZO_SENDER_CONTROLLER = -6;    // written while configuring the controller; no 1009

// The arguments of a parameter change.
struct SKzoParamArgs {
    bool bMarkModified = false;
    bool bNotify = true;   // send the property-changed notification 1009
    bool bForce = false;   // store even when equal to the stored parameter
};

// A listener: (context, code, value, data, sender); the result is ignored except for the
// display callback's.
using KzoNotifyCallback = int (*)(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender);

// Notification codes the model item sends.
inline constexpr int KZO_NOTIFY_ITEM_DELETED = -1;      // data = the item, sent from its destructor
inline constexpr int KZO_NOTIFY_INPUT_CONNECTED = 1004;   // value = own input pin id
inline constexpr int KZO_NOTIFY_INPUT_REMOVED = 1005;     // value = the far pin's id
inline constexpr int KZO_NOTIFY_OUTPUT_CONNECTED = 1006;  // value = own output pin id
inline constexpr int KZO_NOTIFY_OUTPUT_REMOVED = 1007;    // value = own output pin id
inline constexpr int KZO_NOTIFY_PROPERTY_CHANGED = 1009;
inline constexpr int KZO_NOTIFY_PROPERTY_MINMAX = 1023;
inline constexpr int KZO_NOTIFY_PIN_MINMAX = 1024;        // value = pin type, data = property id
inline constexpr int KZO_NOTIFY_PARAM_CONTROL = 1033;     // data = SParamControlChange*
inline constexpr int KZO_NOTIFY_STORAGE_KIND = 1038;      // value = id: value <-> reference
inline constexpr int KZO_NOTIFY_PIN_PROPERTY = 1039;      // value = what changed, data = the pin
inline constexpr int KZO_NOTIFY_PARAM_OPTIONS = 1040;
inline constexpr int KZO_NOTIFY_PARAM_CONTROL_NAME = 1041;   // data = SParamControlChange*
inline constexpr int KZO_NOTIFY_LINKED_PROPERTY = 1054;   // value = id, data = pin
inline constexpr int KZO_NOTIFY_HWITEM_LIST = 1062;       // data = std::list<CKzoItem*>** to fill
inline constexpr int KZO_NOTIFY_INCLUDE_LIMITS = 1065;
inline constexpr int KZO_NOTIFY_EXCLUDE_LIMITS = 1066;
inline constexpr int KZO_NOTIFY_INCLUDE_RANGE = 1067;
inline constexpr int KZO_NOTIFY_EXCLUDE_RANGE = 1068;

// The "what" of 1039.
inline constexpr int KZO_PIN_CHANGED_LABEL = 1;
inline constexpr int KZO_PIN_CHANGED_UNIT = 2;
inline constexpr int KZO_PIN_CHANGED_GAIN = 4;
inline constexpr int KZO_PIN_CHANGED_RANGE = 5;
inline constexpr int KZO_PIN_CHANGED_SELECT = 6;

// The data of 1033 and 1041: which aspect of a parameter's control changed, and the sub-parameter
// id when a composite's sub-parameter is meant (-1 otherwise).
struct SParamControlChange {
    enum EKind : int32_t { STATE = 0, NAME = 1, HIGHLIGHT = 2, VISIBILITY = 3 };
    int32_t nKind = STATE;
    int32_t nSubID = -1;
};

// How one end of a connection resolves through composite boundaries.
enum EKzoConnectionType : int32_t {
    KZO_CONNECTION_DIRECT = 1,           // not a composite, or not a container pin
    KZO_CONNECTION_BACK_TO_ITEM = 2,     // the container pin leads back to the asking item
    KZO_CONNECTION_INTO_COMPOSITE = 3,   // the container pin leads to another item inside
};

// Something an item kind attaches to its item and that dies with it.
class CKzoItemAuxObject {
public:
    virtual ~CKzoItemAuxObject() = default;
};

class CKzoItem : public CKzoBase, public CTUserDataHolder {
public:
    using PinList = std::vector<std::unique_ptr<CKzoPin>>;

    CKzoItem();
    // Takes one reference to the descriptor; Create builds pins and parameters.
    CKzoItem(int32_t nID, CKzoItemInfo* pInfo);
    // A copy has its own lock and descriptor reference, the parameters, name and description of
    // the source, and new pins with the source pins' presentation and properties, but no
    // connections, data, callbacks or embedded items (those have one owner, the source).
    CKzoItem(const CKzoItem& other);
    CKzoItem& operator=(const CKzoItem& other);
    // Tells every listener (code -1, data = the item) first, so none keeps a dangling pointer;
    // then the embedded items go, in list order.
    ~CKzoItem() override;

    // --- Creation and kind: user-interface thread; the predicates on any
    // thread (they read nothing that changes) ---
    // An id other than -1 replaces the item's; a new descriptor replaces the held one. Then
    // UpdatePins, InitializePinProperties and InitializeProperties.
    virtual bool Create(int32_t nID, CKzoItemInfo* pInfo);
    // Inputs 0, 1, ... and outputs 1000, 1001, ... from the descriptor; UpdatePin on each.
    virtual void UpdatePins();
    virtual int ShowPropertyPage(void* pWindow);
    virtual std::unique_ptr<CKzoPin> CreatePin(int32_t nID, CKzoPinInfo* pInfo);
    virtual std::unique_ptr<CKzoContPin> CreateContainerPin(int32_t nID, CKzoPinInfo* pInfo);
    // Lets an item kind give a new pin's descriptor a fixed name, before the pins' properties
    // are built.
    virtual void UpdatePin(CKzoPin* pPin);
    virtual int IsExternalItem();
    virtual bool IsDisplayItem();
    virtual bool IsRealHWItem();
    virtual bool IsActivatableHWItem();
    virtual bool IsExtAppItem();
    virtual bool IsFirstLevelItem();   // no input pin wired
    virtual bool IsLastLevelItem();    // no output pin wired
    virtual bool IsItemHolder();
    virtual bool IsHWCompositeItem();
    virtual bool IsPageConvertorItem();
    virtual bool IsSpecSettingsItem();

    // --- Run time. Execute, BeginExecute, PropagateData,
    // PropagateControl, OnChangeSignal, NotifyInputsArrived and NotifyDataArrived: the data-path
    // consumer thread that delivers the signal (or the procedure thread for control). RuntimeInit,
    // OnProcedureStart, OnProcedureStop, OnProcedurePause, RuntimeFinalize, Stop and the
    // Pre/Post hooks: the procedure (execution) thread, while the data path may still run; an
    // item whose data hooks share state with them guards it (a lock or atomics). ---
    virtual bool GetPropertyFromBackup(int32_t nID, CKzoParam& param);
    virtual bool WaitForComplete(int nValue);
    virtual bool HaveParallelOutputSequence();
    virtual std::wstring GetStatusText();
    // Writes a trace line to the debug output.
    virtual void Execute(CKzoPin* pPin, int nValue, void* pData);
    virtual void BeginExecute(CKzoPin* pPin, int nValue, void* pData);
    // Hands the data to the items behind the output pin's connections.
    virtual void PropagateData(CKzoPin* pPin, int nValue, void* pData);
    // Hands the data to the item behind one of those connections (pFarPin its pin).
    void PropagateToConnection(CKzoItem* pItem, CKzoPin* pFarPin, int nValue, void* pData);
    virtual void PropagateControl(CKzoPin* pPin, int nValue, void* pData);
    virtual void OnChangeSignal(CKzoPin* pPin);
    // Clears the data of every pin.
    virtual void RuntimeInit();
    virtual void RuntimeFinalize();
    virtual void OnProcedureStart();
    virtual void OnProcedureStop();
    virtual bool PostExecuteItem();
    virtual void Stop();
    virtual bool PreSequenceItem();
    virtual bool PreExecuteItem();
    virtual int GetSequenceType();
    virtual void NotifyInputsArrived();
    virtual void NotifyDataArrived();

    // --- Parameters and pins: any thread; the parameters are read and
    // written under the item's lock ---
    // One parameter per parameter descriptor, in ascending id; a composite descriptor without
    // sub-parameter descriptors gives none.
    virtual void InitializeProperties();
    virtual void InitializePinProperties();
    // A copy of the stored parameter, with a reference resolved to the referred value; false when
    // there is no such parameter or the reference cannot be resolved.
    virtual bool GetProperty(int32_t nID, CKzoParam& param, int32_t nCompositeID = -1);
    // False for a kind whose GetProperty answers other than the stored parameter for some ids
    // (every such override says so here): a change is then judged against GetProperty's copy
    // rather than the stored parameter itself.
    virtual bool GetPropertyAnswersStored() const { return true; }
    virtual bool IsExceedsMaxLineCount(int nCount);
    virtual bool IsExceedsMaxCharCount(int nCount);

    // --- The item's IHL element: user-interface thread ---
    virtual int Read(CIHLFile& file);
    virtual int ReadProperties(CIHLFile& file);
    virtual int ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID);
    virtual int ReadParameter(CIHLFile& file);
    virtual int ReadCompositeParameter(CIHLFile& file, CKzoParam& param);
    virtual int ReadPins(CIHLFile& file);
    virtual int ReadEmbeddedItems(CIHLFile& file);
    virtual int Write(CIHLFile& file);
    virtual int WriteProperties(CIHLFile& file);
    virtual int WriteParameters(CIHLFile& file);
    virtual int WriteParameter(CIHLFile& file, CKzoParam& param);
    virtual int WriteParameterAttibute(CIHLFile& file, CKzoParam& param);
    virtual bool HasSubParameters(const CKzoParam& param);
    virtual int WriteSubParameters(CIHLFile& file, CKzoParam& param);
    virtual int WriteCompositeParameter(CIHLFile& file, CKzoParam& param);
    virtual int WritePins(CIHLFile& file);
    virtual int WriteEmbeddedItems(CIHLFile& file);

    // --- Connection hooks: 1006, 1004, 1007, 1005; user-interface
    // thread, the one thread that rewires the diagram ---
    virtual void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin);
    virtual void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin);
    virtual void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin);
    virtual void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin);

    // --- Presentation and limits: user-interface thread, or the thread
    // that stores a parameter (the limits follow it) ---
    virtual void SetPinsLabel();
    virtual void SetPinsUnit();
    // A connected pin's "Range", "Label", "Unit", "Gain" or "Custom" changed.
    virtual void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                     CKzoPin* pPin, CKzoPin* pFromPin);
    // Narrows the limits to +-range where that is inside the reference's limits; always 1023.
    virtual void UpdateMinMax(int32_t nID, float fRange, const CKzoParam& reference, SSenderInfo* pSender,
                              int32_t nCompositeID = -1);
    // The pin of that type sets its property's limits to +-|value|.
    virtual void UpdatePinMinMax(EKzoPinType eType, int32_t nID, float fValue, const CKzoParam& reference,
                                 SSenderInfo* pSender);
    // Parameters and pins.
    virtual void SetModified(int32_t bModified);
    // Each returns false and sends nothing when nothing changed; with validate the value is then
    // clamped into the new limits and stored.
    virtual bool SetMinMaxValue(int32_t nID, const KYVVARIANT& vtMin, const KYVVARIANT& vtMax, SSenderInfo* pSender,
                                int32_t nCompositeID = -1, bool bMarkModified = false, bool bValidate = false);
    virtual bool SetIncludeLimits(int32_t nID, double a, double b, SSenderInfo* pSender, int32_t nCompositeID = -1,
                                  bool bMarkModified = false, bool bValidate = false);
    virtual bool SetExcludeLimits(int32_t nID, double a, double b, SSenderInfo* pSender, int32_t nCompositeID = -1,
                                  bool bMarkModified = false, bool bValidate = false);
    virtual bool SetIncludeRange(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID = -1,
                                 bool bUnused1 = true, bool bUnused2 = true);
    virtual bool SetExcludeRange(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID = -1,
                                 bool bUnused1 = true, bool bUnused2 = true);

    // --- Embedded items, removal, procedures: user-interface thread;
    // OnProcedurePause on the procedure thread, RecordHistoryOnParamChange on the thread that
    // stores the parameter ---
    // Appends the item, which this item owns from now on; the item for the caller to keep a plain
    // pointer to (null for a null item).
    virtual CKzoItem* AddEmbeddedItem(std::unique_ptr<CKzoItem> pItem);
    // Takes the item out of the list and hands it to the caller (null when it is not listed).
    virtual std::unique_ptr<CKzoItem> RemoveEmbeddedItem(CKzoItem* pItem);
    virtual bool ScriptGeneratable();
    // Once per item: the descriptor counts one instance less.
    virtual void OnRemove();
    // Only from another item of the same type: each own parameter takes the source's value.
    virtual void CopyProperyValuesFrom(CKzoItem* pSource);
    virtual void OnProcedurePause();
    virtual void SetActionContainer(CActionSubKzoItem* pContainer);
    // A change needs the procedure compiled again: references, and sub-parameters 101, 103,
    // 202, 204, 205 and 206 of a composite.
    virtual bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID);
    virtual bool RecordHistoryOnParamChange(const CKzoParam& param, bool b);
    virtual bool IsMicroscopeItem();

    // --- Questions of particular kinds: the model and the hardware blocks ask them of any item and
    // the kinds above answer for themselves, so that no lower layer names a class above it. The
    // defaults answer for an item of none of these kinds. Each runs on the thread of its asker ---
    // A procedure (action) item: one that a state, a loop or the execution manager runs.
    virtual bool IsActionItem();
    // The state a procedure item runs in (through its containers); null outside every state.
    virtual CKzoItem* GetParentStateItem() const;
    // The id by which the controller's notifications name a procedure item; others keep none.
    virtual void SetNotifyID(int32_t nID);
    // The procedure items a state or loop holds, in child order (not owned); null for any other.
    virtual const std::list<CKzoItem*>* GetActionChildList();
    // The children's output pins that a composite around the item may show on its boundary, each
    // with its item (composites, states and loops); nothing for others.
    virtual void GetOutputPinList(std::list<CKzoPin*>& pins, std::list<CKzoItem*>& items, int nFileVersion,
                                  int bAll);
    // A message item whose operator answers yes or no.
    virtual bool IsYesNoMessage();
    // An activate item: a procedure step that lends a hardware item values of its own.
    virtual bool IsActivateItem();
    // The hardware item an activate item drives (not owned); null without one or for others.
    virtual CKzoItem* GetActivatedHWItem();
    // The activate item's values for its hardware item's parameters; null without one.
    virtual KzoParamMap* GetActivatedHWParams();
    // A property of one of the item's pins that the controller needs changed (SetPinProperty
    // with the hardware flag): a hardware item has the execution manager configure it again.
    virtual void OnPinHWPropertyChange(CKzoPin* pPin, int32_t nID);
    // A controller block's pins that the monitor may show.
    virtual bool HaveMonitorablePins();
    virtual void GetMonitorablePins(std::list<CKzoPin*>* pPins);
    // A channel drive that gives the controller's reference frequency.
    virtual bool IsMasterOscillator();
    // The findings of the kind's own rules in a hardware check, each about the item itself (a
    // measure item without the items it needs, a drive with both reference ends wired).
    virtual void GetHWValidationFindings(std::vector<EKzoValidationError>& findings);
    // A measure item: the bytes it will need in the controller for a procedure of that type.
    virtual uint64_t GetMemoryRequired(const std::wstring& strProcedureType, CKzoItem* pScanAreaWindow,
                                       CKzoItem* pSettings);
    // A measure item fed by the PLL memory scope: the number of samples per record.
    virtual void PropagateMemscopeSampleCount(int32_t nCount);
    // A scan-area window: the item itself, for the blocks that hand it on; null for others.
    virtual CScanAreaWindowItem* AsScanAreaWindow();
    // A scan-area window takes the span of the signal into one of its axis inputs from the range
    // of the block that feeds it; others ignore it.
    virtual void SetConversions(CKzoPin* pPin, double dRange);
    // A scan-area window tells its views the total drift (the first argument travels as the
    // notification's value); others ignore it.
    virtual void OnTotalDriftUpdate(int nValue, double dX, double dY);

    // --- Controller values and composites: the thread that stores the
    // parameter (user interface, procedure, or the communication layer's threads for values the
    // controller reports) ---
    virtual void OnBackGroundSweepNotification(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID);
    // Reads the parameter's current value from the controller and stores it.
    virtual void UpdateParamValueFromHW(CKzoParam& param);
    // Stores a value the controller reported as text (sender -5).
    virtual bool SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue);
    virtual void SetParentCompositeItem(CKzoItem* pItem);
    virtual bool SetPropertyVisibleFlag(int32_t nID, bool bVisible, SSenderInfo* pSender, int32_t nCompositeID = -1);
    // 1054 (id, pin) without sender.
    virtual void OnSetLinkedProperty(int32_t nID, CKzoPin* pPin);
    virtual bool IsPIControlItem();
    virtual int32_t GetSweepModeParamType();
    virtual int32_t GetPTGTypeParamType();
    // Stores the parameter (see the definition for the steps); true unless the target composite
    // does not exist.
    virtual bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                               SSenderInfo* pSender);
    virtual void UpgradePtgTypeParam(CIHLFile& file, CKzoParam& param, CKzoParam* pComposite);
    virtual void UpgradeSwpModeParam(CIHLFile& file, CKzoParam& param);

    // --- Identity ---
    EKzoItemType GetType() const;
    CKzoItemInfo* GetItemInfo() const { return m_pItemInfo.get(); }
    // A composite saved as a new type takes the new descriptor (one reference).
    void SetItemInfo(CKzoItemInfo* pInfo);
    std::wstring GetName() const;
    void SetName(const std::wstring& strName);
    std::wstring GetDescription() const;
    // 1 procedure items, 2 hardware-side items, 3 the low types, 0 otherwise.
    int GetPaletteType() const;
    static int GetPaletteType(EKzoItemType eType);
    bool IsCompositeItem();
    bool IsCompositeChild() const { return m_pParentCompositeItem != nullptr; }
    CKzoItem* GetParentCompositeItem() const { return m_pParentCompositeItem; }
    bool IsSweepContextItem() const;
    bool HaveEmbeddedItems() const { return !m_lstEmbeddedItems.empty(); }
    void GetEmbeddedItems(std::list<CKzoItem*>& items) const;
    // Plain pointers to the embedded items, in list order; this item still owns them.
    std::list<CKzoItem*> EmbeddedItems() const;
    // The item factory's flag: while set, a hardware item asks for no reconfiguration when one of
    // its properties changes.
    void SetCreationFlag(bool bFlag) { m_bCreationFlag = bFlag; }
    bool GetCreationFlag() const { return m_bCreationFlag; }

    // --- Notifications: callable on any thread; a listener runs on the caller's thread, with no
    // lock of the item held ---
    // The single display callback (null removes it).
    void SetDisplayNotifyCallback(KzoNotifyCallback pfn, void* pContext);
    // One record per function and context.
    bool AddNotifyCallBack(KzoNotifyCallback pfn, void* pContext);
    // False when there is no such record. A record removed is never called again once this
    // returns (a pass on another thread is waited for).
    bool RemoveNotifyCallBack(KzoNotifyCallback pfn, void* pContext);
    // Every listener in order, then the display callback, whose result is returned; -1 without
    // one. Listeners may add and remove records, also from inside a call.
    int SendDisplayNotify(int nCode, int nValue, void* pData, SSenderInfo* pSender);
    // A parameter notification with value 0: data = the id, or the composite id with the
    // sender's index set to the id.
    void SendParamNotify(int nCode, int32_t nID, int32_t nCompositeID, SSenderInfo* pSender);

    // --- Parameter access ---
    // The item's lock: hold it while changing a parameter in place through GetPropertyReference.
    platform::CriticalSection& GetLock() const { return m_lock; }
    // A copy of the stored parameter (no reference resolution); false when missing.
    bool GetOriginalProperty(int32_t nID, CKzoParam& param, int32_t nCompositeID = -1) const;
    // The stored parameter itself (no lock), or null. A composite id the item does not have falls
    // back to the item's own parameters.
    CKzoParam* GetPropertyReference(int32_t nID, int32_t nCompositeID = -1);
    // Stores with {mark modified, not no-notify, no force}.
    bool SetProperty(int32_t nID, const CKzoParam& param, SSenderInfo* pSender, bool bMarkModified = false,
                     int32_t nCompositeID = -1, bool bNoNotify = false);
    bool SetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args, SSenderInfo* pSender);
    // The ids of the parameters, ascending.
    std::vector<int32_t> GetPropertyIDs() const;
    // Asks the listeners (1062) for the model's hardware items.
    void GetHWItemList(std::list<CKzoItem*>& items);
    bool IsParamValueOutofRange(const CKzoParam& param) const;

    // --- Typed reads: the value GetProperty answers (references resolved), converted as
    // KYVVARIANT::GetValue does; T = std::wstring gives the text of a string value. nullopt when
    // GetProperty answers false, so the caller names its own default with value_or. ---
    template <typename T>
    std::optional<T> GetPropertyValue(int32_t nID);
    // The sub-parameter nSubID of the composite parameter nCompositeID.
    template <typename T>
    std::optional<T> GetSubPropertyValue(int32_t nCompositeID, int32_t nSubID);

    // --- Typed setters: each changes the value of an existing parameter and stores it; false
    // and nothing stored when the parameter does not exist. The tag is kept: use the setter of
    // the parameter's type. The void* forms use {pointer, -1} as the sender. ---
    bool SetBoolPropertyValue(int32_t nID, bool bValue, SSenderInfo* pSender, bool bMarkModified = false,
                              int32_t nCompositeID = -1);
    bool SetBoolPropertyValue(int32_t nID, bool bValue, void* pSender, bool bMarkModified = false,
                              int32_t nCompositeID = -1);
    bool SetBoolPropertyValue(int32_t nID, bool bValue, std::nullptr_t, bool bMarkModified = false,
                              int32_t nCompositeID = -1);
    bool SetBytePropertyValue(int32_t nID, uint8_t nValue, SSenderInfo* pSender, bool bMarkModified = false,
                              int32_t nCompositeID = -1);
    bool SetBytePropertyValue(int32_t nID, uint8_t nValue, void* pSender, bool bMarkModified = false,
                              int32_t nCompositeID = -1);
    bool SetBytePropertyValue(int32_t nID, uint8_t nValue, std::nullptr_t, bool bMarkModified = false,
                              int32_t nCompositeID = -1);
    bool SetShortPropertyValue(int32_t nID, int16_t nValue, SSenderInfo* pSender, bool bMarkModified = false,
                               int32_t nCompositeID = -1);
    bool SetShortPropertyValue(int32_t nID, int16_t nValue, void* pSender, bool bMarkModified = false,
                               int32_t nCompositeID = -1);
    bool SetShortPropertyValue(int32_t nID, int16_t nValue, std::nullptr_t, bool bMarkModified = false,
                               int32_t nCompositeID = -1);
    bool SetIntPropertyValue(int32_t nID, int32_t nValue, SSenderInfo* pSender, bool bMarkModified = false,
                             int32_t nCompositeID = -1);
    bool SetIntPropertyValue(int32_t nID, int32_t nValue, void* pSender, bool bMarkModified = false,
                             int32_t nCompositeID = -1);
    bool SetIntPropertyValue(int32_t nID, int32_t nValue, std::nullptr_t, bool bMarkModified = false,
                             int32_t nCompositeID = -1);
    bool SetFloatPropertyValue(int32_t nID, float fValue, SSenderInfo* pSender, bool bMarkModified = false,
                               int32_t nCompositeID = -1);
    bool SetFloatPropertyValue(int32_t nID, float fValue, void* pSender, bool bMarkModified = false,
                               int32_t nCompositeID = -1);
    bool SetFloatPropertyValue(int32_t nID, float fValue, std::nullptr_t, bool bMarkModified = false,
                               int32_t nCompositeID = -1);
    bool SetDoublePropertyValue(int32_t nID, double dValue, SSenderInfo* pSender, bool bMarkModified = false,
                                int32_t nCompositeID = -1);
    bool SetDoublePropertyValue(int32_t nID, double dValue, void* pSender, bool bMarkModified = false,
                                int32_t nCompositeID = -1);
    bool SetDoublePropertyValue(int32_t nID, double dValue, std::nullptr_t, bool bMarkModified = false,
                                int32_t nCompositeID = -1);
    // Replaces the whole value by a string value.
    bool SetTextPropertyValue(int32_t nID, const std::wstring& strValue, SSenderInfo* pSender,
                              bool bMarkModified = false, int32_t nCompositeID = -1);
    bool SetTextPropertyValue(int32_t nID, const std::wstring& strValue, void* pSender, bool bMarkModified = false,
                              int32_t nCompositeID = -1);
    bool SetTextPropertyValue(int32_t nID, const std::wstring& strValue, std::nullptr_t,
                              bool bMarkModified = false, int32_t nCompositeID = -1);
    bool SetPropertyUnit(int32_t nID, const std::wstring& strUnit, SSenderInfo* pSender, bool bMarkModified = false,
                         int32_t nCompositeID = -1);
    bool SetPropertyUnit(int32_t nID, const std::wstring& strUnit, void* pSender, bool bMarkModified = false,
                         int32_t nCompositeID = -1);
    bool SetPropertyUnit(int32_t nID, const std::wstring& strUnit, std::nullptr_t, bool bMarkModified = false,
                         int32_t nCompositeID = -1);
    // The unit or value of the parameter's descriptor.
    bool SetPropertyDefaultUnit(int32_t nID, SSenderInfo* pSender, bool bMarkModified = false,
                                int32_t nCompositeID = -1);
    bool SetPropertyDefaultUnit(int32_t nID, void* pSender, bool bMarkModified = false, int32_t nCompositeID = -1);
    bool SetPropertyDefaultUnit(int32_t nID, std::nullptr_t, bool bMarkModified = false, int32_t nCompositeID = -1);
    bool SetPropertyDefaultValue(int32_t nID, SSenderInfo* pSender, bool bMarkModified = false,
                                 int32_t nCompositeID = -1, bool bNoNotify = false);

    // --- Limits ---
    // Clamps a copy of the parameter's value into its limits; true when the copy differs.
    bool ValidatePropertyValue(const CKzoParam& param, CKzoParam& out) const;
    bool ValidatePropertyOnIncludeRangeChange(const CKzoParam& param, CKzoParam& out) const;
    bool ValidatePropertyOnExcludeRangeChange(const CKzoParam& param, CKzoParam& out) const;

    // --- Options and controls ---
    // Only for an "Options" parameter: new option texts and 1040.
    void SetParamOptions(int32_t nID, const std::map<int32_t, std::wstring>& options, SSenderInfo* pSender,
                         int32_t nCompositeID = -1);
    // The given "Options" parameter's texts into the item's parameter of that id (1040, sender -5).
    void SetParamOptionStrings(int32_t nID, const CKzoParam& param);
    // Bit 0 of the control state cleared when enabled; stored without 1009, then 1033.
    void UpdateParamControlState(int32_t nID, bool bEnabled, SSenderInfo* pSender, int32_t nCompositeID = -1);
    // The control's display name; stored without 1009, then 1041.
    void UpdateParamControlName(int32_t nID, const std::wstring& strName, SSenderInfo* pSender,
                                int32_t nCompositeID = -1);
    // Bit 1 of the control state; 1033 with the given sender.
    void HighlightParamControlState(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID = -1);
    // No notification; false when the parameter does not exist.
    bool SetPropertyModifiedFlag(int32_t nID, bool bModified, SSenderInfo* pSender, int32_t nCompositeID = -1);

    // --- Controller values ---
    // The current value as the communication layer reads it from the controller; false when
    // there is no layer or no answer.
    bool GetCurrentPropertyValueFromHW(CKzoParam& param, std::wstring& strValue);
    // Every parameter, in ascending id.
    void UpdateParamValuesFromHW();

    // --- Pins (creation and lookups; connections are kept by the pins). The pin lists are built
    // on the user-interface thread before the data path starts and do not change while it runs. ---
    const PinList& GetInputPins() const { return m_vecInPins; }
    const PinList& GetOutputPins() const { return m_vecOutPins; }
    CKzoPin* GetInputPin(int32_t nID) const;
    CKzoPin* GetOutputPin(int32_t nID) const;
    // -1 without input pins.
    int32_t GetLastInPinID() const;
    CKzoPin* GetInputPinFromType(EKzoPinType eType) const;
    CKzoPin* GetOutputPinFromType(EKzoPinType eType) const;
    // Odd types among the inputs, even ones among the outputs.
    CKzoPin* GetPinFromType(EKzoPinType eType) const;
    // The first pin descriptor of that type among the descriptor's inputs or outputs.
    CKzoPinInfo* GetPinInfo(EKzoPinType eType, bool bInput) const;
    bool GetPinProperty(EKzoPinType eType, int32_t nID, CKzoParam& param) const;
    bool SetPinProperty(EKzoPinType eType, int32_t nID, const CKzoParam& param, SSenderInfo* pSender,
                        bool bUpdateHardware);

    // --- Connections through pins (walks over composite boundaries) ---
    CKzoPin* FindInputPin(int32_t nFileVersion, int32_t nID, EKzoPinType eType, const std::list<int>& subIDs);
    CKzoPin* FindOutputPin(int32_t nFileVersion, int32_t nID, EKzoPinType eType, const std::list<int>& subIDs);
    static bool IsAllSubPinIDsMatching(const std::list<int>& a, const std::list<int>& b);
    CKzoItem* GetConnectedItem();
    CKzoItem* GetFirstNonCompositeConnectedItem();
    EKzoConnectionType ResolveConnection(CKzoItem*& pItem, CKzoPin*& pPin);
    EKzoConnectionType ResolveFirstConnection(CKzoItem*& pItem, CKzoPin*& pPin);
    // The pin records the connection (or refuses: its code is returned and no hook runs); then
    // both ends are resolved through composites and their hooks told. A missing end (null) gives
    // -1 and changes nothing.
    int ConnectItem(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin);
    int RemoveConnection(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin);
    // The same, named by both ends: the from item's member form.
    static int ConnectItem(CKzoItem* pFromItem, CKzoPin* pFromPin, CKzoItem* pToItem, CKzoPin* pToPin);
    static int RemoveConnection(CKzoItem* pFromItem, CKzoPin* pFromPin, CKzoItem* pToItem, CKzoPin* pToPin);
    void WritePinDataToIhdl(CIHLFile& file, int32_t bCustom);

    // Builds one parameter from its descriptor (sub-parameters of a composite included); false
    // for a composite descriptor without sub-parameter descriptors.
    static bool BuildParamFromInfo(const CKzoParamInfo& info, CKzoParam& param);

    // --- Persistence helpers (non-virtual) ---
    void UpgradeSweepCtxtParams(CIHLFile& file, CKzoParam& param, CKzoParam* pComposite);
    static int GetPtgTypeFromMode(int32_t nVersion, int32_t nMode);

protected:
    // Appends a pin the item owns from now on (composites build their container pins this way).
    CKzoPin* AddInputPin(std::unique_ptr<CKzoPin> pPin);
    CKzoPin* AddOutputPin(std::unique_ptr<CKzoPin> pPin);
    // Deletes the embedded items now: a holder whose embedded items point back at it calls this
    // from its own destructor, while it is still whole.
    void DeleteEmbeddedItems();

    // The map a composite id addresses under the lock: the item's own, or the composite's
    // sub-parameters (null when there is no such composite).
    KzoParamMap* TargetMapLocked(int32_t nCompositeID);
    const KzoParamMap* TargetMapLocked(int32_t nCompositeID) const;

    std::unique_ptr<CKzoItemAuxObject> m_pAuxObject;   // deleted with the item
    CClassRefPtr<CKzoItemInfo> m_pItemInfo;
    PinList m_vecInPins;    // ids 0, 1, ...
    PinList m_vecOutPins;   // ids 1000, 1001, ...
    std::wstring m_strName;          // mirrors parameter 1
    std::wstring m_strDescription;   // mirrors parameter 2
    KzoParamMap m_mapParams;         // guarded by m_lock
    KYVVARIANT m_vtReserved;
    int32_t m_nReserved[4] = {0, 0, 0, 1};
    CKzoItem* m_pParentCompositeItem = nullptr;   // not owned
    bool m_bCreationFlag = false;
    mutable platform::CriticalSection m_lock;
    std::list<std::unique_ptr<CKzoItem>> m_lstEmbeddedItems;
    bool m_bRemoved = false;

private:
    struct SCallbackRecord;
    using CallbackPtr = std::shared_ptr<SCallbackRecord>;

    // Calls one record unless it was removed; counts the call so a removal can wait for it.
    int CallRecord(const CallbackPtr& pRecord, int nCode, int nValue, void* pData, SSenderInfo* pSender);
    // Marks the record removed and waits for its calls on other threads.
    void RetireRecord(const CallbackPtr& pRecord, std::unique_lock<std::mutex>& lock);
    void CopyFrom(const CKzoItem& other);

    mutable std::mutex m_mutexCallbacks;   // guards the callback records, never held during a call
    std::condition_variable m_cvCallbacks;  // a call of a record ended
    CallbackPtr m_pDisplayCallback;
    std::vector<CallbackPtr> m_vecCallbacks;   // in registration order
};

template <typename T>
std::optional<T> CKzoItem::GetSubPropertyValue(int32_t nCompositeID, int32_t nSubID)
{
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, double> ||
                      std::is_same_v<T, std::wstring>,
                  "a parameter reads as bool, int32_t, double or std::wstring");
    CKzoParam param;
    if (!GetProperty(nSubID, param, nCompositeID))
        return std::nullopt;
    if constexpr (std::is_same_v<T, std::wstring>)
        return param.m_vtValue.GetString();
    else
        return param.m_vtValue.GetValue<T>();
}

template <typename T>
std::optional<T> CKzoItem::GetPropertyValue(int32_t nID)
{
    return GetSubPropertyValue<T>(-1, nID);
}

// The base of acquisition-side items (the hardware items derive from it).
class CAcqItem : public CKzoItem {
public:
    CAcqItem() = default;
    CAcqItem(int32_t nID, CKzoItemInfo* pInfo) : CKzoItem(nID, pInfo) {}
    ~CAcqItem() override;
};
