/*
 * Passes each input channel's blocks to the matching output while run is set, and keeps rate, time
 * per division and points consistent. Execute works on cached run and points, which OnSetProperty
 * refreshes, and announces them before the data after a change. ValidateProperty writes dependent
 * values back as the item's own, which keeps them from being validated again. OnMeasureStart fixes
 * the rate to the hardware frequency and keeps the user's time base; OnMeasureStop restores it,
 * and WriteParameter saves the kept values in between. GetDownSampledData carries a fractional
 * position from block to block.
 */
#include "kzo/items/OscilloscopeItem.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kzo/items/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/YodInterface.h"

namespace {

struct SOscMirror {
    EKzoPinType eInput;
    EKzoPinType eOutput;
};
constexpr std::array<SOscMirror, 4> kOscMirrors = {{{kPinOscilloscopeChannel1In, kPinOscilloscopeChannel1Out},
                                                    {kPinOscilloscopeChannel2In, kPinOscilloscopeChannel2Out},
                                                    {kPinOscilloscopeChannel3In, kPinOscilloscopeChannel3Out},
                                                    {kPinOscilloscopeChannel4In, kPinOscilloscopeChannel4Out}}};

// Works in both directions; a type outside the table comes back unchanged.
EKzoPinType OscMappedType(EKzoPinType eType)
{
    for (const SOscMirror& mirror : kOscMirrors) {
        if (mirror.eInput == eType)
            return mirror.eOutput;
        if (mirror.eOutput == eType)
            return mirror.eInput;
    }
    return eType;
}

double OscLimit(const KYVVARIANT& v)
{
    return v.GetValue<double>();
}

double OscClamp(double v, const CKzoParam& limits)
{
    const double dMin = OscLimit(limits.m_vtMin);
    const double dMax = OscLimit(limits.m_vtMax);
    // std::clamp is undefined when the minimum exceeds the maximum, so reversed limits leave the
    // value as it is.
    return dMin <= dMax ? std::clamp(v, dMin, dMax) : v;
}

bool OscOutside(double v, const CKzoParam& limits)
{
    return v < OscLimit(limits.m_vtMin) || v > OscLimit(limits.m_vtMax);
}

// Builds the number in the type the parameter already has. Integers drop their fraction before the
// conversion, so 2.9 becomes 2 and not 3.
KYVVARIANT OscNumberOfTag(uint16_t vt, double dValue)
{
    switch (vt) {
    case KYV_R4:
        return KYVVARIANT(static_cast<float>(dValue));
    case KYV_I4:
        return KYVVARIANT(KyvRoundToInt(std::trunc(dValue)));
    default:
        return KYVVARIANT(dValue);
    }
}

}  // namespace

COscilloscopeItem::~COscilloscopeItem() = default;

void COscilloscopeItem::RuntimeInit()
{
    CProcessAnalyze::RuntimeInit();
    InitializeAcquisition();
    // Makes the first Execute of a run announce run and points even if neither was set since the
    // last run.
    m_bSettingsChanged = true;
}

// Written out because the atomic members cannot be copied by default. Each is loaded on its own,
// so the copy is not one snapshot of a source that is changing.
COscilloscopeItem::COscilloscopeItem(const COscilloscopeItem& other)
    : CProcessAnalyze(other),
      m_nRun(other.m_nRun.load()),
      m_nPoints(other.m_nPoints.load()),
      m_bSettingsChanged(other.m_bSettingsChanged.load()),
      m_fPhase(other.m_fPhase),
      m_userTimeBase(other.m_userTimeBase)
{
}

COscilloscopeItem& COscilloscopeItem::operator=(const COscilloscopeItem& other)
{
    if (this == &other)
        return *this;
    CProcessAnalyze::operator=(other);
    m_nRun = other.m_nRun.load();
    m_nPoints = other.m_nPoints.load();
    m_bSettingsChanged = other.m_bSettingsChanged.load();
    m_fPhase = other.m_fPhase;
    m_userTimeBase = other.m_userTimeBase;
    return *this;
}

void COscilloscopeItem::Execute(CKzoPin* pPin, int, void*)
{
    const int32_t nRun = m_nRun;
    // Sent before the run check, so that the change to 0 is still announced although no samples
    // follow it.
    PropagateSamples(nRun, m_nPoints);
    if (nRun == 0 || pPin == nullptr)
        return;
    CKzoPin* pMirror = GetMirrorPin(pPin);
    if (pMirror == nullptr || pMirror == pPin)
        return;
    // pSignal is held for the whole call, because only its raw pointer goes along with the
    // propagation.
    const SSignalPtr pSignal = pPin->GetData();
    pMirror->FillData(pSignal);
    PropagateData(pMirror, 0, pSignal.get());
}

void COscilloscopeItem::PropagateSamples(int32_t nRun, int32_t nPoints)
{
    // Testing and clearing in one step turns several changes between two blocks into a single
    // message.
    if (!m_bSettingsChanged.exchange(false))
        return;
    // The array lives on the stack, so a receiver has to read it during the call.
    int32_t message[2] = {nRun, nPoints};
    PropagateData(GetOutputPinFromType(kPinOscilloscopeControlOut), 0, message);
}

CKzoPin* COscilloscopeItem::GetMirrorPin(CKzoPin* pPin) const
{
    if (pPin == nullptr)
        return nullptr;
    const EKzoPinType eMapped = OscMappedType(pPin->GetType());
    return CKzoPin::IsInputPinType(pPin->GetType()) ? GetOutputPinFromType(eMapped) : GetInputPinFromType(eMapped);
}

void COscilloscopeItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pMirror = GetMirrorPin(pOwnPin);
    if (pMirror != nullptr && pMirror != pOwnPin && pPin != nullptr) {
        pMirror->SetLabel(pPin->GetLabel(), false, false, nullptr);
        pMirror->SetUnit(pPin->GetUnit(), false, false, nullptr);
    }
    CProcessAnalyze::OnInputConect(pOwnPin, pItem, pPin);
}

void COscilloscopeItem::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pMirror = GetMirrorPin(pOwnPin);
    if (pMirror != nullptr && pMirror != pOwnPin) {
        const CKzoPinInfo* pInfo = pMirror->GetPinInfo();
        pMirror->SetLabel(pInfo != nullptr ? pInfo->m_strName : std::wstring(), false, false, nullptr);
        pMirror->SetUnit(L"V", false, false, nullptr);
    }
    CProcessAnalyze::OnInputRemoval(pOwnPin, pItem, pPin);
}

void COscilloscopeItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                            CKzoPin* pFromPin)
{
    // The own pin may come as either argument; the other one is then the source whose label or
    // unit is taken over.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : nullptr;
    CKzoPin* pSource = pFromPin;
    if (pOwn == nullptr && pFromPin != nullptr && pFromPin->GetOwner() == this) {
        pOwn = pFromPin;
        pSource = pPin;
    }
    // With no own pin found, GetMirrorPin returns null and the change is ignored.
    CKzoPin* pMirror = GetMirrorPin(pOwn);
    if (pMirror == nullptr || pMirror == pOwn || pSource == nullptr)
        return;
    if (strName == L"Label")
        pMirror->SetLabel(pSource->GetLabel(), false, false, nullptr);
    else if (strName == L"Unit")
        pMirror->SetUnit(pSource->GetUnit(), false, false, nullptr);
}

bool COscilloscopeItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                      SSenderInfo* pSender)
{
    if (!CProcessAnalyze::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (nCompositeID != -1)
        return true;
    // ValidateProperty writes its corrections as KZO_SENDER_SELF, so exempting that sender keeps
    // one correction from starting another round. Values from the build or a file, and changes
    // without a sender, are also taken as they are.
    if (pSender != nullptr && pSender->nSender != KZO_SENDER_SELF && pSender->nSender != KZO_SENDER_BUILD &&
        pSender->nSender != KZO_SENDER_FILE)
        ValidateProperty(nID);
    // The stored value: validation may have moved it on since this change.
    if (nID == kPointsParam) {
        // Limited to the 32-bit range first, because converting a larger double to an integer is
        // undefined.
        m_nPoints = static_cast<int32_t>(
            std::clamp(std::trunc(GetPropertyValue<double>(kPointsParam).value_or(0.0)), -2147483648.0, 2147483647.0));
        m_bSettingsChanged = true;
    } else if (nID == kRunParam) {
        m_nRun = static_cast<int32_t>(
            std::clamp(std::trunc(GetPropertyValue<double>(kRunParam).value_or(0.0)), -2147483648.0, 2147483647.0));
        m_bSettingsChanged = true;
    }
    return true;
}

void COscilloscopeItem::SetNumberProperty(int32_t nID, double dValue, intptr_t nSender)
{
    CKzoParam param;
    if (!GetProperty(nID, param))
        return;
    // The stored type is kept, so a result computed in double does not change the type of the
    // parameter.
    param.m_vtValue = OscNumberOfTag(param.m_vtValue.vt, dValue);
    SSenderInfo sender{nSender, -1};
    SetProperty(nID, param, &sender);
}

// Keeps points = kDivisions x rate x time per division after one of the three changed. The changed
// value is limited first and a dependent one follows; if that breaks its own limits, it is limited
// too and the equation is solved again. Were kDivisions 10, a rate of 1000 and a time of 0.1 would
// give 1000 points; with at most 500 points allowed, the time would become 500 / (10 x 1000) =
// 0.05.
void COscilloscopeItem::ValidateProperty(int32_t nID)
{
    if (nID != kRateParam && nID != kTimePerDivParam && nID != kPointsParam)
        return;
    CKzoParam rate, time, points;
    if (!GetProperty(kRateParam, rate) || !GetProperty(kTimePerDivParam, time) || !GetProperty(kPointsParam, points))
        return;
    const double r = rate.m_vtValue.GetValue<double>();
    const double t = time.m_vtValue.GetValue<double>();
    const double p = points.m_vtValue.GetValue<double>();
    double r2 = r, t2 = t, p2 = p;
    switch (nID) {
    case kRateParam:
        r2 = OscClamp(r, rate);
        // A rate of zero or less would make the divisions below meaningless, so nothing is
        // adjusted.
        if (r2 <= 0.0)
            return;
        p2 = kDivisions * r2 * t;
        if (OscOutside(p2, points)) {
            p2 = OscClamp(p2, points);
            t2 = p2 / (kDivisions * r2);
        }
        break;
    case kTimePerDivParam:
        t2 = OscClamp(t, time);
        p2 = kDivisions * r * t2;
        if (OscOutside(p2, points)) {
            if (r <= 0.0)
                return;
            // The rate stays fixed here, so the time just entered is what gives way when the
            // points reach their limit.
            p2 = OscClamp(p2, points);
            t2 = p2 / (kDivisions * r);
        }
        break;
    default:
        if (r <= 0.0)
            return;
        p2 = OscClamp(p, points);
        // The time follows the points; only when it hits its own limit are the points recomputed
        // from it.
        t2 = p2 / (kDivisions * r);
        if (OscOutside(t2, time)) {
            t2 = OscClamp(t2, time);
            p2 = kDivisions * r * t2;
        }
        break;
    }
    // Points are whole. The time is not recomputed for the dropped fraction, and the comparisons
    // below write only values that really changed.
    p2 = std::trunc(p2);
    if (r2 != r)
        SetNumberProperty(kRateParam, r2, KZO_SENDER_SELF);
    if (t2 != t)
        SetNumberProperty(kTimePerDivParam, t2, KZO_SENDER_SELF);
    if (p2 != p)
        SetNumberProperty(kPointsParam, p2, KZO_SENDER_SELF);
}

void COscilloscopeItem::OnMeasureStart()
{
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    const float fFrequency = pYod != nullptr ? pYod->GetHWFrequency() : 0.0f;
    CKzoParam rate;
    // A frequency of 0 (none reported) would make the time base infinite: keep the limits.
    if (fFrequency > 0.0f && GetProperty(kRateParam, rate)) {
        // Copied before the limits are narrowed, because that can move the rate and the values
        // that depend on it.
        SUserTimeBase kept;
        kept.rate = rate;
        // KeepFirst ignores a second start without a stop between: the values are then no longer
        // the user's.
        if (GetProperty(kTimePerDivParam, kept.timePerDiv) && GetProperty(kPointsParam, kept.points))
            m_userTimeBase.KeepFirst(std::move(kept));
        SSenderInfo sender{KZO_SENDER_EXCITE, -1};
        // Using the frequency as both minimum and maximum leaves a single permitted rate.
        const KYVVARIANT vtFrequency = OscNumberOfTag(rate.m_vtValue.vt, fFrequency);
        SetMinMaxValue(kRateParam, vtFrequency, vtFrequency, &sender, -1, false, true);
    }
    InitializeAcquisition();
}

void COscilloscopeItem::OnMeasureStop()
{
    CProcessAnalyze::OnMeasureStop();
    // Take empties the store, so a second stop returns here and restores nothing.
    const std::optional<SUserTimeBase> kept = m_userTimeBase.Take();
    if (!kept)
        return;
    // The limits first, unvalidated, so that the user's values fit them again; the values as
    // consequences, so that they are not validated against each other once more.
    SSenderInfo excite{KZO_SENDER_EXCITE, -1};
    SetMinMaxValue(kRateParam, kept->rate.m_vtMin, kept->rate.m_vtMax, &excite, -1, false, false);
    for (const CKzoParam* pParam : {&kept->rate, &kept->timePerDiv, &kept->points}) {
        CKzoParam now;
        if (!GetProperty(pParam->m_nID, now) || now.m_vtValue.GetValue<double>() == pParam->m_vtValue.GetValue<double>())
            continue;
        // Only the value goes into a fresh copy of the parameter, so its current limits are not
        // overwritten.
        now.m_vtValue = pParam->m_vtValue;
        SSenderInfo self{KZO_SENDER_SELF, -1};
        SetProperty(pParam->m_nID, now, &self);
    }
}

int COscilloscopeItem::WriteParameter(CIHLFile& file, CKzoParam& param)
{
    // Running is the live state, never a setting: a read configuration starts stopped anyway.
    if (param.m_nID == kRunParam) {
        // The zero goes into a copy; the live parameter keeps running.
        CKzoParam stopped = param;
        stopped.m_vtValue = OscNumberOfTag(param.m_vtValue.vt, 0.0);
        return CProcessAnalyze::WriteParameter(file, stopped);
    }
    const std::optional<SUserTimeBase> kept = m_userTimeBase.Get();
    // While a time base is kept, the file gets the user's parameters with their own limits instead
    // of those fixed for the measurement.
    if (kept) {
        for (const CKzoParam* pKept : {&kept->rate, &kept->timePerDiv, &kept->points}) {
            if (pKept->m_nID != param.m_nID)
                continue;
            CKzoParam user = *pKept;
            return CProcessAnalyze::WriteParameter(file, user);
        }
    }
    return CProcessAnalyze::WriteParameter(file, param);
}

COscilloscopeItem::CUserTimeBase& COscilloscopeItem::CUserTimeBase::operator=(const CUserTimeBase& other)
{
    if (this == &other)
        return *this;
    // The other object's lock is released before this one's is taken. Holding both could deadlock
    // when two threads assign a pair of objects to each other.
    std::optional<SUserTimeBase> copy = other.Get();
    std::lock_guard lock(m_lock);
    m_kept = std::move(copy);
    return *this;
}

std::optional<COscilloscopeItem::SUserTimeBase> COscilloscopeItem::CUserTimeBase::Get() const
{
    std::lock_guard lock(m_lock);
    return m_kept;
}

void COscilloscopeItem::CUserTimeBase::KeepFirst(SUserTimeBase kept)
{
    std::lock_guard lock(m_lock);
    if (!m_kept)
        m_kept = std::move(kept);
}

std::optional<COscilloscopeItem::SUserTimeBase> COscilloscopeItem::CUserTimeBase::Take()
{
    std::lock_guard lock(m_lock);
    std::optional<SUserTimeBase> kept = std::move(m_kept);
    // An optional that was moved from still counts as filled; without the reset KeepFirst would
    // refuse the next time base.
    m_kept.reset();
    return kept;
}

void COscilloscopeItem::GetSettings(double& dRate, double& dTimePerDiv, int& nPoints, int& nRun)
{
    // Read from the parameters rather than the cached run and points; a missing parameter gives 0.
    dRate = GetPropertyValue<double>(kRateParam).value_or(0.0);
    dTimePerDiv = GetPropertyValue<double>(kTimePerDivParam).value_or(0.0);
    nPoints = static_cast<int>(
        std::clamp(std::trunc(GetPropertyValue<double>(kPointsParam).value_or(0.0)), -2147483648.0, 2147483647.0));
    nRun = static_cast<int>(
        std::clamp(std::trunc(GetPropertyValue<double>(kRunParam).value_or(0.0)), -2147483648.0, 2147483647.0));
}

// Takes every a/b-th sample, to the nearest index, and goes on across block borders through
// m_fPhase, the next position relative to the coming block. Ten samples at step 4 from phase 0
// give floor(9 / 4) + 1 = 3 values, at 0, 4 and 8; the next position, 12, leaves phase 2 for the
// following block.
bool COscilloscopeItem::GetDownSampledData(const int32_t* pSamples, int nCount, std::unique_ptr<int32_t[]>& pOut,
                                           int& nOut, int a, int b)
{
    if (b == 0 || pSamples == nullptr || nCount < 0)
        return false;
    const float s = static_cast<float>(a) / static_cast<float>(b);
    // A step of zero or less would never get through the block.
    if (!(s > 0.0f))
        return false;
    const float fAvail = static_cast<float>(nCount) - m_fPhase;
    // The next position lies beyond this block, which is a success without output: pOut and nOut
    // stay untouched, so the caller must set them beforehand. With phase 15 and ten samples, the
    // phase becomes 5.
    if (fAvail <= 0.0f) {
        m_fPhase -= static_cast<float>(nCount);
        return true;
    }
    const double dOut = std::floor(static_cast<double>(fAvail - 1.0f) / s) + 1.0;
    if (dOut > 2147483647.0)
        return false;
    nOut = static_cast<int>(dOut);
    pOut = std::make_unique<int32_t[]>(static_cast<size_t>(nOut));
    float fPos = m_fPhase;
    int i = 0;
    while (fPos < static_cast<float>(nCount)) {
        // Summed in single precision, a long run of small steps lags behind its count and leaves
        // the phase more than half a sample before the next block: such a position takes the
        // block's first sample, never one before it.
        const int k = std::max(static_cast<int>(fPos + 0.5f), 0);
        // Leaving before the step keeps a position that rounds past the end for the next block.
        // Ten samples at step 0.5 give 19 values, up to position 9.0; 9.5 would round to index 10,
        // so the phase becomes -0.5 and the next block starts with its first sample.
        if (i >= nOut || k >= nCount)
            break;
        fPos += s;
        pOut[static_cast<size_t>(i)] = pSamples[k];
        ++i;
    }
    m_fPhase = fPos - static_cast<float>(nCount);
    return true;
}
