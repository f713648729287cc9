/*
 * Turns mouse and keyboard input on the power spectrum pane into filter regions and has the frame
 * apply them. Presses, moves and releases go to the selection tool, which works on a region group
 * hung under a root object as large as the pane. A finished drag or a deletion ends in the frame's
 * ApplyFilterOnFourierPowerPage, while UndoLastFiler and RemoveFilters just change the group and
 * repaint. GetRegionsInPage converts the regions from pane pixels to page pixels through the pixel
 * map.
 */
#include "orvane/analysis/ImageFourierPowerPageView.h"

#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "zam/Wnd.h"

// The tree's root: the pane's client rectangle; changes repaint the pane.
class CImageFourierPowerPageView::CRoot : public CKyvDrawObject {
public:
    explicit CRoot(CImageFourierPowerPageView& view) : m_view(view) { SetWindow(&view); }
    // The loop ends because RemoveChild unlinks the first child, so GetFirst moves on to the next
    // one. The group itself belongs to the view, not to the root.
    ~CRoot() override
    {
        while (GetFirst() != nullptr)
            RemoveChild(GetFirst());
    }
    void GetRect(CTRectF& r) override { r = CTRectF(0.0f, 0.0f, static_cast<float>(m_view.width()), static_cast<float>(m_view.height())); }
    void GetClipRect(CTRectF& r) override { GetRect(r); }
    void UpdateDisplay(CKyvDrawObject* /*pObj*/) override { m_view.update(); }
    void UpdateData(int /*kind*/, CKyvDrawObject* /*pObj*/) override { m_view.update(); }

private:
    CImageFourierPowerPageView& m_view;
};

namespace {

UINT MouseFlags(const QMouseEvent& event)
{
    // Qt leaves the button just released out of buttons(), so the flags of a left release come
    // without MK_LBUTTON.
    UINT flags = 0;
    if ((event.buttons() & Qt::LeftButton) != 0)
        flags |= MK_LBUTTON;
    if ((event.modifiers() & Qt::ShiftModifier) != 0)
        flags |= MK_SHIFT;
    return flags;
}

CPoint PointOf(const QMouseEvent& event)
{
    const QPoint p = event.position().toPoint();
    return CPoint(p.x(), p.y());
}

}  // namespace

CImageFourierPowerPageView::CImageFourierPowerPageView(CImageMDIChildFrm& frame, QWidget* parent)
    : CImageFourierPageView(frame, 3, parent),
      m_pRoot(std::make_unique<CRoot>(*this)),
      m_pGroup(std::make_unique<CImageFourierGrpObject>()),
      m_pTool(std::make_unique<CImageFourierSelectionTool>())
{
    // With tracking on, moves arrive with no button held too, so the tool also follows a hovering
    // mouse.
    setMouseTracking(true);
    m_pRoot->AppendChild(m_pGroup.get());
    m_pTool->SetWindow(this);
    m_pTool->SetActiveGroup(m_pGroup.get());
    m_pTool->SetDefaultObject(m_pGroup.get());
    m_pGroup->SetSelectionTool(m_pTool.get());
}

// Root, group and tool hold plain pointers to one another, so the ties are cut here while all
// three still exist. The members then go in reverse order of declaration: tool, group, root.
CImageFourierPowerPageView::~CImageFourierPowerPageView()
{
    m_pTool->DeSelectAll();
    m_pTool->SetDefaultObject(nullptr);
    m_pGroup->RemoveAll();
    m_pRoot->RemoveChild(m_pGroup.get());
}

std::vector<SFourierRegion> CImageFourierPowerPageView::GetRegionsInPage() const
{
    std::vector<SFourierRegion> regions;
    const fotrix::SPixMap* map = GetPixMap();
    if (map == nullptr)
        return regions;
    // Transform changes its coordinates in place; the lambda takes them by value, so the region's
    // own numbers stay untouched.
    const auto toPage = [map](float x, float y) {
        fotrix::CImageDisplayProcessor::Transform(x, y, TRUE, map->sTransform);
        return QPointF(x, y);
    };
    for (const auto& region : m_pGroup->GetRegions()) {
        const CTPointF c = region->GetCenter();
        const CTSizeF s = region->GetSize();
        // Half sizes come from the distance between the transformed centre and corner. At two pane
        // pixels per page pixel, a region 40 wide has its corner 20 from the centre and gets a
        // halfWidth of 10. The absolute values cover negative sizes and a flipped axis.
        const QPointF centre = toPage(c.X, c.Y);
        const QPointF corner = toPage(c.X + std::fabs(s.Width) / 2, c.Y + std::fabs(s.Height) / 2);
        regions.push_back({static_cast<float>(centre.x()), static_cast<float>(centre.y()),
                           static_cast<float>(std::fabs(corner.x() - centre.x())),
                           static_cast<float>(std::fabs(corner.y() - centre.y())), region->GetShapeType()});
    }
    return regions;
}

void CImageFourierPowerPageView::UndoLastFiler()
{
    m_pGroup->RemoveLast();
    update();
}

void CImageFourierPowerPageView::RemoveFilters()
{
    m_pGroup->RemoveAll();
    update();
}

void CImageFourierPowerPageView::DrawOverlay(QPainter& painter)
{
    m_pGroup->Draw(&painter);
    m_pTool->Draw(&painter);
}

void CImageFourierPowerPageView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    m_frame.RefreshSplitter(this);
    if (event->button() != Qt::LeftButton)
        return;
    // The mode serves one click: it is switched off before the frame is called, and the tool does
    // not see this press, so no region starts.
    if (m_bAddPoint) {
        m_bAddPoint = false;
        m_frame.AddFourierPointAt(event->position().toPoint());
        return;
    }
    m_pTool->OnLButtonDown(MouseFlags(*event), PointOf(*event));
    update();
}

void CImageFourierPowerPageView::mouseMoveEvent(QMouseEvent* event)
{
    m_pTool->OnMouseMove(MouseFlags(*event), PointOf(*event));
    // A hovering mouse changes no region, so only a drag with the left button repaints.
    if ((event->buttons() & Qt::LeftButton) != 0)
        update();
}

void CImageFourierPowerPageView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only if the tool took the press; one that follows an added point or another
    // button does not run the filter.
    if (event->button() != Qt::LeftButton || !m_pTool->IsPressed())
        return;
    m_pTool->OnLButtonUp(MouseFlags(*event), PointOf(*event));
    update();
    m_frame.ApplyFilterOnFourierPowerPage();
}

void CImageFourierPowerPageView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Delete) {
        CImageFourierPageView::keyReleaseEvent(event);
        return;
    }
    // The filter is computed again only when something was really removed.
    if (m_pGroup->RemoveSelected() > 0) {
        update();
        m_frame.ApplyFilterOnFourierPowerPage();
    }
}

void CImageFourierPowerPageView::resizeEvent(QResizeEvent* event)
{
    // The base class handles the new size first, so that ImageRect is asked afterwards and the
    // regions follow the new image size.
    CImageFourierPageView::resizeEvent(event);
    const QRect image = ImageRect();
    m_pGroup->SetImageSize(static_cast<float>(image.width()), static_cast<float>(image.height()));
}
