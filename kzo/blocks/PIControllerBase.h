#pragma once
// The shared base of the controller's PI feedback loops: the ids of the loop's standard
// parameters, the settings snapshot stored with every page of a procedure, the tip-control state
// derived from the output bounds the controller reports, and the ordering of the two bounds when
// the operator changes one of them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kzo/blocks/HWPrimitive.h"
#include "qmvfileformat/HardwareRecords.h"


// The tip-control states of a loop.
enum EPITipControl : int32_t {
    PI_TIP_FREEZE = 0,    // both bounds equal: the output is held
    PI_TIP_RETRACT = 1,   // both bounds at the positive end of the range
    PI_TIP_RESET = 2,     // both bounds 0
    PI_TIP_UNLIMIT = 3,   // bounds at minus and plus the range
    PI_TIP_BOUNDED = 4,   // any other pair
    PI_TIP_REFUSED = 5,   // never accepted from outside, never set by a loop
};

// The state the bounds stand for with the loop's output range (strict comparisons; a bound that
// is not a number gives PI_TIP_BOUNDED).
EPITipControl PITipControlFromBounds(double dLower, double dUpper, double dRange);

// Reads the space-separated numbers of a controller reply into values: a run of spaces ends at
// most one token, an unreadable token leaves its slot as it was but is counted. Stops when the
// slots are full; returns the tokens counted.
int ParseDoubleList(std::wstring_view text, std::span<double> values);

class CPIControllerBase : public CHWPrimitive {
public:
    CPIControllerBase() = default;
    CPIControllerBase(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    // A copy holds no snapshot: the snapshot belongs to the procedure of the original.
    CPIControllerBase(const CPIControllerBase& other) : CHWPrimitive(other) {}
    CPIControllerBase& operator=(const CPIControllerBase& other);
    ~CPIControllerBase() override;

    virtual int32_t GetSetPointId() const = 0;
    virtual int32_t GetPropotionalGainId() const = 0;
    virtual int32_t GetIntegralGainId() const = 0;
    virtual int32_t GetLowerBoundParamId() const = 0;
    virtual int32_t GetUpperBoundParamId() const = 0;
    virtual int32_t GetTipControlParamId() const = 0;
    virtual int32_t GetRangeParamId() const = 0;
    // The first call without refresh after a procedure start or stop fixes what later calls
    // without refresh return; with refresh the current values, the snapshot left alone. The
    // record's count and feedback type are not touched. Always true.
    virtual bool GetPIControlerInfo(tagPIControllerInfo& info, bool bRefresh);
    // The controller's reply for the tip-control parameter: upper, then lower bound. Each bound is
    // stored as the "%0.8e" text left in the reply; false with fewer than two numbers.
    virtual bool UpdatePILimitsAndTipControl(int32_t nID, std::wstring& strReply);
    // Stores the state the bounds stand for (sender -5, not marked modified, notified).
    virtual bool UpdateTipControl(double dLower, double dUpper);

    bool IsPIControlItem() override;
    void OnProcedureStart() override;
    void OnProcedureStop() override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    // Tip control from the reply's bounds; a bound after the tip-control state with the other
    // bound's current controller value; others as the model item stores them.
    bool SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue) override;

protected:
    void ClearPIControllerInfo();
    // Gives the held snapshot, when there is one, this feedback type.
    void SetHeldFeedbackType(const std::wstring& strType);
    bool HasHeldPIControllerInfo() const { return m_pPIControllerInfo != nullptr; }
    void PreSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                        SSenderInfo* pSender);
    void ValidateBounds(int32_t nBoundID, CKzoParam& param, SKzoParamArgs& args, SSenderInfo* pSender);
    // Sub-parameter 200 of the composite, 0 when missing.
    double GetControlValue(int32_t nID);

private:
    std::unique_ptr<tagPIControllerInfo> m_pPIControllerInfo;
};
