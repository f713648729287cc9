/*
 * Decides which graph window and chart parts a view's class factory creates. Base constructors run
 * first, so the real-time view overrides only the window creator its base has just registered and
 * keeps the chart parts.
 */
#include "orvane/QuonGraphView.h"

#include "orvane/ClassFactory.h"
#include "orvane/QuonChartParts.h"
#include "orvane/RealTimeGraphWnd.h"

namespace {

void* MakeQuonGraphWnd(const wchar_t*, void*)
{
    return static_cast<CGraphWnd*>(new CQuonGraphWnd);
}

void* MakeRealTimeGraphWnd(const wchar_t*, void*)
{
    return static_cast<CGraphWnd*>(new CRealTimeGraphWnd);
}

void Replace(CClassFactory* factory, const wchar_t* name, CClassFactory::Creator creator)
{
    // Without a factory there is nothing to register, and the call does nothing.
    if (factory == nullptr)
        return;
    factory->RemoveCreator(name);
    factory->AddCreator(name, creator);
}

}  // namespace

CQuonGraphView::CQuonGraphView(QWidget* parent) : CGraphView(parent)
{
    Replace(GetClassFactory(), kGraphWndClass, &MakeQuonGraphWnd);
    if (CClassFactory* factory = GetClassFactory())
        RegisterQuonChartParts(*factory);
}

CRealTimeGraphView::CRealTimeGraphView(QWidget* parent) : CQuonGraphView(parent)
{
    Replace(GetClassFactory(), kGraphWndClass, &MakeRealTimeGraphWnd);
}
