#pragma once
// The base of the graph views of a measure item (oscilloscope, FFT, memory scope): each owns a
// small chain of a processing item and a page converter that turns the channel into pages for
// its window, and can save those pages through a shared WZ4 save item.

#include <array>
#include <cstdint>
#include <memory>

#include "kzo/items/MeasureRecieveItem.h"
#include "kzo/model/ItemKinds.h"

class CConvertToPage;
class CMeasureSaveWZ4;
class CVirtualHWItem;

// Display notification: the procedure of a graph view starts.
inline constexpr int KZO_NOTIFY_GRAPH_PROCEDURE_START = 1025;

// What one graph kind builds: its processing item and the parameter that runs it, its page
// converter, the wires from the processing item to that converter, the converter output that
// feeds the view and the save item, and the view's throttle of line events.
struct SMeasureGraphKind {
    struct SWire {
        EKzoPinType eFrom = 0;   // processing item output
        EKzoPinType eTo = 0;     // page converter input
    };
    EKzoItemType eProcessType = 0;   // 0: the kind has no processing item
    int32_t nRunParam = 0;
    EKzoItemType ePageType = 0;
    std::array<SWire, 2> wires{};   // unused entries are 0
    EKzoPinType ePageOutput = 0;
    EKzoPinType eOwnInput = 0;
    // A line event passes when more whole milliseconds than this have gone since the last one
    // (the memory scope's views: 2 ms or more).
    uint64_t ullThrottleMs = 0;
};

// The graph kinds.
inline constexpr SMeasureGraphKind kMeasureOscScopeKind{
    kItemOscilloscope, 103, kItemConvertToOscPage,
    {{{kPinOscilloscopeChannel1Out, kPinConvertToOscPageDataIn},
      {kPinOscilloscopeControlOut, kPinConvertToOscPageControlIn}}},
    kPinConvertToOscPagePageOut, kPinMeasureOscScopeOscilloscopeIn, 200};
inline constexpr SMeasureGraphKind kMeasureFFTKind{
    kItemSpectrumAnalyzer, 100, kItemConvertToFFTPage,
    {{{kPinSpectrumAnalyzerSpectrumOut, kPinConvertToFFTPageSpectrumIn},
      {kPinSpectrumAnalyzerPageHeaderOut, kPinConvertToFFTPageHeaderIn}}},
    kPinConvertToFFTPagePageOut, kPinMeasureFFTSpectrumAnalyzerIn, 200};
inline constexpr SMeasureGraphKind kMeasureMemScopeKind{
    0, 0, kItemConvertToOscPage, {}, kPinConvertToOscPagePageOut, kPinMeasureMemScopeMemoryScopeIn, 1};
inline constexpr SMeasureGraphKind kMeasureMemScopeFFTKind{
    kItemSpectrumAnalyzer, 100, kItemConvertToFFTPage,
    {{{kPinSpectrumAnalyzerSpectrumOut, kPinConvertToFFTPageSpectrumIn},
      {kPinSpectrumAnalyzerPageHeaderOut, kPinConvertToFFTPageHeaderIn}}},
    kPinConvertToFFTPagePageOut, kPinMeasureMemScopeFFTMemoryScopeFFTIn, 1};

class CMeasureGraphItem : public CMeasureRecieveItem {
public:
    static constexpr EKzoItemType kSaveItemType = kItemMeasureSaveWZ4;

    // Out of line, as every constructor here: one that fails destroys the members, and the page
    // item's type is complete only in the source.
    CMeasureGraphItem();
    CMeasureGraphItem(int32_t nID, CKzoItemInfo* pInfo);
    // The kind's processing item is made here, through the item factory, with its run parameter 0.
    CMeasureGraphItem(int32_t nID, CKzoItemInfo* pInfo, const SMeasureGraphKind& kind);
    // A copy makes its own processing item and has no page item until SetupPageCreationItems;
    // it shares the save item, and counts as one more of its users.
    CMeasureGraphItem(const CMeasureGraphItem& other);
    CMeasureGraphItem& operator=(const CMeasureGraphItem& other);
    // Unwires the page item from the save item before the page item goes.
    ~CMeasureGraphItem() override;

    // The processing item the settings dialogs edit; null for the kinds without one.
    virtual CKzoItem* GetSettingsItem();
    virtual bool StartMeasure();
    virtual bool StopMeasure();
    virtual bool StopMeasureAtEnd(bool bAtEnd);
    virtual bool IsRunning();
    // Makes the page item (holder: this item) and wires the chain of the kind.
    virtual void SetupPageCreationItems();
    // Wires the page output to a free input of the save item; nothing when either is missing.
    virtual void SetupWz4SaveConnection();
    virtual void TearDownWz4SaveConnection();

    // Null unwires the present save item and gives back its count; another one is counted.
    void SetSaveWZ4Item(CMeasureSaveWZ4* pSaveItem);
    CMeasureSaveWZ4* GetSaveWZ4Item() const { return m_pSaveItem; }
    CConvertToPage* GetPageItem() const { return m_pPageItem.get(); }

    bool CheckTimeElapsed(CKzoPin* pPin, uint64_t& ullLastTime) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnProcedureStart() override;
    void OnProcedureStop() override;

    // The kind's processing item; null when the kind has none or the factory could not make it.
    CVirtualHWItem* GetProcessItem() const { return m_pProcessItem.get(); }

protected:
    // Sets an integer parameter of the processing item as this item's own bookkeeping.
    void SetProcessParam(int32_t nID, int32_t nValue);
    int32_t GetProcessParam(int32_t nID);
    void UpdateSaveConnectedPins();
    // The start and stop of the kinds whose processing item runs while they measure: its run
    // parameter, the save item's inputs re-read, its own measure start or stop.
    void StartProcessItem();
    void StopProcessItem();
    bool IsProcessItemRunning();
    // Hands the source pin's signal itself to the analyser's input 295, which keeps its own data.
    void AnalyseSourceSignal(CKzoPin* pSourcePin, int nCode);

private:
    void CreateProcessItem();
    void ReleaseSaveItem();
    // Unwires the page item from the chain and the save item, then deletes it.
    void DropPageItem();

    const SMeasureGraphKind* m_pKind = nullptr;   // null: the base builds nothing
    // Owned here rather than by each kind, so the destructor can unwire it from the page item.
    std::unique_ptr<CVirtualHWItem> m_pProcessItem;
    std::unique_ptr<CConvertToPage> m_pPageItem;
    CMeasureSaveWZ4* m_pSaveItem = nullptr;   // not owned; counted while held
};
