/*
 * Builds the four pages, links the two colour pages to each other and hands the shared contrast to
 * the image window. The links hold plain page pointers, so they must be dropped before a page is
 * deleted.
 */
#include "orvane/image/ImageManipulationSheet.h"

#include <cwchar>

#include "orvane/frames/ImageDisplayFrameWnd.h"
#include "orvane/image/ColorMappingPage.h"
#include "orvane/image/HSVColorWheelPage.h"
#include "orvane/image/ImageManipulationDefaultPage.h"
#include "orvane/image/PlotOrientationPage.h"

const wchar_t* const CImageManipulationSheet::NODE_TYPE = L"ImageManipulationSheet";

CImageManipulationSheet::CImageManipulationSheet(int kind) : CEventNode(L"ImageManipulationSheet"), m_nKind(kind)
{
    m_pColorMappingPage = new CColorMappingPage(this);
    m_pPlotOrientationPage = new CPlotOrientationPage(this);
    m_pColorWheelPage = new CHSVColorWheelPage();
    m_pDefaultPage = new CImageManipulationDefaultPage(this);
    // The same page comes in twice, once through each base: one gives the tab and its caption, the
    // other joins the node tree.
    const auto add = [this](CPropertyPageExt* page, CEventNode* node) {
        AddPage(page, QString::fromStdWString(page->GetCaption()));
        AppendChild(node);
    };
    add(m_pColorMappingPage, m_pColorMappingPage);
    add(m_pPlotOrientationPage, m_pPlotOrientationPage);
    add(m_pColorWheelPage, m_pColorWheelPage);
    add(m_pDefaultPage, m_pDefaultPage);
    // The colour mapping page and the wheel show the same colours: each hears the other's edits.
    m_pColorWheelPage->AddColorInfoUpdateCallBack(&CColorMappingPage::OnColorInfoUpdateCB, m_pColorMappingPage);
    m_pColorMappingPage->AddColorInfoUpdateCallBack(&CHSVColorWheelPage::OnColorInfoUpdateCB, m_pColorWheelPage);
    // The kind is read when the hook runs, so a later SetKind counts.
    m_pColorMappingPage->SetResetOtherPagesHook([this] {
        if (m_nKind != kRealTimeImage)
            m_pPlotOrientationPage->ResetToDefault();
    });
}

CImageManipulationSheet::~CImageManipulationSheet()
{
    if (CEventNode* parent = GetParentNode())
        parent->RemoveChild(this);
    // The pages leave this node while it still exists, each unheard by the other.
    m_pColorWheelPage->RemoveAllColorInfoUpdateCallBack();
    m_pColorMappingPage->RemoveAllColorInfoUpdateCallBack();
    m_pColorMappingPage->SetResetOtherPagesHook({});
    // Deleted here rather than left to Qt: the CEventNode base is destroyed before the widget
    // base, and a page that then left its parent node would reach a dead object.
    delete m_pDefaultPage;
    delete m_pColorWheelPage;
    delete m_pPlotOrientationPage;
    delete m_pColorMappingPage;
}

int CImageManipulationSheet::IsDerivedFrom(const wchar_t* type) const
{
    if (type != nullptr && std::wcscmp(type, NODE_TYPE) == 0)
        return 1;
    return CEventNode::IsDerivedFrom(type);
}

void CImageManipulationSheet::UpdateImage(int flag)
{
    // Without a window the contrast just stays in the sheet.
    if (m_pImageWnd == nullptr)
        return;
    m_pImageWnd->SetContrastChanged(flag);
    m_pImageWnd->SetContrast(m_sContrast);
    m_pImageWnd->UpdatePage();
    m_pImageWnd->InvalidateImage();
}
