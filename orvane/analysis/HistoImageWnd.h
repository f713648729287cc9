#pragma once
// A child window that shows a picture (an image drawn with its colour table) fitted into it on
// white, inside a sunken edge; without one it shows a short text. User-interface thread only.

#include <QImage>
#include <QLabel>

#include "zam/TWin.h"

class CHistoImageWnd : public QLabel, public CTWin {
public:
    explicit CHistoImageWnd(QWidget* parent = nullptr);

    // The picture fitted into the client, its shape kept; a null picture shows text.
    void SetBitmap(const QImage& picture, const QString& text = {});
    const QImage& GetBitmap() const { return m_bitmap; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    QImage m_bitmap;
};
