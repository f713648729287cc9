/*
 * Turns controller records for the peak search, the peak measurement and the lock guard into
 * signals on output pins. Each Execute chooses by command: sweeps go through the shared
 * SetSweepData, which separates the interleaved points into three arrays, while single values and
 * texts go to the PllRecord helpers. Commands an item does not know are ignored, and a record that
 * fails the check leaves the pins as they were. SetPinsUnit matters for the sweeps, because each
 * signal takes the unit its pin has when the signal is built.
 */
#include "kzo/blocks/PllPeakItems.h"

#include <memory>
#include <vector>

#include "kzo/blocks/PllRecord.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/LumoAcqData.h"
#include "kzo/model/Signal.h"
#include "kzo/model/KzoPin.h"

namespace {

// A sweep point: frequency, amplitude and phase.
constexpr size_t kPeakPointBytes = 12;

// A missing pin is skipped, so the other two quantities still get through. An empty sweep gives a
// signal of 0 values with a null data pointer.
void PeakFillFloats(CKzoPin* pPin, uint64_t ullTimeStamp, const std::vector<float>& values)
{
    if (pPin == nullptr)
        return;
    auto pSignal = std::make_shared<tagSSignal>(ullTimeStamp, static_cast<uint32_t>(values.size()), SIGNAL_DATA_FLOAT,
                                                values.empty() ? nullptr : values.data(), pPin->GetSignalGain(),
                                                pPin->GetUnit(), pPin->GetLabel());
    // Displays take a sweep as one curve, not as a point on a time axis.
    pSignal->m_ullTimeStamp = 1;
    pPin->FillData(std::move(pSignal));
}

} // namespace

// --- CPLLPeakBase ---

CPLLPeakBase::~CPLLPeakBase() = default;

void CPLLPeakBase::SetSweepData(const tagSLumoAcqDataEx* pRecord, EKzoPinType eFrequency, EKzoPinType eAmplitude,
                                EKzoPinType ePhase)
{
    const auto bytes = PllRecordData(pRecord, L"PLL sweep");
    if (!bytes)
        return;
    // Only whole points count: 30 bytes hold 7 floats, which make 2 points, and the last 6 bytes
    // are ignored. This rounding down also keeps the reads below inside the span, as they do no
    // bounds check of their own.
    const size_t nPoints = bytes->size() / 4 / 3;
    std::vector<float> frequencies(nPoints);
    std::vector<float> amplitudes(nPoints);
    std::vector<float> phases(nPoints);
    for (size_t i = 0; i < nPoints; ++i) {
        // Point 1 starts at byte 12, with its frequency at 12, its amplitude at 16 and its phase
        // at 20.
        const size_t nOffset = i * kPeakPointBytes;
        frequencies[i] = PllReadFloat(*bytes, nOffset);
        amplitudes[i] = PllReadFloat(*bytes, nOffset + 4);
        phases[i] = PllReadFloat(*bytes, nOffset + 8);
    }
    CKzoPin* pFrequency = GetOutputPinFromType(eFrequency);
    CKzoPin* pAmplitude = GetOutputPinFromType(eAmplitude);
    CKzoPin* pPhase = GetOutputPinFromType(ePhase);
    // Reading pRecord is allowed here because PllRecordData returns a span only for a record that
    // is not null. The time stamp passed on is replaced by 1 in PeakFillFloats.
    PeakFillFloats(pFrequency, pRecord->m_ullTimeStamp, frequencies);
    PeakFillFloats(pAmplitude, pRecord->m_ullTimeStamp, amplitudes);
    PeakFillFloats(pPhase, pRecord->m_ullTimeStamp, phases);
    // Propagation starts only after all three pins hold the new sweep, so a receiver does not
    // combine it with values of the previous one. Amplitude goes last, when frequency and phase
    // have already been passed on.
    for (CKzoPin* pPin : {pFrequency, pPhase, pAmplitude})
        if (pPin != nullptr)
            PropagateData(pPin, 0, nullptr);
}

// --- CPLLPeakSearch ---

CPLLPeakSearch::~CPLLPeakSearch() = default;

void CPLLPeakSearch::Execute(CKzoPin*, int nValue, void* pData)
{
    // The pointer is not read here; a null record is logged and dropped by PllRecordData, which
    // every handler below calls first.
    const auto* pRecord = static_cast<const tagSLumoAcqDataEx*>(pData);
    switch (nValue) {
    case kCtrlPeakSearchResponse:
        SetPeakSearchData(pRecord);
        break;
    // The count command feeds the peak index pin.
    case kCtrlPeakSearchPeakCount:
        PllRecordToLong(*this, pRecord, kPinPLLPeakSearchPeakIndexOut, L"PLL peak search");
        break;
    // The peaks arrive as text and go to the status pin, not as numbers.
    case kCtrlPeakSearchPeaks:
        PllRecordToString(*this, pRecord, kPinPLLPeakSearchStatusOut, L"PLL peak search");
        break;
    case kCtrlPeakSearchProgress:
        PllRecordToLong(*this, pRecord, kPinPLLPeakSearchProgressOut, L"PLL peak search");
        break;
    default:
        break;
    }
}

void CPLLPeakSearch::SetPinsUnit()
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    const struct {
        EKzoPinType eType;
        const wchar_t* pszUnit;
    } units[] = {{kPinPLLPeakSearchFrequencyOut, L"Hz"},
                 {kPinPLLPeakSearchPhaseOut, L"deg"},
                 {kPinPLLPeakSearchAmplitudeOut, L"V"}};
    // Only the sweep outputs get a unit here; a pin that does not exist is passed over.
    for (const auto& unit : units)
        if (CKzoPin* pPin = GetOutputPinFromType(unit.eType))
            pPin->SetUnit(unit.pszUnit, true, true, &self);
}

void CPLLPeakSearch::SetPeakSearchData(const tagSLumoAcqDataEx* pRecord)
{
    // The three pin types share one enum type, so the compiler would not notice swapped arguments.
    // They must stay in the order frequency, amplitude, phase.
    SetSweepData(pRecord, kPinPLLPeakSearchFrequencyOut, kPinPLLPeakSearchAmplitudeOut, kPinPLLPeakSearchPhaseOut);
}

// --- CPLLPeakMeasurement ---

CPLLPeakMeasurement::~CPLLPeakMeasurement() = default;

// Works like the peak search but with its own commands, and without a peak count.
void CPLLPeakMeasurement::Execute(CKzoPin*, int nValue, void* pData)
{
    const auto* pRecord = static_cast<const tagSLumoAcqDataEx*>(pData);
    switch (nValue) {
    case kCtrlPeakMeasureResponse:
        SetPeakMeasurementData(pRecord);
        break;
    case kCtrlPeakMeasurePeak:
        PllRecordToString(*this, pRecord, kPinPLLPeakMeasurementStatusOut, L"PLL peak measurement");
        break;
    case kCtrlPeakMeasureProgress:
        PllRecordToLong(*this, pRecord, kPinPLLPeakMeasurementProgressOut, L"PLL peak measurement");
        break;
    default:
        break;
    }
}

void CPLLPeakMeasurement::SetPinsUnit()
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    const struct {
        EKzoPinType eType;
        const wchar_t* pszUnit;
    } units[] = {{kPinPLLPeakMeasurementFrequencyOut, L"Hz"},
                 {kPinPLLPeakMeasurementPhaseOut, L"deg"},
                 {kPinPLLPeakMeasurementAmplitudeOut, L"V"}};
    for (const auto& unit : units)
        if (CKzoPin* pPin = GetOutputPinFromType(unit.eType))
            pPin->SetUnit(unit.pszUnit, true, true, &self);
}

void CPLLPeakMeasurement::SetPeakMeasurementData(const tagSLumoAcqDataEx* pRecord)
{
    SetSweepData(pRecord, kPinPLLPeakMeasurementFrequencyOut, kPinPLLPeakMeasurementAmplitudeOut,
                 kPinPLLPeakMeasurementPhaseOut);
}

// --- CPLLLockGuard ---

CPLLLockGuard::~CPLLLockGuard() = default;

void CPLLLockGuard::Execute(CKzoPin*, int nValue, void* pData)
{
    // The state is passed on as a plain 32-bit integer, with no interpretation here.
    if (nValue == static_cast<int>(kCtrlLockGuardState))
        PllRecordToLong(*this, static_cast<const tagSLumoAcqDataEx*>(pData), kPinPLLLockGuardLockStateOut,
                        L"PLL lock guard");
}
