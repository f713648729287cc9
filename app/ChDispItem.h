#pragma once
// The channel display item of one measure item: it owns the channel data items through which the
// measure item's signal reaches the displays, and makes, activates and drops them as the measure
// item's type and wiring change.
//
// Threads: the user-interface thread; ItemNotifyCB on the thread that changes the measure item
// (the user-interface thread while the model is edited).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ChDispDataItemKinds.h"

class CMeasureItem;
struct SSenderInfo;

// The passes of multi-pass imaging as the scan-area page reports them.
struct SMultiPassInfo {
    int nPasses = 0;
    std::array<double, 4> dValues{};   // per pass
    std::wstring strUnit;
};

class CChDispItem {
public:
    CChDispItem() = default;
    // Drops every data item and stops listening to the measure item.
    ~CChDispItem();
    CChDispItem(const CChDispItem&) = delete;
    CChDispItem& operator=(const CChDispItem&) = delete;

    // Listens to the item, makes the oscilloscope, spectrum-analyzer and monitor data items and
    // those of its measure type.
    void SetMeasureItem(CMeasureItem* pItem);
    CMeasureItem* GetMeasureItem() const { return m_pMeasureItem; }
    // The channel type produced: -1 none, 0 image, 2 spectrum, 5 image with spectra, 7 memory scope.
    int GetMeasureType() const { return m_nMeasureType; }
    // Rebuilds the data items for parameter 100's value (the measure item's MEASURE_TYPE).
    void SetMeasureType(int nValue);
    // The image and image-line groups of the measure type; false (nothing built) on any failure.
    bool CreateImageTypeDataItems();
    // The pass data items within the count set active (or not) and named "<channel> (<value>)";
    // those beyond it inactive.
    void SetDataItemChannelActive(int bActive, const SMultiPassInfo& info);
    // Disconnects, detaches the receiver and drops the owner's reference.
    static void DeleteDataItem(CChDispDataItem* pItem);

    // Every data item (image ones first), for the manager.
    std::vector<CChDispDataItem*> GetDataItems() const;
    // The first data item of the channel type, or null.
    CChDispDataItem* GetFirstDataItem(int nChannelType) const;
    const std::vector<CTRefPtr<CImageChDispDataItem>>& GetImageDataItems() const { return m_imageItems; }
    const std::vector<CTRefPtr<CImageLineChDispDataItem>>& GetImageLineDataItems() const { return m_imageLineItems; }
    CSpecChDispDataItem* GetSpecDataItem() const { return Raw(m_pSpec); }
    COscChDispDataItem* GetOscDataItem() const { return Raw(m_pOsc); }
    CSpecAnalyzerChDispDataItem* GetSpecAnalyzerDataItem() const { return Raw(m_pSpecAnalyzer); }
    CMonitorChDispDataItem* GetMonitorDataItem() const { return Raw(m_pMonitor); }
    CMemscopeChDispDataItem* GetMemscopeDataItem() const { return Raw(m_pMemscope); }
    CMemscopeFFTChDispDataItem* GetMemscopeFFTDataItem() const { return Raw(m_pMemscopeFFT); }
    CChDispDataItemGroup* GetImageGroup() const { return Raw(m_pImageGroup); }
    CChDispDataItemGroup* GetImageLineGroup() const { return Raw(m_pImageLineGroup); }
    // True while some data item has a display.
    bool IsConnected() const;

    // Renames the groups and the monitor after the measure item's channel name.
    void OnChannelNameChanged();
    void UpdateChannelFullScale(double dFullScale);
    void UpdateChannelUnit(const std::wstring& strUnit);

    static int ItemNotifyCB(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender);
    int OnItemNotify(int nCode, int nValue, void* pData);

private:
    template <class T>
    static T* Raw(const CTRefPtr<T>& p)
    {
        return p.Get();
    }
    template <class T>
    CTRefPtr<T> MakeDataItem();
    template <class T>
    bool BuildImageGroup(CTRefPtr<CChDispDataItemGroup>& pGroup, std::vector<CTRefPtr<T>>& items);
    void ReleaseImageItems();
    void ReleaseTypeSpecific();
    bool IsChannelWired() const;
    void SetAlwaysActive(int bActive);
    std::wstring ChannelName() const;

    CMeasureItem* m_pMeasureItem = nullptr;   // not owned; listened to while set
    int m_nMeasureType = -1;
    CTRefPtr<CChDispDataItemGroup> m_pImageGroup;
    CTRefPtr<CChDispDataItemGroup> m_pImageLineGroup;
    std::vector<CTRefPtr<CImageChDispDataItem>> m_imageItems;
    std::vector<CTRefPtr<CImageLineChDispDataItem>> m_imageLineItems;
    CTRefPtr<CSpecChDispDataItem> m_pSpec;
    CTRefPtr<CMonitorChDispDataItem> m_pMonitor;
    CTRefPtr<COscChDispDataItem> m_pOsc;
    CTRefPtr<CSpecAnalyzerChDispDataItem> m_pSpecAnalyzer;
    CTRefPtr<CMemscopeChDispDataItem> m_pMemscope;
    CTRefPtr<CMemscopeFFTChDispDataItem> m_pMemscopeFFT;
};
