#pragma once
// The measure item (kItemMeasure): one measured channel. For the length of a run it owns an
// image and a spectroscopy page converter fed from its channel, wires them to the save items of
// the scan-area window (input 423) and of the spectroscopy settings (input 425), and hands pages
// and data blocks to the live views that the channel displays attach.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "kzo/items/MeasureConnection.h"
#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/ItemKinds.h"

class CConvertToPage;
class CDigitalExcitation;
class CMeasureRecieveItem;
class CMeasureSaveWZ4;
class CRampSpecSettingsItem;
class CScanAreaWindowItem;

// Parameter 100: what the channel is measured for.
enum MEASURE_TYPE : int32_t {
    MEASURE_TYPE_NONE = 0,
    MEASURE_TYPE_IMAGE = 1,
    MEASURE_TYPE_SPECTROSCOPY = 2,
    MEASURE_TYPE_IMAGE_SPECTROSCOPY = 3,
    MEASURE_TYPE_MEMORY_SCOPE = 4,   // set only by a connection to the PLL memory scope
};

// The kinds of pages a measure item makes, as bits.
enum EMeasurePageType : uint32_t {
    MEASURE_PAGE_IMAGE = 4,         // the multi-image page converter
    MEASURE_PAGE_RAMP_SPEC = 16,    // spectra of a ramp or sweep settings item
    MEASURE_PAGE_TIME_SPEC = 64,    // spectra of a time spectroscopy settings item
    MEASURE_PAGE_ANY_SPEC = 0x70,
};

// Display notifications of the measure item.
inline constexpr int KZO_NOTIFY_MEASURE_TYPE_CHANGED = 1058;   // to the window, so its page follows

class CMeasureItem : public CVirtualHWItem {
public:
    static constexpr int32_t MEASURE_TYPE_PARAM_ID = 100;
    static constexpr int32_t CHANNEL_PREFIX_PARAM_ID = 101;
    static constexpr EKzoPinType CHANNEL_INPUT_PIN = kPinMeasureChannelIn;
    static constexpr EKzoPinType STATUS_INPUT_PIN = kPinMeasureStatusIn;
    static constexpr EKzoPinType SAW_INPUT_PIN = kPinMeasureScanAreaWindowIn;
    static constexpr EKzoPinType SPEC_SETTINGS_INPUT_PIN = kPinMeasureSpectroscopySettingsIn;

    using ReceiverList = std::list<kzo::measure::CKzoConnection>;

    CMeasureItem();
    CMeasureItem(int32_t nID, CKzoItemInfo* pInfo);
    // A copy has the receiver lists but no converters: they belong to the original's run and
    // are made again at the copy's RuntimeInit.
    CMeasureItem(const CMeasureItem& other);
    CMeasureItem& operator=(const CMeasureItem& other);
    ~CMeasureItem() override;

    // --- Queries ---
    // The value of parameter 100; none without it.
    MEASURE_TYPE GetMeasureType();
    bool IsPageRequired();
    // The output pin that feeds input 419, or null.
    CKzoPin* GetConnectedChannel();
    // The scan-area window wired to input 423, or null.
    CScanAreaWindowItem* GetConnectedSAW();
    // The ramp or sweep settings item wired to input 425, or null.
    CRampSpecSettingsItem* GetConnectedSpecSettingsItem();
    // Types 1 and 3: the window's scan save item; 2: the settings item's; otherwise null.
    CMeasureSaveWZ4* GetSaveMeasureItem(MEASURE_TYPE eType);
    CMeasureSaveWZ4* GetSaveMeasureItem();
    // With parameter 101 set: the first three characters of the item's name, ": " and the label
    // of the pin feeding input 419 (unchanged without one); otherwise the item's name.
    void GetChannelName(std::wstring& strName);
    // The bytes this item will need in the controller for a procedure of that type, counting
    // only the given window and settings item when they are the connected ones.
    uint64_t GetMemoryRequired(const std::wstring& strProcedureType, CKzoItem* pScanAreaWindow,
                               CKzoItem* pSettings) override;
    // Types 1 to 3 without a scan-area window, 2 and 3 without a settings item (any, the time
    // spectroscopy one too).
    void GetHWValidationFindings(std::vector<EKzoValidationError>& findings) override;
    // The first status item of the model, or null.
    CDigitalExcitation* GetStatusItem();

    // --- Live views (changed by the application only between runs) ---
    // Unless the item measures the memory scope, enables or disables the window's control of
    // parameter 100.
    void EnableAcqTypeProperty(bool bEnable);
    // Page views go to the page receivers, every other view to the data receivers.
    void AddMeasureReceiveItem(CMeasureRecieveItem* pItem, CKzoPin* pPin, int nSelector1, int nSelector2);
    void RemoveMeasureReceiveItem(CMeasureRecieveItem* pItem, CKzoPin* pPin);
    const ReceiverList& GetPageReceivers() const { return m_lstPageReceivers; }
    const ReceiverList& GetDataReceivers() const { return m_lstDataReceivers; }
    // An embedded page converter hands every event it propagates here first (source pin, code,
    // data): the page views that asked for that output see it.
    virtual void TransferData(CKzoPin* pSourcePin, int nValue, void* pData);
    // The number of samples per memory-scope record, for the memory-scope views.
    void PropagateMemscopeSampleCount(int32_t nCount) override;

    // The converters of the current run, or null.
    CConvertToPage* GetImagePageConvertor() const { return m_pImageConvertor.get(); }
    CConvertToPage* GetSpecPageConvertor() const { return m_pSpecConvertor.get(); }
    uint32_t GetActivePageTypes() const { return m_nActivePageTypes.load(std::memory_order_acquire); }
    uint32_t GetCreatedPageTypes() const { return m_nCreatedPageTypes; }

    // --- Item operations ---
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnProcedureStart() override;
    void OnProcedureStop() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

protected:
    // The page types the measure type asks for, given what is wired.
    void UpdateMeasurePageType(uint32_t& nTypes);
    void UpdateMeasureImagePageTypes(uint32_t& nTypes);
    void UpdateMeasureSpecPageTypes(uint32_t& nTypes);
    void CreatePageConvertors(uint32_t nTypes);
    void SetSaveWz4Connections(uint32_t nTypes);
    void TearDownSaveWz4Connections(uint32_t nTypes);
    // The converter's input of that type takes the source pin's signal, then the converter
    // executes on it.
    void CopyDataToPageConvertor(CConvertToPage* pConvertor, EKzoPinType eType, CKzoPin* pSourcePin, int nValue,
                                 void* pData);

private:
    struct SConvertorDeleter {
        void operator()(CConvertToPage* pConvertor) const;
    };
    using ConvertorPtr = std::unique_ptr<CConvertToPage, SConvertorDeleter>;

    CKzoItem* GetItemOnInput(EKzoPinType eType) const;
    ConvertorPtr CreatePageConvertor(EKzoItemType eType);
    // Unwires and deletes both converters.
    void ReleasePageConvertors();
    // The status signal lent to input 421, then on to the converter's status input.
    void LendStatusSignal(CConvertToPage* pConvertor, EKzoPinType eStatusInput, int nValue);
    // The label, gain and unit of input 419 follow the pin that feeds it.
    void FollowChannelPin(CKzoPin* pOwnPin, CKzoPin* pSourcePin, const std::wstring* pOnly);
    bool IsPageEventFor(const kzo::measure::CKzoConnection& receiver, EKzoPinType eSourceType) const;

    ReceiverList m_lstPageReceivers;
    ReceiverList m_lstDataReceivers;
    // Set at procedure start on the execution thread while the data dispatcher may already
    // deliver: stored last, once the status item is taken and the converters and what they feed
    // have started, so that the data it lets through finds them ready.
    std::atomic<uint32_t> m_nActivePageTypes{0};
    uint32_t m_nCreatedPageTypes = 0;   // valid from run-time start
    ConvertorPtr m_pImageConvertor;
    ConvertorPtr m_pSpecConvertor;
    std::atomic<CDigitalExcitation*> m_pStatusItem{nullptr};   // not owned; taken at procedure start
};
