/*
 * Gathers incoming samples into blocks of N, turns each full block into an averaged amplitude
 * spectrum or autocorrelation and sends it on. Execute feeds UpdatFFTSignal, which calls
 * PreparePowerSpecBuffer before filling a block and SpectrumAnalyse once it is full. Parameter
 * changes land in m_sPending and reach m_sCurrent, which the calculation reads, through
 * ApplyFFTSettings between blocks or at a new start. Signals are dropped while the current run
 * flag is not 1; InitFFTAcquisition requests a run when the hardware is running.
 */
#include "kzo/items/SpectrumAnalyzerItem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "kzo/items/ConvertToPage.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/YodInterface.h"
#include "qmvfileformat/SPage.h"

namespace {

constexpr int32_t kFftBaseSamples = 1024;
constexpr int32_t kFftLineTypeSpectrum = 5;
constexpr int32_t kFftLineTypeAutoCorrelation = 11;
constexpr int32_t kFftPageSource = 6;

// The triangular window 1 - |2k / (N - 1) - 1|.
double FftWindow(uint32_t k, uint32_t n)
{
    // Both ends are 0 and the middle is the peak: n = 5 gives 0, 0.5, 1, 0.5, 0. A single sample
    // would divide by zero and gets weight 1 instead.
    return n > 1 ? 1.0 - std::fabs(2.0 * k / (n - 1) - 1.0) : 1.0;
}

}  // namespace

CSpectrumAnalyzerItem::CSpectrumAnalyzerItem()
{
    // Defaults go to the pending record; the calculation sees them after ApplyFFTSettings.
    // Exponent 8 means 1024 << 8 = 262144 samples, about 13 s per block at 20000 samples per
    // second. The other constructor repeats this list, so change both together.
    m_sPending.m_fSampleRate = 20000.0f;
    m_sPending.m_nPointsPerComplex = 1;
    m_sPending.m_nAveragingMode = 1;
    m_sPending.m_nRunningAverageDepth = 2;
    m_sPending.m_nSizeExponent = 8;
}

CSpectrumAnalyzerItem::CSpectrumAnalyzerItem(int32_t nID, CKzoItemInfo* pInfo) : CProcessAnalyze(nID, pInfo)
{
    m_sPending.m_fSampleRate = 20000.0f;
    m_sPending.m_nPointsPerComplex = 1;
    m_sPending.m_nAveragingMode = 1;
    m_sPending.m_nRunningAverageDepth = 2;
    m_sPending.m_nSizeExponent = 8;
}

CSpectrumAnalyzerItem::~CSpectrumAnalyzerItem() = default;

int32_t CSpectrumAnalyzerItem::ClampSizeExponent(int32_t nExponent)
{
    // The remainder keeps its sign, so -3 stays -3 and is raised to 0; 20 is lowered to 14, and 33
    // wraps to 1. The largest block, 1024 << 14 = 16777216, still fits in 32 bits.
    return std::clamp(nExponent % 32, 0, kMaxSizeExponent);
}

void CSpectrumAnalyzerItem::Execute(CKzoPin*, int, void* pData)
{
    if (m_sCurrent.m_nRun != 1)
        return;
    // A measurement item hands the source signal over as data and leaves the pin alone; the
    // data path fills the pin instead.
    if (pData != nullptr) {
        UpdatFFTSignal(*static_cast<const tagSSignal*>(pData));
        return;
    }
    CKzoPin* pIn = GetInputPinFromType(kPinSpectrumAnalyzerSignalIn);
    const SSignalPtr pSignal = pIn != nullptr ? pIn->GetData() : nullptr;
    if (pSignal != nullptr)
        UpdatFFTSignal(*pSignal);
}

void CSpectrumAnalyzerItem::RuntimeInit()
{
    CProcessAnalyze::RuntimeInit();
    InitializeAcquisition();
}

void CSpectrumAnalyzerItem::RuntimeFinalize()
{
    CProcessAnalyze::RuntimeFinalize();
}

void CSpectrumAnalyzerItem::OnMeasureStart()
{
    InitializeAcquisition();
}

void CSpectrumAnalyzerItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pOut = GetOutputPinFromType(kPinSpectrumAnalyzerSpectrumOut);
    if (pOwnPin != nullptr && pOwnPin->GetType() == kPinSpectrumAnalyzerSignalIn && pOut != nullptr &&
        pPin != nullptr) {
        pOut->SetLabel(pPin->GetLabel(), false, false, nullptr);
        pOut->SetUnit(pPin->GetUnit(), false, false, nullptr);
    }
    CProcessAnalyze::OnInputConect(pOwnPin, pItem, pPin);
}

void CSpectrumAnalyzerItem::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pOut = GetOutputPinFromType(kPinSpectrumAnalyzerSpectrumOut);
    if (pOwnPin != nullptr && pOwnPin->GetType() == kPinSpectrumAnalyzerSignalIn && pOut != nullptr) {
        const CKzoPinInfo* pInfo = pOut->GetPinInfo();
        pOut->SetLabel(pInfo != nullptr ? pInfo->m_strName : std::wstring(), false, false, nullptr);
        pOut->SetUnit(L"V", false, false, nullptr);
    }
    CProcessAnalyze::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CSpectrumAnalyzerItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*,
                                                CKzoPin* pPin, CKzoPin* pFromPin)
{
    // A change can be reported from either side of the connection: the item's own pin may come as
    // pPin or as pFromPin, and the other one is then the source to copy from.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : nullptr;
    CKzoPin* pSource = pFromPin;
    if (pOwn == nullptr && pFromPin != nullptr && pFromPin->GetOwner() == this) {
        pOwn = pFromPin;
        pSource = pPin;
    }
    CKzoPin* pOut = GetOutputPinFromType(kPinSpectrumAnalyzerSpectrumOut);
    if (pOwn == nullptr || pOwn->GetType() != kPinSpectrumAnalyzerSignalIn || pOut == nullptr || pSource == nullptr)
        return;
    if (strName == L"Label")
        pOut->SetLabel(pSource->GetLabel(), false, false, nullptr);
    else if (strName == L"Unit")
        pOut->SetUnit(pSource->GetUnit(), false, false, nullptr);
}

bool CSpectrumAnalyzerItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                          SSenderInfo* pSender)
{
    // The base class goes first because it can refuse the value and, having the parameter by
    // reference, can change it. A composite ID other than -1 leaves the analysis settings alone.
    const bool bResult = CProcessAnalyze::OnSetProperty(nID, nCompositeID, param, args, pSender);
    if (!bResult || nCompositeID != -1)
        return bResult;
    const int32_t nValue = param.m_vtValue.GetValue<int32_t>();
    switch (nID) {
    case kRunParam:
        m_sPending.m_nRun = nValue;
        // An item inside a holder starts here, since InitializeAcquisition leaves it out. A stop
        // only stores 0 in the pending record, so the block in progress is still completed.
        if (GetHolderItem() != nullptr && nValue != 0)
            InitFFTAcquisition();
        break;
    case kSizeExponentParam: {
        const int32_t nExponent = ClampSizeExponent(nValue);
        // Compared with the remainder, not the value itself: 20 is logged as cut to 14, while 33
        // becomes 1 without a message.
        if (nExponent != nValue % 32)
            KzoInterface::ShowLog(L"Spectrum analyser: size exponent %d is out of range, %d is used", nValue,
                                  nExponent);
        m_sPending.m_nSizeExponent = nExponent;
        break;
    }
    case kAveragesParam:
        m_sPending.m_nAverages = nValue;
        break;
    case kRunningAverageDepthParam:
        m_sPending.m_nRunningAverageDepth = nValue;
        break;
    case kDisplacementCorrectionParam:
        m_sPending.m_nDisplacementCorrection = nValue;
        break;
    case kAutoCorrelationParam:
        m_sPending.m_bAutoCorrelation = param.m_vtValue.GetValue<bool>() || nValue != 0;
        break;
    case kAveragingModeParam:
        m_sPending.m_nAveragingMode = nValue;
        break;
    default:
        break;
    }
    return bResult;
}

void CSpectrumAnalyzerItem::InitializeAcquisition()
{
    if (GetHolderItem() == nullptr)
        InitFFTAcquisition();
}

void CSpectrumAnalyzerItem::InitFFTAcquisition()
{
    // Without running hardware the settings stay as they are, and the start has to be requested
    // again later.
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    if (pYod == nullptr || !pYod->IsHWRunning())
        return;
    m_sPending.m_nRun = 1;
    m_sPending.m_nSpectrumCount = 0;
    // No real block length is 0, the smallest being 1024, so a current record that has taken this
    // over goes through the allocating branch of PreparePowerSpecBuffer.
    m_sPending.m_nSamples = 0;
    ApplyFFTSettings();
}

void CSpectrumAnalyzerItem::ApplyFFTSettings()
{
    // Sums and running averages cannot be mixed, so a change of mode restarts the count. The test
    // needs both records as they are before the hand-over.
    if (m_sPending.m_nAveragingMode != m_sCurrent.m_nAveragingMode)
        m_sPending.m_nSpectrumCount = 0;
    m_sCurrent.SetSettings(m_sPending);
}

void CSpectrumAnalyzerItem::UpdatFFTSignal(const tagSSignal& signal)
{
    // No time base, no spectrum.
    if (!(signal.m_fSampleRate > 0.0f))
        return;
    const tagSSignalData& data = signal.m_Data;
    const uint32_t nBytesPerSample = SignalBytesPerSample(data.m_eType);
    const uint8_t* pBytes = data.GetBuffer();
    if (pBytes == nullptr || nBytesPerSample == 0 || data.m_eType == SIGNAL_DATA_WCHAR)
        return;
    PreparePowerSpecBuffer(signal);
    // The smaller of the declared count and what the buffer holds, so too large a count does not
    // read past the end.
    uint32_t nRemaining = std::min(data.m_nCount, data.GetDataSizeInBytes() / nBytesPerSample);
    uint32_t nNext = 0;
    // With N = 1024 a signal of 2500 samples fills two blocks and leaves 452 samples for the next
    // signal to continue. Size and fill level are read again in each pass, because
    // PreparePowerSpecBuffer may take over a new size after a full block. It may also end the run,
    // and the rest of the signal is then dropped.
    while (nRemaining > 0 && m_sCurrent.m_nRun == 1) {
        const auto nSamples = static_cast<uint32_t>(m_sCurrent.m_nSamples);
        auto nFilled = static_cast<uint32_t>(m_sCurrent.m_nFilled);
        const uint32_t n = std::min(nRemaining, nSamples - nFilled);
        if (nBytesPerSample == sizeof(int32_t)) {
            // Types 4 and 5 go in as 32-bit words.
            std::memcpy(m_vecSamples.data() + nFilled, pBytes + size_t{nNext} * sizeof(int32_t),
                        size_t{n} * sizeof(int32_t));
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* p = pBytes + size_t{nNext + i} * nBytesPerSample;
                int16_t nShort = 0;
                if (data.m_eType == SIGNAL_DATA_INT16)
                    std::memcpy(&nShort, p, sizeof nShort);
                m_vecSamples[nFilled + i] = data.m_eType == SIGNAL_DATA_INT16 ? nShort : *p;
            }
        }
        nFilled += n;
        nNext += n;
        nRemaining -= n;
        m_sCurrent.m_nFilled = static_cast<int32_t>(nFilled);
        if (nFilled >= nSamples) {
            SpectrumAnalyse(signal);
            m_sCurrent.m_nFilled = 0;
        }
        // Samples are left over only when a block was just completed, so the next one needs its
        // header and cleared buffers first. If the signal ends exactly with the block, this waits
        // for the next signal.
        if (nRemaining > 0)
            PreparePowerSpecBuffer(signal);
    }
}

void CSpectrumAnalyzerItem::ResetBlockBuffers()
{
    // Clears input and transform storage only. m_vecSpectrum and m_vecOutput carry the sum and the
    // average from block to block and must survive.
    std::fill(m_vecSamples.begin(), m_vecSamples.end(), 0);
    std::fill(m_vecImaginary.begin(), m_vecImaginary.end(), 0);
    std::fill(m_vecComplex.begin(), m_vecComplex.end(), 0.0f);
}

void CSpectrumAnalyzerItem::PreparePowerSpecBuffer(const tagSSignal& signal)
{
    // SpectrumAnalyse sets the flag after a full block, so changed settings are taken over between
    // blocks and not while one is filling.
    if (m_bSettingsChanged) {
        ApplyFFTSettings();
        m_bSettingsChanged = false;
    }
    // A run stopped by the settings just taken over sends no further header.
    if (m_sCurrent.m_nRun != 1)
        return;
    const int32_t nNewSamples = kFftBaseSamples << ClampSizeExponent(m_sCurrent.m_nSizeExponent);
    tagSPage header;
    if (nNewSamples == m_sCurrent.m_nSamples) {
        // A block in progress already has its header, and clearing the buffers would lose its
        // samples.
        if (m_sCurrent.m_nFilled > 0)
            return;
        ResetBlockBuffers();
        SetupFFTPage(signal, header);
        PropogateFFTPage(header);
    } else {
        m_sCurrent.m_nPointsPerComplex = 1;
        m_sCurrent.m_fInvPointsPerComplex = 1.0f;
        m_sCurrent.m_nFilled = 0;
        m_sCurrent.m_nSamples = nNewSamples;
        m_sCurrent.m_fSampleRate = signal.m_fSampleRate;
        m_sCurrent.m_fSampleInterval = 1.0f / signal.m_fSampleRate;
        m_sCurrent.m_nDisplacementCorrectionOn =
            m_sCurrent.m_nDisplacementCorrection != 0 && !m_sCurrent.m_bAutoCorrelation ? 1 : 0;
        // Bins 0 to N / 2 inclusive, 513 values for N = 1024. SetupFFTPage takes the page width
        // from here, so this has to come before the header.
        m_sCurrent.m_nOutputValues = nNewSamples / 2 + 1;
        // Averaging starts afresh with the new size.
        m_sCurrent.m_nSpectrumCount = 0;
        DeleteBuffers();
        const auto nN = static_cast<size_t>(nNewSamples);
        const auto nM = static_cast<size_t>(m_sCurrent.m_nOutputValues);
        m_vecSamples.assign(nN, 0);
        m_vecImaginary.assign(nN, 0);
        m_vecComplex.assign(2 * nN, 0.0f);
        m_vecSpectrum.assign(nM, 0.0f);
        m_vecOutput.assign(nM, 0.0f);
        SetupFFTPage(signal, header);
        PropogateFFTPage(header);
        // Hands the derived values back, because the next ApplyFFTSettings passes the pending
        // record to the current one.
        m_sPending.SetSettings(m_sCurrent);
    }
    const auto n = static_cast<uint32_t>(m_sCurrent.m_nSamples);
    // Sum of the squared weights, about N / 3 for long blocks. NormalizeSpectrum divides by it to
    // make up for the power the window takes away.
    double dPower = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
        const double w = FftWindow(k, n);
        dPower += w * w;
    }
    m_sCurrent.m_fWindowPower = static_cast<float>(dPower);
    m_sCurrent.m_fSampleInterval = 1.0f / signal.m_fSampleRate;
    m_sCurrent.m_fBinWidth = m_sCurrent.m_bAutoCorrelation ? m_sCurrent.m_fSampleInterval
                                                           : m_sCurrent.m_fSampleRate / static_cast<float>(n);
}

void CSpectrumAnalyzerItem::AnalyseSpectrum()
{
    const auto n = static_cast<uint32_t>(m_sCurrent.m_nSamples);
    if (n == 0 || m_vecSamples.size() < n || m_vecComplex.size() < 2 * size_t{n})
        return;
    const uint32_t h = n / 2;
    double dSumRe = 0.0, dSumIm = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
        dSumRe += m_vecSamples[k];
        dSumIm += m_vecImaginary[k];
    }
    const double dMeanRe = dSumRe / n;
    const double dMeanIm = dSumIm / n;
    // The abscissa is centred on the block (mean 0): centred on sample N / 2 instead, the fit
    // would leave half the slope behind as a constant.
    const double dCentre = (static_cast<double>(n) - 1.0) / 2.0;
    // Least-squares slope. For samples 0, 1, 2, 3 the mean is 1.5 and x runs -1.5, -0.5, 0.5, 1.5;
    // both sums are 5, so the slope is 1 and the residuals are 0.
    double dSlopeRe = 0.0, dSlopeIm = 0.0, dSumX2 = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
        const double x = static_cast<double>(k) - dCentre;
        dSlopeRe += (m_vecSamples[k] - dMeanRe) * x;
        dSlopeIm += (m_vecImaginary[k] - dMeanIm) * x;
        dSumX2 += x * x;
    }
    dSlopeRe = dSumX2 > 0.0 ? dSlopeRe / dSumX2 : 0.0;
    dSlopeIm = dSumX2 > 0.0 ? dSlopeIm / dSumX2 : 0.0;

    const bool bAuto = m_sCurrent.m_bAutoCorrelation;
    float* pData = m_vecComplex.data();
    for (uint32_t k = 0; k < n; ++k) {
        const double x = static_cast<double>(k) - dCentre;
        const double re = m_vecSamples[k] - dMeanRe - x * dSlopeRe;
        const double im = m_vecImaginary[k] - dMeanIm - x * dSlopeIm;
        // The autocorrelation uses the residuals without the window, which is why its scaling in
        // NormalizeSpectrum leaves out the window power.
        if (bAuto) {
            pData[2 * k] = static_cast<float>(re);
            pData[2 * k + 1] = 0.0f;
        } else {
            const double w = FftWindow(k, n);
            pData[2 * k] = static_cast<float>(re * w);
            pData[2 * k + 1] = static_cast<float>(im * w);
        }
    }
    CalculateFFT(pData, n, 1);

    const bool bRunning = m_sCurrent.m_nAveragingMode == 1;
    auto& P = m_vecSpectrum;
    auto Power = [pData](uint32_t k) { return pData[2 * k] * pData[2 * k] + pData[2 * k + 1] * pData[2 * k + 1]; };
    if (!bAuto) {
        // A running average keeps just the latest spectrum in P and is formed later in
        // NormalizeSpectrum; the other modes add up raw power here.
        for (uint32_t k = 0; k <= h; ++k)
            P[k] = bRunning ? Power(k) : P[k] + Power(k);
        // Folds the upper half onto the lower, which carries the same power for real input: for N
        // = 1024 bin 1 gets bin 1023 added and bin 511 gets bin 513. Bins 0 and N / 2 have no
        // partner and count once.
        for (uint32_t k = 1; k < h; ++k)
            P[k] += Power(n - k);
    } else {
        // Transforming the power spectrum back gives the circular autocorrelation. Power reads
        // both parts of a pair, so the imaginary part may be cleared only after the real part is
        // written.
        for (uint32_t k = 0; k < n; ++k) {
            pData[2 * k] = Power(k);
            pData[2 * k + 1] = 0.0f;
        }
        CalculateFFT(pData, n, -1);
        for (uint32_t k = 0; k <= h; ++k)
            P[k] = bRunning ? pData[2 * k] : P[k] + pData[2 * k];
    }
    // Normalising works in place, so it gets a copy and the sum in P stays raw for the next block.
    if (!bRunning)
        std::copy(P.begin(), P.begin() + h + 1, m_vecOutput.begin());
}

int CSpectrumAnalyzerItem::CalculateFFT(float* pData, uint32_t n, int nSign)
{
    if (pData == nullptr || n < 2)
        return 0;
    const uint64_t nFloats = uint64_t{n} * 2;
    // Bit-reversal reordering (1-based indices as in the classic formulation).
    uint64_t j = 1;
    for (uint64_t i = 1; i < nFloats; i += 2) {
        // Swapping only when j is ahead exchanges each pair once. For n = 8 the second pass has i
        // = 3 and j = 9, which swaps the complex values 1 and 4.
        if (j > i) {
            std::swap(pData[j - 1], pData[i - 1]);
            std::swap(pData[j], pData[i]);
        }
        // Counts j up with its bits in reverse order, the carry running from the highest bit down.
        uint64_t m = n;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    // Danielson-Lanczos butterflies.
    uint64_t nMax = 2;
    // Each pass joins neighbouring transforms of nMax / 2 points into ones of nMax points,
    // beginning with single points; nSign sets the direction of rotation.
    while (nFloats > nMax) {
        const uint64_t nStep = nMax << 1;
        const double dTheta = 2.0 * std::numbers::pi / (static_cast<double>(nMax) * nSign);
        double dTemp = std::sin(0.5 * dTheta);
        // This is cos(dTheta) - 1, written through the half-angle sine so that small angles do not
        // lose digits in the subtraction.
        const double wpr = -2.0 * dTemp * dTemp;
        const double wpi = std::sin(dTheta);
        double wr = 1.0, wi = 0.0;
        for (uint64_t m = 1; m < nMax; m += 2) {
            for (uint64_t i = m; i <= nFloats; i += nStep) {
                const uint64_t k = i + nMax;
                const auto tr = static_cast<float>(wr * pData[k - 1] - wi * pData[k]);
                const auto ti = static_cast<float>(wr * pData[k] + wi * pData[k - 1]);
                pData[k - 1] = pData[i - 1] - tr;
                pData[k] = pData[i] - ti;
                pData[i - 1] += tr;
                pData[i] += ti;
            }
            // The update of wi needs the old wr, which the next line overwrites.
            dTemp = wr;
            wr = dTemp * wpr - wi * wpi + wr;
            wi = wi * wpr + dTemp * wpi + wi;
        }
        nMax = nStep;
    }
    return 0;
}

void CSpectrumAnalyzerItem::NormalizeSpectrum()
{
    const auto n = static_cast<uint32_t>(m_sCurrent.m_nSamples);
    const uint32_t h = n / 2;
    if (n == 0 || m_vecSpectrum.size() <= h || m_vecOutput.size() <= h)
        return;
    const bool bRunning = m_sCurrent.m_nAveragingMode == 1;
    std::vector<float>& A = bRunning ? m_vecSpectrum : m_vecOutput;
    const double c = m_sCurrent.m_nSpectrumCount;
    const double dN = n;
    if (!m_sCurrent.m_bAutoCorrelation) {
        const double df = m_sCurrent.m_fBinWidth;
        double dNorm = dN * m_sCurrent.m_fWindowPower * std::sqrt(df);
        // The array holds the sum of c spectra, so this gives their mean power. SpectrumAnalyse
        // raises the count first, which keeps c from being 0 here.
        if (!bRunning)
            dNorm *= c;
        const bool bCorrect = m_sCurrent.m_nDisplacementCorrectionOn != 0;
        // Dividing power by (2 pi f)^4 divides amplitude by (2 pi f)^2, the step from acceleration
        // to displacement. With f = k * df the constant part goes into dNorm and the rest into the
        // loop: bin 2 is divided by 16, its amplitude by 4. Bin 0 would divide by zero and is set
        // to 0.
        if (bCorrect)
            dNorm *= std::pow(2.0 * std::numbers::pi * df, 4);
        for (uint32_t k = 0; k <= h; ++k) {
            double a = A[k] / dNorm;
            if (bCorrect)
                a = k == 0 ? 0.0 : a * std::pow(1.0 / k, 4);
            A[k] = static_cast<float>(std::sqrt(a));
        }
    } else {
        // The two unscaled transforms leave N times the sum of products, so N * N yields the mean
        // product and lag 0 becomes the RMS of the block.
        double dNorm = dN * dN;
        if (!bRunning)
            dNorm *= c;
        for (uint32_t k = 0; k <= h; ++k) {
            const double a = A[k];
            // The root keeps the sign, since a correlation can be negative: a scaled value of -4
            // gives -2.
            A[k] = static_cast<float>(a >= 0.0 ? std::sqrt(a / dNorm) : -std::sqrt(-a / dNorm));
        }
    }
    if (bRunning) {
        // A depth below 1 averages over one spectrum.
        const double nDepth = std::max(1, m_sCurrent.m_nRunningAverageDepth);
        // The count limits the depth at first, so the first spectrum gets full weight and older
        // output is dropped. With depth 2, values 4, 2 and 1 give outputs 4, 3 and 2. Amplitudes
        // are averaged here, after the root, whereas the other modes average power.
        const double nAverage = std::max(1.0, std::min(c, nDepth));
        for (uint32_t k = 0; k <= h; ++k)
            m_vecOutput[k] =
                static_cast<float>(m_vecSpectrum[k] / nAverage + m_vecOutput[k] * (nAverage - 1.0) / nAverage);
    }
}

void CSpectrumAnalyzerItem::SpectrumAnalyse(const tagSSignal& signal)
{
    AnalyseSpectrum();
    // Has to precede NormalizeSpectrum, which divides by the count or limits the running depth
    // with it.
    m_sCurrent.m_nSpectrumCount += 1;
    m_sPending.m_nSpectrumCount = m_sCurrent.m_nSpectrumCount;
    NormalizeSpectrum();
    PropagateSignal(signal, m_vecOutput.data(), static_cast<uint32_t>(m_sCurrent.m_nOutputValues));
    // With 4 averages the fourth result goes out first and the completion code follows it. Only
    // the pending run flag is cleared; the current one follows in PreparePowerSpecBuffer. The
    // count is at least 1, so 0 averages do not match and the run goes on.
    if (m_sCurrent.m_nSpectrumCount == m_sCurrent.m_nAverages && m_sCurrent.m_nAveragingMode == 0) {
        m_sPending.m_nRun = 0;
        PropagateData(GetOutputPinFromType(kPinSpectrumAnalyzerSpectrumOut), kAveragesCompleteCode, nullptr);
    }
    m_bSettingsChanged = true;
}

void CSpectrumAnalyzerItem::SetupFFTPage(const tagSSignal& signal, tagSPage& header)
{
    const bool bAuto = m_sCurrent.m_bAutoCorrelation;
    const int32_t nM = m_sCurrent.m_nOutputValues;
    // One line of M float values: N = 1024 gives a width of 513 and 513 * 4 = 2052 bytes of page
    // data.
    header.rcPage = tagRECT_SIZE{0, 0, nM, 1};
    header.nLineType = bAuto ? kFftLineTypeAutoCorrelation : kFftLineTypeSpectrum;
    header.fXScale = bAuto ? 1.0f / m_sCurrent.m_fSampleRate
                           : m_sCurrent.m_fSampleRate / static_cast<float>(m_sCurrent.m_nSamples);
    header.strXUnits = bAuto ? L"s" : L"Hz";
    header.strXLabel = bAuto ? L"Time" : L"Frequency";
    header.fXOffset = 0.0f;
    header.fBias = 0.0f;
    header.fCurrent = 0.0f;
    header.fYScale = 1.0f;
    header.nPageDataSize = nM * 4;
    header.nPageNum = 0;
    header.bNewPage = 1;
    std::wstring strLabel = signal.m_Data.m_strLabel;
    GetChannelLabel(strLabel);
    header.strLabel = strLabel;
    header.strZUnits = signal.m_Data.m_strUnit;
    header.fZScale = signal.m_Data.m_fGain;
    header.fPeriod = 1.0f / signal.m_fSampleRate;
    header.nSource = kFftPageSource;
    header.nSubSource = 0;
    CILUtility::KyvGetCurDate(header.strDate);
    CILUtility::KyvGetCurTime(header.strTime);
}

void CSpectrumAnalyzerItem::PropogateFFTPage(tagSPage& header)
{
    PropagateData(GetOutputPinFromType(kPinSpectrumAnalyzerPageHeaderOut), 0, &header);
}

void CSpectrumAnalyzerItem::PropagateSignal(const tagSSignal& signal, const float* pValues, uint32_t nCount)
{
    auto pResult = std::make_shared<tagSSignal>(signal.m_ullTimeStamp, nCount, SIGNAL_DATA_FLOAT, pValues,
                                                signal.m_Data.m_fGain, signal.m_Data.m_strUnit,
                                                signal.m_Data.m_strLabel);
    CKzoPin* pOut = GetOutputPinFromType(kPinSpectrumAnalyzerSpectrumOut);
    if (pOut == nullptr)
        return;
    // The pin is filled before connected items are told, so that they can find the new result
    // there.
    pOut->FillData(pResult);
    PropagateData(pOut, 0, pResult.get());
}

void CSpectrumAnalyzerItem::GetChannelLabel(std::wstring& strLabel)
{
    CKzoPin* pOut = GetOutputPinFromType(kPinSpectrumAnalyzerPageHeaderOut);
    if (pOut == nullptr)
        return;
    for (const CKzoPin::SConnectionInfo& info : pOut->GetConnections()) {
        // The first converter among the connections decides the label.
        if (auto* pConverter = dynamic_cast<CConvertToPage*>(info.pItem)) {
            strLabel = pConverter->GetChannelLabel();
            return;
        }
    }
}

void CSpectrumAnalyzerItem::DeleteBuffers()
{
    m_vecSamples.clear();
    m_vecImaginary.clear();
    m_vecComplex.clear();
    m_vecSpectrum.clear();
    m_vecOutput.clear();
}

void CSpectrumAnalyzerItem::GetRawData(const tagSSignal& signal, std::vector<float>& values, uint32_t& nCount)
{
    const tagSSignalData& data = signal.m_Data;
    const uint8_t* pBytes = data.GetBuffer();
    const uint32_t nBytesPerSample = SignalBytesPerSample(data.m_eType);
    if (data.m_eType != SIGNAL_DATA_UINT8 && data.m_eType != SIGNAL_DATA_INT32 && data.m_eType != SIGNAL_DATA_FLOAT)
        return;
    // A missing buffer gives an empty result with count 0, unlike an unsupported type, which
    // leaves both outputs untouched.
    const uint32_t n = pBytes != nullptr ? std::min(data.m_nCount, data.GetDataSizeInBytes() / nBytesPerSample) : 0;
    values.assign(n, 0.0f);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = pBytes + size_t{i} * nBytesPerSample;
        if (data.m_eType == SIGNAL_DATA_UINT8) {
            values[i] = *p;
        } else if (data.m_eType == SIGNAL_DATA_INT32) {
            int32_t v = 0;
            // Copied bytewise, as the buffer need not be aligned for the type. Integers beyond
            // 2^24 in magnitude can lose their lowest bits as floats.
            std::memcpy(&v, p, sizeof v);
            values[i] = static_cast<float>(v);
        } else {
            std::memcpy(&values[i], p, sizeof(float));
        }
    }
    nCount = n;
}
