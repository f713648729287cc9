/*
 * Creates, draws and removes the filter regions. A press reaches the selection tool, which passes
 * it on through its base class; on empty space the group makes a region and hands it back to the
 * tool as the selection. Each region is held twice, owned in m_regions and linked as a child, and
 * Remove keeps both lists and the tool's selection in step.
 */
#include "orvane/analysis/ImageFourierObjects.h"

#include <algorithm>

#include <QPainter>

CImageFourierObject::CImageFourierObject(int shape) : m_nShape(shape)
{
    SetNodeName(kName);
    SetFill(1);
    SetFillColor(kColor);
    // The same colour with its alpha forced to full, 0xFF007D7D, so the outline is opaque around a
    // translucent fill.
    SetStrokeColor(kColor | 0xFF000000);
    SetUIRotatable(0);
    SetMinSize(1.0f, 1.0f);
}

void CImageFourierEllipseObject::Draw(QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive() || IsEmpty() != 0 || GetVisible() == 0)
        return;
    const CTPointF c = GetCenter();
    const CTSizeF s = GetSize();
    pDC->save();
    pDC->setRenderHint(QPainter::Antialiasing, true);
    pDC->setPen(Qt::NoPen);
    pDC->setBrush(NKyvDraw::ToColor(GetFillColor()));
    // The size may carry a sign; its absolute value keeps the rectangle well formed about the
    // centre.
    pDC->drawEllipse(QRectF(c.X - std::abs(s.Width) / 2, c.Y - std::abs(s.Height) / 2, std::abs(s.Width), std::abs(s.Height)));
    pDC->restore();
}

CImageFourierGrpObject::CImageFourierGrpObject()
{
    // Transparent: the regions live in the pane's coordinates.
    SetInheritAll(1);
    SetNotSetAll(1);
}

CImageFourierGrpObject::~CImageFourierGrpObject()
{
    // Goes through Remove for each region, so neither the tool nor the child list is left pointing
    // at a freed one. A tool that was set must therefore still exist here.
    RemoveAll();
}

void CImageFourierGrpObject::SetImageSize(float width, float height)
{
    m_fImageWidth = std::max(width, 1.0f);
    m_fImageHeight = std::max(height, 1.0f);
}

int CImageFourierGrpObject::On_LButtonDown(UINT /*flags*/, CPoint point)
{
    std::unique_ptr<CImageFourierObject> region;
    // A shape number other than rectangle or ellipse makes a circle.
    if (m_nShape == CImageFourierObject::kRectangle)
        region = std::make_unique<CImageFourierRectObject>();
    else
        region = std::make_unique<CImageFourierEllipseObject>(m_nShape == CImageFourierObject::kEllipse ? m_nShape
                                                                                                         : CImageFourierObject::kCircle);
    region->SetCenter(CTPointF(static_cast<float>(point.x), static_cast<float>(point.y)));
    // One hundredth of the image each way: 500 pixels wide starts a region at 5.
    region->SetSize(CImageFourierObject::kStartSize * m_fImageWidth, CImageFourierObject::kStartSize * m_fImageHeight);
    CImageFourierObject* made = region.get();
    AppendChild(made);
    m_regions.push_back(std::move(region));
    if (m_pTool != nullptr) {
        const CTPointF at(static_cast<float>(point.x), static_cast<float>(point.y));
        m_pTool->SelectObject(made, true, &at);
    }
    UpdateDisplay(made);
    return 1;
}

void CImageFourierGrpObject::Remove(size_t index)
{
    // The index must be valid. The region is deselected and unlinked first, because the erase
    // destroys it.
    CImageFourierObject* region = m_regions[index].get();
    if (m_pTool != nullptr && m_pTool->GetActiveObject() == region)
        m_pTool->DeSelectAll();
    RemoveChild(region);
    m_regions.erase(m_regions.begin() + static_cast<std::ptrdiff_t>(index));
}

void CImageFourierGrpObject::RemoveLast()
{
    if (!m_regions.empty())
        Remove(m_regions.size() - 1);
}

void CImageFourierGrpObject::RemoveAll()
{
    while (!m_regions.empty())
        Remove(m_regions.size() - 1);
}

int CImageFourierGrpObject::RemoveSelected()
{
    int removed = 0;
    // Runs backwards, since an erase shifts only the entries behind it: with 1 and 3 selected, 3
    // goes first and 1 keeps its place.
    for (size_t i = m_regions.size(); i-- > 0;) {
        if (m_regions[i]->GetSelection() != 0) {
            Remove(i);
            ++removed;
        }
    }
    return removed;
}

CImageFourierSelectionTool::CImageFourierSelectionTool()
{
    SetFlag(kFlagPressOnSelect, true);
}

int CImageFourierSelectionTool::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_bPressed)
        return 0;
    m_bPressed = true;
    // Which region lies under the pointer.
    OnSetCursor(GetWindow(), 0, 0, point);
    return CKyvSelectionTool::OnLButtonDown(flags, point);
}

int CImageFourierSelectionTool::OnLButtonUp(UINT flags, CPoint point)
{
    // Cleared before the base class runs, so IsPressed is already false while the release is
    // handled.
    m_bPressed = false;
    return CKyvSelectionTool::OnLButtonUp(flags, point);
}
