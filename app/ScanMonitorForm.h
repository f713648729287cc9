#pragma once
// The dashboard tile of the scan monitor item: a red dot for the scanner's X and Y in a grey
// plane and a bar for Z, redrawn every 100 ms while the item delivers values.
//
// Threads: the Set…Value operations may come from any thread (the values are atomic); the rest,
// the timer and the painting on the user-interface thread.

#include <atomic>

#include <QTimer>

#include "app/KzoItemPageInterfaces.h"
#include "app/KzoItemPropertyPageBase.h"

namespace App {

class KzoScanMonitorForm : public KzoItemPropertyPageBase, public IKzoScanMonitorForm {
public:
    static constexpr int kTimerMs = 100;
    static constexpr int kBarWidth = 20;
    static constexpr int kGap = 10;
    static constexpr int kMargin = 5;
    static constexpr int kInnerInset = 9;
    static constexpr double kDotSize = 6.0;
    static constexpr QSize kInitialSize{240, 200};

    explicit KzoScanMonitorForm(int nPosition = kDashboardLocation, QWidget* pParent = nullptr);
    ~KzoScanMonitorForm() override;

    void SetXValue(double dValue) override { m_dX = dValue; }
    void SetYValue(double dValue) override { m_dY = dValue; }
    void SetZValue(double dValue) override { m_dZ = dValue; }
    void SetXRange(double dMin, double dMax);
    void SetYRange(double dMin, double dMax);
    void SetZRange(double dMin, double dMax);
    // The timer runs between the two.
    void OnInitialize() override;
    void OnFinalize() override;

    QRect PlaneRect() const;
    QRectF InnerRect() const;
    QRect BarRect() const;
    QTimer& GetTimer() { return m_timer; }

    // Makes the tile of the scan monitor kind for the page choice, handed to its object.
    static void Register();

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    std::atomic<double> m_dX{0.0};
    std::atomic<double> m_dY{0.0};
    std::atomic<double> m_dZ{0.0};
    double m_dXMin = -10.0;
    double m_dXMax = 10.0;
    double m_dYMin = -10.0;
    double m_dYMax = 10.0;
    double m_dZMin = 0.0;
    double m_dZMax = 10.0;
    QTimer m_timer;
};

}  // namespace App
