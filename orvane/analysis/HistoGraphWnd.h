#pragma once
// A child window that holds a histogram page and shows it as an index curve, drawn once into a
// picture of the client's size inside a sunken edge; painting copies the picture. Without a page
// it is blank. User-interface thread only.

#include <memory>

#include <QImage>
#include <QWidget>

#include "zam/TWin.h"

class CKyvPage;

class CHistoGraphWnd : public QWidget, public CTWin {
public:
    explicit CHistoGraphWnd(QWidget* parent = nullptr);
    ~CHistoGraphWnd() override;

    // Takes the page (null empties the window) and draws it again.
    void SetPage(std::unique_ptr<CKyvPage> page);
    CKyvPage* GetPage() const { return m_pPage.get(); }
    const QImage& GetBitmap() const { return m_bitmap; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Redraw();

    std::unique_ptr<CKyvPage> m_pPage;
    QImage m_bitmap;
};
