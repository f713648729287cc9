#pragma once
// The oscilloscope item (kItemOscilloscope): passes up to four channels unchanged to mirror outputs
// for the oscilloscope page converters, announces the run state and the trace length to them, and
// keeps sample rate, time per division and points consistent (points = 10 x rate x time per
// division).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kzo/items/ProcessAnalyze.h"

class COscilloscopeItem : public CProcessAnalyze {
public:
    static constexpr int32_t kRateParam = 100;          // samples per second
    static constexpr int32_t kTimePerDivParam = 101;    // seconds
    static constexpr int32_t kPointsParam = 102;        // points per trace
    static constexpr int32_t kRunParam = 103;
    static constexpr int kDivisions = 10;

    COscilloscopeItem() = default;
    COscilloscopeItem(int32_t nID, CKzoItemInfo* pInfo) : CProcessAnalyze(nID, pInfo) {}
    COscilloscopeItem(const COscilloscopeItem& other);
    COscilloscopeItem& operator=(const COscilloscopeItem& other);
    ~COscilloscopeItem() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    // The sample rate follows the controller's acquisition frequency.
    void OnMeasureStart() override;
    // The time base the user had before the start comes back: the controller's pinned rate is no
    // setting of the user's, and the experiment must not keep it.
    void OnMeasureStop() override;
    // While a measurement pins the time base, the experiment is written with the user's.
    int WriteParameter(CIHLFile& file, CKzoParam& param) override;

    // Sends {run, points} on the control output when either changed since the last time.
    void PropagateSamples(int32_t nRun, int32_t nPoints);
    // The mirror output of an input (and the other way round); null when the item has none.
    CKzoPin* GetMirrorPin(CKzoPin* pPin) const;
    // Restores points = 10 x rate x time per division after a change of parameter id.
    void ValidateProperty(int32_t nID);
    void InitializeAcquisition() { m_fPhase = 0.0f; }
    void GetSettings(double& dRate, double& dTimePerDiv, int& nPoints, int& nRun);
    // Picks samples at the step a / b, carrying the fractional position to the next call. False,
    // with no output, for a step that is not positive.
    bool GetDownSampledData(const int32_t* pSamples, int nCount, std::unique_ptr<int32_t[]>& pOut, int& nOut, int a,
                            int b);

    int32_t GetRun() const { return m_nRun; }
    int32_t GetPoints() const { return m_nPoints; }
    float GetPhase() const { return m_fPhase; }

private:
    // Stores a number in the parameter's own value type, with the given sender.
    void SetNumberProperty(int32_t nID, double dValue, intptr_t nSender);

    // The rate's limits and the three values as the user left them, while a measurement pins
    // them. Start and stop come from the user-interface thread and from the consumer thread that
    // sees the end of an acquisition, so the record has a lock of its own; a copy of the item
    // copies the record, not the lock.
    struct SUserTimeBase {
        CKzoParam rate;
        CKzoParam timePerDiv;
        CKzoParam points;
    };
    class CUserTimeBase {
    public:
        CUserTimeBase() = default;
        CUserTimeBase(const CUserTimeBase& other) : m_kept(other.Get()) {}
        CUserTimeBase& operator=(const CUserTimeBase& other);
        std::optional<SUserTimeBase> Get() const;
        // Keeps the record unless one is kept already (a second start keeps the first).
        void KeepFirst(SUserTimeBase kept);
        std::optional<SUserTimeBase> Take();

    private:
        mutable std::mutex m_lock;
        std::optional<SUserTimeBase> m_kept;
    };

    // Set on the user-interface thread, read by the data thread's Execute.
    std::atomic<int32_t> m_nRun{0};
    std::atomic<int32_t> m_nPoints{0};
    std::atomic<bool> m_bSettingsChanged{true};
    float m_fPhase = 0.0f;
    CUserTimeBase m_userTimeBase;
};
