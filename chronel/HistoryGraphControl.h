#pragma once
// The widget the history chart lives in: it owns the chart and its host, paints the chart into a
// picture of its own size, hands the mouse to the chart's tools and shows the text of the
// notification marker under the pointer as a tool tip.

#include <memory>
#include <string>

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "chronel/KzoHistoryPtr.h"
#include "zam/TWin.h"

class CHistoryGraphInterface;
class IHistory;

namespace Chronel {

class HistoryView;

class HistoryGraphControl : public QWidget, public CTWin {
public:
    static constexpr COLORREF kBackColor = 0xE6E6E6;

    explicit HistoryGraphControl(HistoryView* pView, QWidget* parent = nullptr);
    ~HistoryGraphControl() override;

    void AddChannel(int nItemType, int nPinType, const std::wstring& strLabel, const std::wstring& strUnit);
    void RemoveChannel(int nItemType, int nPinType);
    void AddNotificationChannel();
    void RemoveNotificationChannel();
    // Takes the history: the graph keeps it, its start and the page's index file, and shows the
    // default range.
    void LoadHistory(const std::wstring& strIndexPath, int nFirstPixel, int nLastPixel, KzoHistoryPtr pHistory,
                     IHistory* pCallback);
    int ShowPage();
    // The chart forgets the callback.
    void ResetInterfacePtr();

    CHistoryGraphInterface& GetChart() const { return *m_pInterface; }
    // What was painted last.
    const QImage& GetPicture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void UpdateToolTip(const QPoint& point);

    std::unique_ptr<CHistoryGraphInterface> m_pInterface;
    QImage m_picture;
    QPoint m_lastToolTipPoint{-1, -1};
};

}  // namespace Chronel
