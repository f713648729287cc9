#pragma once
// The autocorrelation dialog's picture: the correlation page scaled into the window on grey, with
// the picked correlation points marked. A click picks a point at the clicked pixel, or on a point
// already picked removes the nearest one. User-interface thread only.

#include <functional>

#include <QImage>
#include <QWidget>

#include "zam/TWin.h"

class CKyvPage;

class CAutoCorrelateImageDisplayWnd : public QWidget, public CTWin {
public:
    static constexpr UINT ID = 8210;
    static constexpr QRgb kBackground = 0xFF808080;
    // A click this near a picked point (window pixels) removes a point instead of picking one.
    static constexpr int kPickDistance = 5;

    explicit CAutoCorrelateImageDisplayWnd(QWidget* parent = nullptr);

    // The correlation page (its owner's, held until the next call); null shows grey alone.
    void SetPage(CKyvPage* page);
    CKyvPage* GetPage() const { return m_pPage; }
    // Called after a click changed the points.
    void SetPointsChanged(std::function<void()> changed) { m_changed = std::move(changed); }
    // The page drawn again from its values and points.
    void UpdatePicture();
    const QImage& GetPicture() const { return m_picture; }
    // Where page pixel (x, y) shows, and the page pixel under a window point (false off the page).
    QPoint PageToView(int x, int y) const;
    bool ViewToPage(QPoint point, int& x, int& y) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The page's place in the window: the largest rectangle of its shape, centred.
    QRect ImageRect() const;

    CKyvPage* m_pPage = nullptr;   // not owned
    std::function<void()> m_changed;
    QImage m_picture;
};
