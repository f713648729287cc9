#pragma once
// The real-time image frame: a window of its own with the colour-table settings its image is
// drawn with (HSV ends, colour count and direction, the table chosen, automatic scaling). The
// line-by-line display joins it; until then it has no image object and no page.

#include <QMainWindow>

#include "orvane/EventNode.h"
#include "orvane/ImageDisplayFrameWnd.h"
#include "qmvfileformat/ColorRecords.h"
#include "zam/TWin.h"

class CKyvPage;

class CRTImageDisplayFrameWnd : public QMainWindow, public CTWin, public CEventNode, public IImageDisplayFrameWnd {
public:
    // Starts from the image library's default colour table: its HSV ends, colour count and
    // direction; selection and automatic scaling 0.
    explicit CRTImageDisplayFrameWnd(QWidget* parent = nullptr);
    ~CRTImageDisplayFrameWnd() override;
    CRTImageDisplayFrameWnd(const CRTImageDisplayFrameWnd&) = delete;
    CRTImageDisplayFrameWnd& operator=(const CRTImageDisplayFrameWnd&) = delete;

    void SetHSVStartColor(const tagsHSVColor& colour) { m_sHSVStart = colour; }
    void SetHSVEndColor(const tagsHSVColor& colour) { m_sHSVEnd = colour; }
    const tagsHSVColor& GetHSVStartColor() const { return m_sHSVStart; }
    const tagsHSVColor& GetHSVEndColor() const { return m_sHSVEnd; }
    int GetNoOfColors() const { return m_nNoOfColors; }
    void SetNoOfColors(int count) { m_nNoOfColors = count; }
    int GetColorDirection() const { return m_nColorDirection; }
    void SetColorDirection(int direction) { m_nColorDirection = direction; }
    void SetCLUTSelection(int selection) { m_nCLUTSelection = selection; }
    int GetCLUTSelection() const { return m_nCLUTSelection; }
    int GetAutoScale() const { return m_nAutoScale; }
    void SetAutoScale(int autoScale) { m_nAutoScale = autoScale; }
    // The page of the frame's image; null while it has no image object.
    CKyvPage* GetImagePage() const { return nullptr; }

    CWnd* GetHWND() override { return this; }

private:
    tagsHSVColor m_sHSVStart;
    tagsHSVColor m_sHSVEnd;
    int m_nNoOfColors = 0;
    int m_nColorDirection = 0;
    int m_nCLUTSelection = 0;
    int m_nAutoScale = 0;
};
