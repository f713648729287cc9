/*
 * Swaps creators on each view's own class factory during construction, so that windows and chart
 * parts requested by name afterwards are the real-time kinds.
 */
#include "orvane/realtime/QuonGraphView.h"

#include "orvane/foundation/ClassFactory.h"
#include "orvane/realtime/QuonChartParts.h"
#include "orvane/realtime/RealTimeGraphWnd.h"

namespace {

void* MakeQuonGraphWnd(const wchar_t*, void*)
{
    return static_cast<CGraphWnd*>(new CQuonGraphWnd);
}

void* MakeRealTimeGraphWnd(const wchar_t*, void*)
{
    return static_cast<CGraphWnd*>(new CRealTimeGraphWnd);
}

}  // namespace

CQuonGraphView::CQuonGraphView(QWidget* parent) : CGraphView(parent)
{
    if (CClassFactory* factory = GetClassFactory()) {
        ReplaceCreator(*factory, kGraphWndClass, &MakeQuonGraphWnd);
        RegisterQuonChartParts(*factory);
    }
}

// The base constructor has already run, so this replaces only the window creator it installed; the
// chart parts' creators stay.
CRealTimeGraphView::CRealTimeGraphView(QWidget* parent) : CQuonGraphView(parent)
{
    if (CClassFactory* factory = GetClassFactory())
        ReplaceCreator(*factory, kGraphWndClass, &MakeRealTimeGraphWnd);
}
