#pragma once
// The kinds of channel data items, one per kind of live view a measured signal can feed: each
// fixes its channel type, the pin through which its receiver takes the signal and the receiver's
// item type. Their display objects come from the creator the display kind registers for the
// channel type.
//
// Threads: as CChDispDataItem.

#include <memory>
#include <string>

#include "app/GraphChDispDataItem.h"
#include "kzo/model/ItemKinds.h"

class CKyvPage;
struct tagSSignal;

// What a kind is made of.
struct SChDispDataItemKind {
    int nChannelType;
    int nPinType;
    EKzoItemType eReceiverType;
    const wchar_t* pszName;
};

class CImageChDispDataItem : public CChDispDataItem {
    ZAM_CLASS_TYPE(CImageChDispDataItem);

public:
    static constexpr SChDispDataItemKind kKind{0, kPinMeasureImageImageIn, kItemMeasureImage, L""};
    // Direction names of the groups (sub types 0, 1) and pass names (page types 2-5).
    static const wchar_t* const ms_arpctszSubType[2];
    static const wchar_t* const ms_arpctszMPISubType[4];

    CImageChDispDataItem();
    // "Multi1" .. "Multi4" for the page types 2-5 of the passes; null for any other.
    static const wchar_t* TextFromPageType(int nPageType);
    // "Forward", "Reverse", "MPI 1" .. "MPI 4" for sub types 0-5; "Default" otherwise.
    std::wstring TextFromChannelSubType(int nSubType) const override;
    // Selector 1: 1 for the first pass, else 0; selector 2: the direction.
    int UpdateConnectSubType() override;
    // Consumer thread. The image frames of the displays take the receiver's current page: a new
    // page (1001) each, line progress (1003) and the end of data (1012) the page only where none
    // was handed yet, then the grown line count. The channel changes (1004, 1005, 1011) name the
    // displays after the receiver pin's label. The listeners then hear the page or the label;
    // other codes go on as for every data item.
    int OnItemNotify(int nCode, int a, void* b, void* c) override;
    // The page the receiver holds now, with a reference added for the caller; null without one.
    CKyvPage* AddRefCurrentPage() const;

private:
    static CKyvPage* PageOf(const std::shared_ptr<tagSSignal>& pSignal);
    int HandOnPage(int nCode, int a, void* c);
    int HandOnLabel(int nCode, int a, void* c);
};

class CImageLineChDispDataItem : public CImageChDispDataItem {
    ZAM_CLASS_TYPE(CImageLineChDispDataItem);

public:
    static constexpr SChDispDataItemKind kKind{1, kPinMeasureImageLineImageLineIn, kItemMeasureImageLine, L""};
    CImageLineChDispDataItem();
    // The image-line charts take the notifications themselves.
    int OnItemNotify(int nCode, int a, void* b, void* c) override;
};

class CSpecChDispDataItem : public CChDispDataItem {
    ZAM_CLASS_TYPE(CSpecChDispDataItem);

public:
    static constexpr SChDispDataItemKind kKind{2, kPinMeasureSpecSpectrumIn, kItemMeasureSpec, L"Spectrum"};
    CSpecChDispDataItem();
    // A spectroscopy display shows the measure item's spectroscopy settings: none without them.
    CTRefPtr<CChDispUI> CreateDisplayUI() override;
};

class COscChDispDataItem : public CGraphChDispDataItem {
    ZAM_CLASS_TYPE(COscChDispDataItem);

public:
    static constexpr SChDispDataItemKind kKind{3, kPinMeasureOscScopeOscilloscopeIn, kItemMeasureOscScope, L"Oscilloscope"};
    COscChDispDataItem();
};

class CSpecAnalyzerChDispDataItem : public CGraphChDispDataItem {
    ZAM_CLASS_TYPE(CSpecAnalyzerChDispDataItem);

public:
    static constexpr SChDispDataItemKind kKind{4, kPinMeasureFFTSpectrumAnalyzerIn, kItemMeasureFFT, L"Spec Analyzer"};
    CSpecAnalyzerChDispDataItem();
};

class CMonitorChDispDataItem : public CChDispDataItem {
    ZAM_CLASS_TYPE(CMonitorChDispDataItem);

public:
    static constexpr SChDispDataItemKind kKind{6, kPinMeasureMonitorMonitorIn, kItemMeasureMonitor, L"Monitor"};
    CMonitorChDispDataItem();
};

class CMemscopeChDispDataItem : public CGraphChDispDataItem {
    ZAM_CLASS_TYPE(CMemscopeChDispDataItem);

public:
    static constexpr SChDispDataItemKind kKind{7, kPinMeasureMemScopeMemoryScopeIn, kItemMeasureMemScope, L"MemScope"};
    CMemscopeChDispDataItem();
};

class CMemscopeFFTChDispDataItem : public CGraphChDispDataItem {
    ZAM_CLASS_TYPE(CMemscopeFFTChDispDataItem);

public:
    static constexpr SChDispDataItemKind kKind{8, kPinMeasureMemScopeFFTMemoryScopeFFTIn, kItemMeasureMemScopeFFT, L"MemScope FFT"};
    CMemscopeFFTChDispDataItem();
};
