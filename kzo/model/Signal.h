#pragma once
// A signal: one block of acquired or derived values travelling through the model, from the data
// dispatcher into pins, along connections and into consumers. Made once by its producer, then
// shared read-only through std::shared_ptr; never copied.

#include <cstdint>
#include <memory>
#include <string>

// The kind of samples a signal holds.
enum ESignalDataType : int32_t {
    SIGNAL_DATA_NONE = 0,
    SIGNAL_DATA_UINT8 = 1,    // physical value: gain x sample
    SIGNAL_DATA_INT16 = 2,    // no producer makes these; physical value: gain x signed sample
    SIGNAL_DATA_WCHAR = 3,    // UTF-16 units (char16_t) of a text; physical value 0
    SIGNAL_DATA_FLOAT = 4,    // physical value: gain x sample
    SIGNAL_DATA_INT32 = 5,    // the controller's acquisition data; gain x sample
    SIGNAL_DATA_CUSTOM = 6,   // one custom-data object instead of samples
};

// Bytes per sample of types 1 to 5; 0 for any other type.
uint32_t SignalBytesPerSample(ESignalDataType eType);

// The kinds of custom data (SignalCustomData.h has their classes).
enum ESignalCustomDataKind : int32_t {
    SIGNAL_CUSTOM_KYV_PAGE = 1,           // CSignalKyvPage
    SIGNAL_CUSTOM_KYV_GRAPH_PAGE = 2,     // CSignalKyvGraphPage
    SIGNAL_CUSTOM_TRACK = 3,              // CSignalTrack
    SIGNAL_CUSTOM_SCAN_AREA_SETTINGS = 4, // CSignalScanAreaSettings
    SIGNAL_CUSTOM_DRIFT_OFFSET = 5,       // CSignalDriftOffset
    SIGNAL_CUSTOM_SPEC_SETTINGS = 6,      // CSignalSpecSettings
    SIGNAL_CUSTOM_SCAN_SETTINGS = 7,      // CSignalScanSettings
};

// Base of what a signal of type 6 carries instead of samples (a page, a settings record). The
// kind owns the payload; a copy would share it, so custom data is never copied.
class CSignalCustomData {
public:
    explicit CSignalCustomData(int32_t nKind = 0, void* pData = nullptr) : m_nKind(nKind), m_pData(pData) {}
    virtual ~CSignalCustomData() = default;
    CSignalCustomData(const CSignalCustomData&) = delete;
    CSignalCustomData& operator=(const CSignalCustomData&) = delete;

    int32_t m_nKind;
    void* m_pData;   // the payload, owned by the kind that set it
};

// The values of a signal and their physical meaning.
struct tagSSignalData {
    // Copies count samples from the caller's buffer for types 1 to 5 (the caller keeps its
    // buffer); no buffer for count 0 or any other type, type 6 included whatever pData is. A null
    // buffer gives zero samples. A buffer past 4 GiB throws std::bad_alloc.
    tagSSignalData(uint32_t nCount, ESignalDataType eType, const void* pData, float fGain, std::wstring strUnit,
                   std::wstring strLabel);
    // Leaves type 0, count 0 and no data behind.
    ~tagSSignalData();
    tagSSignalData(const tagSSignalData&) = delete;
    tagSSignalData& operator=(const tagSSignalData&) = delete;

    // Takes over a buffer of count samples of the signal's type (no copy); every sample buffer
    // comes from new uint8_t[], which the record frees.
    void SetData(uint32_t nCount, std::unique_ptr<uint8_t[]> pData);
    // The record owns the object from now on.
    void SetCustomData(std::unique_ptr<CSignalCustomData> pCustom);

    const uint8_t* GetBuffer() const { return m_pBuffer.get(); }
    CSignalCustomData* GetCustomData() const { return m_pCustom.get(); }
    uint32_t GetDataSizeInBytes() const;

    ESignalDataType m_eType;
    uint32_t m_nCount;
    float m_fGain;          // physical value of one raw count
    std::wstring m_strUnit;
    std::wstring m_strLabel;

private:
    std::unique_ptr<uint8_t[]> m_pBuffer;          // types 1 to 5
    std::unique_ptr<CSignalCustomData> m_pCustom;  // type 6
};

struct tagSSignal {
    tagSSignal(uint64_t ullTimeStamp, uint32_t nCount, ESignalDataType eType, const void* pData, float fGain,
               std::wstring strUnit, std::wstring strLabel);
    ~tagSSignal();
    tagSSignal(const tagSSignal&) = delete;
    tagSSignal& operator=(const tagSSignal&) = delete;

    // Seconds between two samples.
    float GetInterval() const;
    // gain x sample for types 1, 2, 4 and 5, 0 otherwise; the caller keeps the index below count.
    float GetPhysValue(uint32_t nIndex) const;
    // For types 1 to 5 the size and address of the samples; otherwise both stay as they are.
    void GetByteData(uint32_t& nSize, const uint8_t*& pData) const;
    uint32_t GetDataSizeInBytes() const;
    void SetData(uint32_t nCount, std::unique_ptr<uint8_t[]> pData) { m_Data.SetData(nCount, std::move(pData)); }

    uint64_t m_ullTimeStamp;     // controller ticks of the first sample
    tagSSignalData m_Data;
    float m_fSampleRate = 20000.0f;   // samples per second
};

using SSignalPtr = std::shared_ptr<tagSSignal>;

// A stretch of a signal that is to become one page: samples first to end - 1.
struct SignalToPage {
    SignalToPage() = default;
    SignalToPage(SSignalPtr pSig, uint64_t ullFirst, uint64_t ullEnd)
        : pSignal(std::move(pSig)), ullFirstOffset(ullFirst), ullEndOffset(ullEnd)
    {
    }

    SSignalPtr pSignal;
    uint64_t ullFirstOffset = 0;
    uint64_t ullEndOffset = 0;
};
