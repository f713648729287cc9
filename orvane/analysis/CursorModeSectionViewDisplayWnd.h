#pragma once
// The section panel's preview: the profile of the section line drawn with the section curve on
// grey, with the line's axis texts. User-interface thread only.

#include <QImage>
#include <QWidget>

#include "orvane/analysis/CursorModeSectionViewNewDlg.h"
#include "zam/TWin.h"

class CKyvPage;

class CCursorModeSectionViewDisplayWnd : public QWidget, public CTWin {
public:
    static constexpr UINT ID = 8195;
    static constexpr UINT IDC_PLACE = 8566;

    explicit CCursorModeSectionViewDisplayWnd(QWidget* parent = nullptr);

    // Draws the line's profile into the memory picture.
    void UpdateSectionPlot(const tagSectionViewCMLineParams& line);
    const QImage& GetPicture() const { return m_picture; }

    // The profile of the line from (x1, y1) to (x2, y2) in page pixels: max(|dx|, |dy|) samples
    // one pixel apart along the major axis, the minor one advancing by the slope, each the page's
    // value there with points across.
    static std::vector<float> SectionProfile(CKyvPage& page, int x1, int y1, int x2, int y2, int pointsAcross);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    tagSectionViewCMLineParams m_line;
    QImage m_picture;
};
