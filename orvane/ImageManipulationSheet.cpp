/*
 * An event node that passes its contrast settings on to an image window and leaves its parent node
 * when destroyed.
 */
#include "orvane/ImageManipulationSheet.h"

#include <cwchar>

#include "orvane/ImageDisplayFrameWnd.h"

const wchar_t* const CImageManipulationSheet::NODE_TYPE = L"ImageManipulationSheet";

CImageManipulationSheet::CImageManipulationSheet(int kind) : CEventNode(L"ImageManipulationSheet"), m_nKind(kind)
{
}

CImageManipulationSheet::~CImageManipulationSheet()
{
    // The parent must not keep a pointer to a destroyed child.
    if (CEventNode* parent = GetParentNode())
        parent->RemoveChild(this);
}

int CImageManipulationSheet::IsDerivedFrom(const wchar_t* type) const
{
    if (type != nullptr && std::wcscmp(type, NODE_TYPE) == 0)
        return 1;
    return CEventNode::IsDerivedFrom(type);
}

void CImageManipulationSheet::UpdateImage(int flag)
{
    if (m_pImageWnd == nullptr)
        return;
    // The change flag and the contrast are set before the page is updated and the image
    // invalidated for repainting.
    m_pImageWnd->SetContrastChanged(flag);
    m_pImageWnd->SetContrast(m_sContrast);
    m_pImageWnd->UpdatePage();
    m_pImageWnd->InvalidateImage();
}
