/*
 * Sets up a frame window whose HSV start and end, number of colours and colour direction begin
 * with the shared values in fotrix::CDisplayParams.
 */
#include "orvane/RTImageDisplayFrameWnd.h"

#include "fotrix/DisplayParams.h"

CRTImageDisplayFrameWnd::CRTImageDisplayFrameWnd(QWidget* parent)
    : QMainWindow(parent),
      CTWin(this),
      m_sHSVStart(fotrix::CDisplayParams::m_HSVStart),
      m_sHSVEnd(fotrix::CDisplayParams::m_HSVEnd),
      m_nNoOfColors(fotrix::CDisplayParams::m_nNoOfColors),
      m_nColorDirection(fotrix::CDisplayParams::m_nColorDirection)
{
}

CRTImageDisplayFrameWnd::~CRTImageDisplayFrameWnd() = default;
