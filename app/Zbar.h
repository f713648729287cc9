#pragma once
// The Z bar beside the scan-area window: the present Z value as a thumb on a range that zooms and,
// with auto scale, follows the values; a full-range bar of the same values stands hidden beside
// it. "Set Z Min Max" sets the zoom range by hand or selects the full scale.
//
// Threads: SetZVal may be called on any thread (the value is kept atomically and the collected
// extremes under a lock; the timer draws them); everything else on the user-interface thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "orvane/controls/DialogBody.h"
#include "zam/TWin.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace App {

// Auto scale's collection: the extremes of every ten values give the next range, 10 % wider on
// either side. Ten equal values give no range (it would be empty).
class ZbarAutoRange {
public:
    static constexpr int kValuesPerRange = 10;
    static constexpr double kMargin = 0.1;

    // The range when this value completes ten.
    std::optional<std::pair<double, double>> Add(double dValue);
    // The range of the values collected so far; none before any or when they are all equal.
    std::optional<std::pair<double, double>> Collected() const;
    void Clear() { m_nCount = 0; }
    int Count() const { return m_nCount; }

private:
    static std::optional<std::pair<double, double>> Widened(double dMinimum, double dMaximum);
    int m_nCount = 0;
    double m_dMinimum = 0;
    double m_dMaximum = 0;
};

// The bar that shows the whole range (the full scale when it is selected).
class ZbarFullRangeCtrl : public QWidget, public CTWin {
public:
    static constexpr int kTimerMs = 100;
    static constexpr int kThumbHeight = 13;
    static constexpr int kThumbHalfWidth = 7;

    explicit ZbarFullRangeCtrl(QWidget* pParent = nullptr);

    // Ignored unless minimum < maximum.
    void SetZRange(double dMinimum, double dMaximum);
    // The range drawn: ± full scale when selected.
    std::pair<double, double> GetZRange() const;
    // Any thread.
    virtual void SetZVal(double dValue);
    double GetZVal() const { return m_dValue.load(std::memory_order_relaxed); }
    void SetZUnit(const std::wstring& strUnit) { m_strUnit = strUnit; }
    const std::wstring& GetZUnit() const { return m_strUnit; }
    void SetZFullScaleValue(double dValue);
    double GetZFullScaleValue() const { return m_dFullScale; }
    void SelectZBarFullScale(bool bSelect);
    bool IsZBarFullScaleSelected() const { return m_bFullScale; }
    void SetThumbImage(const QImage& image) { m_thumb = image; }
    // The 100 ms repaint runs between these.
    void OnInitialize();
    void OnFinalize();
    bool IsTimerActive() const { return m_timer.isActive(); }
    // Where the thumb of a value is drawn (its centre line) in a bar of this height.
    static int ThumbCentreY(double dValue, double dMinimum, double dMaximum, int nBottom, int nHeight);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    // Before each paint: what the bar takes over from values collected meanwhile.
    virtual void BeforePaint() {}

    double m_dMinimum = 0.0;
    double m_dMaximum = 10.0;

private:
    std::atomic<double> m_dValue{0.0};
    std::wstring m_strUnit;
    double m_dFullScale = 10.0;
    bool m_bFullScale = false;
    QImage m_thumb;
    QTimer m_timer;
};

class CompositeEditControl;
class ZbarZoomRangeCtrl;

// "Set Z Min Max": the zoom range by hand, or the full scale. Made once with its bar.
class ZbarZoomRangeDlg : public CDialogBody {
public:
    explicit ZbarZoomRangeDlg(ZbarZoomRangeCtrl& bar, QWidget* pParent = nullptr);
    // Fills the edits and the check from the bar.
    BOOL OnInitDialog() override;

    // Numbers with the bar's unit and an SI prefix: typed in the prefix shown, kept in base units.
    CompositeEditControl* GetMinimumEdit() const { return m_pMinimum; }
    CompositeEditControl* GetMaximumEdit() const { return m_pMaximum; }
    QCheckBox* GetFullScaleCheck() const { return m_pFullScale; }
    QPushButton* GetCloseButton() const { return m_pClose; }

private:
    void OnEdit(const CompositeEditControl& edit, double dValue);
    void OnFullScale(bool bOn);
    void ShowRange(double dMinimum, double dMaximum);

    ZbarZoomRangeCtrl& m_bar;
    CompositeEditControl* m_pMinimum = nullptr;
    CompositeEditControl* m_pMaximum = nullptr;
    QCheckBox* m_pFullScale = nullptr;
    QPushButton* m_pClose = nullptr;
    QLabel* m_pMinimumLabel = nullptr;
    QLabel* m_pMaximumLabel = nullptr;
    bool m_bFilling = false;
};

// The bar shown: with auto scale its range follows the values.
class ZbarZoomRangeCtrl : public ZbarFullRangeCtrl {
public:
    explicit ZbarZoomRangeCtrl(QWidget* pParent = nullptr);
    ~ZbarZoomRangeCtrl() override;

    void SetZVal(double dValue) override;
    bool GetAutoScale() const { return m_bAutoScale.load(); }
    // On: the extremes collected so far apply at once.
    void SetAutoScale(bool bOn);
    // The dialog, answered through the dialogs in place.
    int ShowZoomRangeDlg();
    ZbarZoomRangeDlg* GetDialog() const { return m_pDialog.get(); }
    // Takes a range collected from the values now, as the next paint would.
    void ApplyPendingRange();

protected:
    void BeforePaint() override { ApplyPendingRange(); }

private:
    std::atomic<bool> m_bAutoScale{true};   // read by SetZVal on any thread
    mutable std::mutex m_lock;
    ZbarAutoRange m_collector;                                  // under m_lock
    std::optional<std::pair<double, double>> m_pendingRange;    // under m_lock
    std::unique_ptr<ZbarZoomRangeDlg> m_pDialog;
};

// The two bars; range, value and start/stop go to both, the unit to the zoom bar.
class ZbarControl : public QWidget, public CTWin {
public:
    explicit ZbarControl(QWidget* pParent = nullptr);

    void SetZRange(double dMinimum, double dMaximum);
    // Any thread.
    void SetZVal(double dValue);
    void SetZUnit(const std::wstring& strUnit);
    void SetThumbImages(const QImage& fullRange, const QImage& zoom);
    void OnInitialize();
    void OnFinalize();

    ZbarZoomRangeCtrl& ZoomBar() { return *m_pZoom; }
    ZbarFullRangeCtrl& FullRangeBar() { return *m_pFull; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    ZbarZoomRangeCtrl* m_pZoom = nullptr;
    ZbarFullRangeCtrl* m_pFull = nullptr;
};

}  // namespace App
