#pragma once
// The spectrum analyser (kItemSpectrumAnalyzer): collects blocks of N samples of one channel,
// removes their mean and linear trend, windows and transforms them, and sends the averaged
// amplitude spectral density (or the autocorrelation) as float signals, each preceded by the header
// of the page the FFT page converter builds from it.

#include <cstdint>
#include <string>
#include <vector>

#include "kzo/items/ProcessAnalyze.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/items/Signal.h"

struct tagSPage;

class CSpectrumAnalyzerItem : public CProcessAnalyze {
public:
    static constexpr int32_t kRunParam = 100;
    static constexpr int32_t kSizeExponentParam = 101;          // N = 1024 x 2^e
    static constexpr int32_t kAveragesParam = 103;
    static constexpr int32_t kRunningAverageDepthParam = 104;
    static constexpr int32_t kDisplacementCorrectionParam = 105;
    static constexpr int32_t kAutoCorrelationParam = 106;
    static constexpr int32_t kAveragingModeParam = 107;   // 0 stop after the averages, 1 running, else endless
    static constexpr int kAveragesCompleteCode = 1030;
    // N stays at or below 16 Mi samples.
    static constexpr int32_t kMaxSizeExponent = 14;

    CSpectrumAnalyzerItem();
    CSpectrumAnalyzerItem(int32_t nID, CKzoItemInfo* pInfo);
    CSpectrumAnalyzerItem(const CSpectrumAnalyzerItem& other) = default;
    CSpectrumAnalyzerItem& operator=(const CSpectrumAnalyzerItem& other) = default;
    ~CSpectrumAnalyzerItem() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void OnMeasureStart() override;

    void InitializeAcquisition();
    // Starts a new analysis while the hardware runs.
    void InitFFTAcquisition();
    void ApplyFFTSettings();
    void UpdatFFTSignal(const tagSSignal& signal);
    void PreparePowerSpecBuffer(const tagSSignal& signal);
    void AnalyseSpectrum();
    // In-place radix-2 complex transform of n complex values (2n floats, real and imaginary
    // interleaved; n a power of two); unnormalised in both directions.
    static int CalculateFFT(float* pData, uint32_t n, int nSign);
    void NormalizeSpectrum();
    void SpectrumAnalyse(const tagSSignal& signal);
    void SetupFFTPage(const tagSSignal& signal, tagSPage& header);
    void PropogateFFTPage(tagSPage& header);
    void PropagateSignal(const tagSSignal& signal, const float* pValues, uint32_t nCount);
    // The channel label of the FFT page converter on the header output; unchanged without one.
    void GetChannelLabel(std::wstring& strLabel);
    void DeleteBuffers();
    // The samples of a signal of type 1, 5 or 4 as floats; the outputs stay as they are for other
    // types.
    static void GetRawData(const tagSSignal& signal, std::vector<float>& values, uint32_t& nCount);

    const tagFFTSettings& GetPendingSettings() const { return m_sPending; }
    const tagFFTSettings& GetCurrentSettings() const { return m_sCurrent; }

private:
    static int32_t ClampSizeExponent(int32_t nExponent);
    void ResetBlockBuffers();

    tagFFTSettings m_sPending;
    tagFFTSettings m_sCurrent;
    bool m_bSettingsChanged = true;
    std::vector<int32_t> m_vecSamples;      // N
    std::vector<int32_t> m_vecImaginary;    // N, always 0
    std::vector<float> m_vecComplex;        // 2N, real and imaginary interleaved
    std::vector<float> m_vecSpectrum;       // M: the latest spectrum or the accumulated sum
    std::vector<float> m_vecOutput;         // M: what is sent
};
