/*
 * Joins a property page to the event-node tree: one caption names both bases, and the page takes
 * itself out of its parent node on destruction.
 */
#include "orvane/image/ImageManipulationPage.h"

#include <cwchar>

const wchar_t* const CImageManipulationPage::NODE_TYPE = L"ImageManipulationPage";

CImageManipulationPage::CImageManipulationPage(const std::wstring& caption, CImageManipulationSheet* sheet,
                                               QWidget* parent)
    : CPropertyPageExt(caption, parent), CEventNode(caption), m_pSheet(sheet)
{
}

CImageManipulationPage::~CImageManipulationPage()
{
    if (CEventNode* parent = GetParentNode())
        parent->RemoveChild(this);
}

int CImageManipulationPage::IsDerivedFrom(const wchar_t* type) const
{
    // Compared by text, so a string at another address matches too.
    if (type != nullptr && std::wcscmp(type, NODE_TYPE) == 0)
        return 1;
    return CEventNode::IsDerivedFrom(type);
}
