/*
 * Shows a diagram in a scaled and scrolled view and hands the user's input to tools. Drawing goes
 * through an off-screen bitmap under the matrix from GetMatrix; mouse points go back through the
 * inverse of that matrix, so tools work in diagram units that match what is drawn. View size,
 * scale and origin also give the scroll bars, which are set by notifications. OnInitialUpdate
 * supplies whichever of the selection tool and the diagram is not yet set, and makes the selection
 * tool the current one.
 */
#include "zam/TDCanvas.h"

#include <cstdlib>
#include <new>

#include <QColor>

#include "zam/InputState.h"
#include "zam/TDDiagram.h"
#include "zam/TDEvent.h"
#include "zam/TDObject.h"
#include "zam/TDSelectionTool.h"
#include "zam/TDUITool.h"

const CTType CTDCanvas::ms_ClassType(&CTDUIHandler::GetClassType(), L"CTDCanvas", &CTDCanvas::CreateObject);

CTDCanvas::CTDCanvas() = default;

CTDCanvas::~CTDCanvas()
{
    // The tools may outlive the canvas (someone else may hold them): they must not reach back.
    CTDUITool* tools[] = {m_pTool, m_pSelectionTool};
    for (CTDUITool* tool : tools) {
        if (tool && tool->GetCanvas() == this)
            tool->SetCanvas(nullptr);
    }
    // Both slots may hold the same tool, as they do after OnInitialUpdate; each slot has a
    // reference of its own, so each is released.
    Replace<CTDUITool>(m_pTool, nullptr);
    // The tree's reference to the selection tool goes with the node part.
    Replace<CTDUITool>(m_pSelectionTool, nullptr);
    Replace<CTDDiagram>(m_pDiagram, nullptr);
}

// Moves a slot's reference to another object. The new object is referenced first, and the slot
// already points to it when the old one is released, because Release may destroy the old object
// and nothing should then find it through the slot.
template <class T>
void CTDCanvas::Replace(T*& slot, T* replacement)
{
    if (slot == replacement)
        return;
    if (replacement)
        replacement->AddRef();
    T* old = slot;
    slot = replacement;
    if (old)
        old->Release(0);
}

CTDDiagram* CTDCanvas::CreateDiagram() const
{
    try {
        return new CTDDiagram;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CTDSelectionTool* CTDCanvas::CreateSelectionTool() const
{
    try {
        return new CTDSelectionTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CTDCanvas::Draw(CTDGC& gc)
{
    // SetSize normally makes the buffer; it is made here only if there is none yet.
    if (!m_dblBuffer.GetBitmap() && !m_dblBuffer.EnsureSize(Gdiplus::Size(m_rect.Width, m_rect.Height)))
        return;
    CTBitmap* bitmap = m_dblBuffer.GetBitmap();
    {
        // The inner block ends the painting on the bitmap before the bitmap itself is drawn to gc.
        CTGraphics graphics(bitmap);
        if (!graphics.isActive())
            return;
        // The background is filled before the matrix is set, so it covers the view in pixels
        // whatever the scale and origin are.
        DrawBkGnd(graphics);
        Gdiplus::Matrix m;
        GetMatrix(m);
        graphics.setWorldTransform(m, true);
        if (m_pDiagram)
            m_pDiagram->Draw(graphics);
        // Drawn after the diagram so that the selection marks lie on top of it, under the same
        // matrix.
        if (CTDSelectionTool* selection = GetSelectionTool())
            selection->DrawSelection(graphics);
    }
    gc.drawImage(QPointF(0, 0), *bitmap, QRectF(0, 0, m_rect.Width, m_rect.Height));
}

void CTDCanvas::DrawBkGnd(CTDGC& gc)
{
    gc.fillRect(QRectF(m_rect.X, m_rect.Y, m_rect.Width, m_rect.Height), QColor(255, 255, 255, 255));
}

void CTDCanvas::Print(CTDGC&) {}

void CTDCanvas::UpdateScrollBar()
{
    float rw = 0;
    float rh = 0;
    GetRenderSize(rw, rh);
    const struct {
        int bar;
        float render;
        int page;
        float origin;
    } bars[] = {{SB_HORZ, rw, m_rect.Width, m_ptOrigin.X}, {SB_VERT, rh, m_rect.Height, m_ptOrigin.Y}};
    for (const auto& b : bars) {
        if (b.render == 0) {
            SetScrollRange(b.bar, 0, 0, 1, 1);
        } else {
            // The range goes out without a redraw and the position after it with one, so each bar
            // asks for a single redraw. A diagram 400 wide at scale 1.5 in a view 200 wide gives
            // the range 0 to 600 with a page of 200.
            SetScrollRange(b.bar, 0, static_cast<int>(b.render), b.page, 0);
            SetScrollPos(b.bar, static_cast<int>(b.origin), 1);
        }
    }
    SendNotify(kNotifyRepaint, nullptr);
}

// Gives how far the origin can move on each axis: the render size less the view, but not below 0.
// A render width of 600 in a view of 200 leaves 400.
void CTDCanvas::GetScrollableSize(float& width, float& height) const
{
    float rw = 0;
    float rh = 0;
    GetRenderSize(rw, rh);
    width = rw - static_cast<float>(m_rect.Width);
    height = rh - static_cast<float>(m_rect.Height);
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
}

void CTDCanvas::GetScrollable(int& horizontal, int& vertical)
{
    float sw = 0;
    float sh = 0;
    GetScrollableSize(sw, sh);
    horizontal = sw > 0 ? 1 : 0;
    vertical = sh > 0 ? 1 : 0;
}

int CTDCanvas::IsScrollable(int bar)
{
    float rw = 0;
    float rh = 0;
    GetRenderSize(rw, rh);
    if (bar == SB_HORZ)
        return rw > static_cast<float>(m_rect.Width) ? 1 : 0;
    if (bar == SB_VERT)
        return rh > static_cast<float>(m_rect.Height) ? 1 : 0;
    return 0;
}

void CTDCanvas::SetScrollRange(int bar, int minimum, int maximum, int page, int redraw)
{
    SScrollNotify record;
    record.nBar = bar;
    record.nMin = minimum;
    record.nMax = maximum;
    record.nPage = page;
    record.nRedraw = redraw;
    SendNotify(kNotifyScrollRange, &record);
}

void CTDCanvas::SetScrollPos(int bar, int position, int redraw)
{
    SScrollNotify record;
    record.nBar = bar;
    record.nPos = position;
    record.nRedraw = redraw;
    SendNotify(kNotifyScrollPos, &record);
}

void CTDCanvas::GetDiagramSize(float& width, float& height) const
{
    if (!m_pDiagram) {
        // With no diagram the size counts as 1 by 1, so at scale 1 the render size is not 0 and
        // UpdateScrollBar does not take its empty branch.
        width = 1;
        height = 1;
        return;
    }
    m_pDiagram->GetSize(width, height);
}

void CTDCanvas::GetRenderSize(float& width, float& height) const
{
    float dw = 0;
    float dh = 0;
    GetDiagramSize(dw, dh);
    // The aspect factor stretches the height alone: 100 by 100 at scale 2 and aspect 0.5 renders
    // as 200 by 100.
    width = dw * m_fScale;
    height = dh * m_fScale * m_fAspect;
}

void CTDCanvas::Update()
{
    UpdateScrollBar();
}

// Puts the view's transform in front of what m already holds; a kind other than 1 leaves m as it
// is. Although the method is const, it rewrites m_ptOffset, which then holds the centring margins
// of the latest call.
void CTDCanvas::GetMatrix(Gdiplus::Matrix& m, int kind) const
{
    if (kind != 1)
        return;
    m_ptOffset = CTPointF(0.0f, 0.0f);
    float tx = -m_ptOrigin.X;
    float ty = -m_ptOrigin.Y;
    if (m_nFlags & kFlagCentre) {
        float rw = 0;
        float rh = 0;
        GetRenderSize(rw, rh);
        // On an axis where the diagram is smaller than the view, half the free space replaces the
        // scroll origin: a render width of 200 in a view of 500 gives a shift of 150.
        if (rw < static_cast<float>(m_rect.Width)) {
            tx = (static_cast<float>(m_rect.Width) - rw) / 2;
            m_ptOffset.X = tx;
        }
        if (rh < static_cast<float>(m_rect.Height)) {
            ty = (static_cast<float>(m_rect.Height) - rh) / 2;
            m_ptOffset.Y = ty;
        }
    }
    // In Qt's matrix product the left factor acts first, so a point is scaled and then shifted,
    // which makes the origin a distance in render units. At scale 2 and origin 30, diagram x 50
    // becomes 100 - 30 = 70.
    m = QTransform::fromTranslate(tx, ty) * m;
    m = QTransform::fromScale(m_fScale, m_fScale * m_fAspect) * m;
}

void CTDCanvas::GetMatrix(Gdiplus::Matrix& m) const
{
    GetMatrix(m, 1);
}

void CTDCanvas::OnKillFocus()
{
    if (m_pTool)
        m_pTool->OnKillFocus();
}

int CTDCanvas::OnLButtonDown(CTMouseEvent&)
{
    return 0;
}

intptr_t CTDCanvas::OnToolHitTest(CPoint point, TOOLINFO* info)
{
    if (!info)
        return -1;
    info->rect = RECT{point.x - 10, point.y - 10, point.x + 10, point.y + 10};
    if (!m_pWindow)
        return -1;
    POINT screen = point;
    m_pWindow->ClientToScreen(screen);
    // When another window covers the point, no tip is shown for what lies beneath it.
    if (m_pWindow->WindowFromPoint(screen) != m_pWindow)
        return -1;
    // The point is not passed on: the object is the one that the selection tool currently reports
    // as hit.
    CTDSelectionTool* selection = GetSelectionTool();
    CTDObject* object = selection ? selection->GetHitObject() : nullptr;
    if (!object)
        return -1;
    std::wstring text;
    if (!object->GetToolTipText(text))
        return -1;
    info->uId = reinterpret_cast<uintptr_t>(object);
    // uId holds the object's address, not a window handle, so the flag that says otherwise must be
    // cleared. The same address is returned as the hit code, which tells one object's tip from
    // another's.
    info->uFlags &= ~TTF_IDISHWND;
    info->text = std::move(text);
    return reinterpret_cast<intptr_t>(object);
}

// Each step returns 0 on failure and leaves what was made before it in place. A later call finds
// those parts set and does not make them again.
int CTDCanvas::OnInitialUpdate()
{
    if (!CTDUIHandler::OnInitialUpdate())
        return 0;

    // A tool set beforehand is kept. Otherwise the factories up the tree are asked first, and the
    // standard tool is made only when they give none.
    if (!m_pSelectionTool) {
        // A creator registered under the class name returns the tool itself.
        CTDUITool* tool =
            static_cast<CTDSelectionTool*>(CreateClassObject(CTDSelectionTool::GetClassname(), nullptr));
        if (!tool)
            tool = CreateSelectionTool();
        if (!tool)
            return 0;
        Replace(m_pSelectionTool, tool);
    }
    // A tool that is already a child, as on a second call, must not be appended again.
    if (m_pSelectionTool->GetParentNode() != this)
        AppendChild(*m_pSelectionTool);
    if (!m_pSelectionTool->OnInitialUpdate())
        return 0;
    m_pSelectionTool->SetCanvas(this);

    if (!m_pDiagram) {
        // The result arrives as void*, so the cast is right only if the creator returned a
        // CTDDiagram pointer; a pointer to another base of the object could have a different
        // address.
        CTDDiagram* diagram = static_cast<CTDDiagram*>(CreateClassObject(CTDDiagram::GetClassname(), nullptr));
        if (!diagram)
            diagram = CreateDiagram();
        if (!diagram)
            return 0;
        // Only a diagram made here takes a reference: one given by SetDiagram holds its own.
        Replace(m_pDiagram, diagram);
    }
    if (!m_pDiagram->OnInitialUpdate())
        return 0;

    // This replaces whatever current tool was set before the initial update.
    SetTool(m_pSelectionTool, TOOL_CURRENT);
    return 1;
}

int CTDCanvas::OnSetCursor(const CTPointF& point, unsigned)
{
    CTPointF p = point;
    CanvasToDiagram(p);
    if (m_pTool && m_pTool->SetCursor(p))
        return 1;
    // The arrow serves when there is no tool or the tool sets no cursor; the result is 1 either
    // way.
    GetInputState().SetCursor(IDC_ARROW);
    return 1;
}

int CTDCanvas::OnContextMenu(CWnd* wnd, CPoint screenPoint)
{
    CMenu menu;
    menu.CreatePopupMenu();
    // The selection tool fills the menu and carries out the command, even while another tool is
    // current.
    CTDUITool* selection = m_pSelectionTool;
    if (selection)
        selection->AddContextMenu(&menu);
    CWnd* owner = wnd ? wnd : m_pWindow;
    if (menu.GetMenuItemCount() > 0 && owner) {
        // TPM_RETURNCMD makes the call return the chosen command instead of sending it to the
        // window; 0 means that nothing was chosen.
        const UINT command = owner->TrackPopupMenu(menu, TPM_RETURNCMD | TPM_VERTICAL | TPM_RIGHTBUTTON, screenPoint);
        // The menu may have run a nested loop in which the tools changed.
        if (command != 0 && m_pSelectionTool)
            m_pSelectionTool->OnContextMenu(command);
    }
    return 0;
}

// Common path of the mouse handlers other than the wheel: the point is copied, mapped to diagram
// units and given to the current tool through a pointer to member. The caller's point stays in
// canvas units, and any nonzero answer becomes 1.
int CTDCanvas::Route(RawHandler handler, unsigned flags, const CTPointF& point)
{
    CTPointF p = point;
    CanvasToDiagram(p);
    if (!m_pTool)
        return 0;
    // The tool may be replaced while it handles the input.
    const CTRefPtr<CTDUITool> tool(m_pTool);
    return (static_cast<CTDUIHandler&>(*tool).*handler)(flags, p) ? 1 : 0;
}

int CTDCanvas::OnMouseMove(unsigned flags, const CTPointF& point)
{
    // The cast to RawHandler settles which overload is meant, the one that takes flags and a
    // point.
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnMouseMove), flags, point);
}

int CTDCanvas::OnMouseWheel(unsigned flags, short delta, const CTPointF& point)
{
    CTPointF p = point;
    CanvasToDiagram(p);
    if (!m_pTool)
        return 0;
    // The wheel has its own path because delta does not fit the RawHandler signature; the
    // reference keeps the tool alive during the call, as in Route.
    const CTRefPtr<CTDUITool> tool(m_pTool);
    return static_cast<CTDUIHandler&>(*tool).OnMouseWheel(flags, delta, p) ? 1 : 0;
}

int CTDCanvas::OnLButtonDown(unsigned flags, const CTPointF& point)
{
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnLButtonDown), flags, point);
}

int CTDCanvas::OnLButtonUp(unsigned flags, const CTPointF& point)
{
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnLButtonUp), flags, point);
}

int CTDCanvas::OnLButtonDblClk(unsigned flags, const CTPointF& point)
{
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnLButtonDblClk), flags, point);
}

int CTDCanvas::OnRButtonDown(unsigned flags, const CTPointF& point)
{
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnRButtonDown), flags, point);
}

int CTDCanvas::OnRButtonUp(unsigned flags, const CTPointF& point)
{
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnRButtonUp), flags, point);
}

int CTDCanvas::OnRButtonDblClk(unsigned flags, const CTPointF& point)
{
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnRButtonDblClk), flags, point);
}

int CTDCanvas::OnMButtonDown(unsigned flags, const CTPointF& point)
{
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnMButtonDown), flags, point);
}

int CTDCanvas::OnMButtonUp(unsigned flags, const CTPointF& point)
{
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnMButtonUp), flags, point);
}

int CTDCanvas::OnMButtonDblClk(unsigned flags, const CTPointF& point)
{
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnMButtonDblClk), flags, point);
}

int CTDCanvas::OnXButtonDown(unsigned flags, const CTPointF& point)
{
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnXButtonDown), flags, point);
}

int CTDCanvas::OnXButtonUp(unsigned flags, const CTPointF& point)
{
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnXButtonUp), flags, point);
}

int CTDCanvas::OnXButtonDblClk(unsigned flags, const CTPointF& point)
{
    return Route(static_cast<RawHandler>(&CTDUIHandler::OnXButtonDblClk), flags, point);
}

int CTDCanvas::OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags)
{
    // The selection tool gets a key before the current tool does. m_pTool is read only afterwards,
    // so if the selection tool switches tools and still returns 0, the new one receives the key.
    if (m_pSelectionTool) {
        const CTRefPtr<CTDUITool> selection(m_pSelectionTool);
        if (static_cast<CTDUIHandler&>(*selection).OnKeyDown(nChar, nRepCnt, nFlags))
            return 1;
    }
    if (m_pTool) {
        const CTRefPtr<CTDUITool> tool(m_pTool);
        if (static_cast<CTDUIHandler&>(*tool).OnKeyDown(nChar, nRepCnt, nFlags))
            return 1;
    }
    return 0;
}

int CTDCanvas::OnKeyUp(unsigned, unsigned, unsigned)
{
    return 0;
}

CTRefPtr<CTDUIMouseEvent> CTDCanvas::CreateMouseEvent()
{
    try {
        auto* event = new CTDMouseEvent;
        event->SetCanvas(this);
        event->SetWindow(m_pWnd);
        return CTRefPtr<CTDUIMouseEvent>(event);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void CTDCanvas::SetSize(int width, int height)
{
    m_dblBuffer.EnsureSize(Gdiplus::Size(width, height));
    // The rectangle must be set before Update, which takes the scroll pages from it.
    m_rect.Width = width;
    m_rect.Height = height;
    Update();
}

void CTDCanvas::SetSize(const CTSize& size)
{
    SetSize(size.Width, size.Height);
}

void CTDCanvas::GetDiagramSize(CTSizeF& size) const
{
    GetDiagramSize(size.Width, size.Height);
}

void CTDCanvas::GetRenderSize(CTSizeF& size) const
{
    GetRenderSize(size.Width, size.Height);
}

void CTDCanvas::GetScale(float& x, float& y) const
{
    x = m_fScale;
    y = m_fScale * m_fAspect;
}

void CTDCanvas::GetScale(CTPointF& scale) const
{
    GetScale(scale.X, scale.Y);
}

void CTDCanvas::GetOrigin(float& x, float& y) const
{
    x = m_ptOrigin.X;
    y = m_ptOrigin.Y;
}

void CTDCanvas::SetOrigin(float x, float y, int renderUnits)
{
    // Diagram units are turned into the render units in which the origin is kept: x 10 at scale 2
    // becomes 20.
    if (!renderUnits) {
        x *= m_fScale;
        y *= m_fScale * m_fAspect;
    }
    float sw = 0;
    float sh = 0;
    GetScrollableSize(sw, sh);
    // With a limit of 400, -5 becomes 0 and 450 becomes 400; an axis with nothing to scroll stays
    // at 0.
    const auto clamp = [](float v, float limit) { return limit <= 0 || v < 0 ? 0.0f : v > limit ? limit : v; };
    x = clamp(x, sw);
    y = clamp(y, sh);
    // Compared after clamping, so scrolling on past an end sends no notifications and no repaint.
    if (x == m_ptOrigin.X && y == m_ptOrigin.Y)
        return;
    m_ptOrigin = CTPointF(x, y);
    UpdateScrollBar();
}

void CTDCanvas::CanvasToDiagram(CTPointF& point) const
{
    Gdiplus::Matrix m;
    GetMatrix(m);
    bool invertible = false;
    const Gdiplus::Matrix inverse = m.inverted(&invertible);
    // A scale or aspect of 0 has no inverse; the point then keeps its canvas values. Otherwise the
    // mapping undoes GetMatrix: at scale 2 and origin 30, canvas x 70 gives (70 + 30) / 2 = 50.
    if (!invertible)
        return;
    const QPointF mapped = inverse.map(QPointF(point.X, point.Y));
    point = CTPointF(static_cast<float>(mapped.x()), static_cast<float>(mapped.y()));
}

void CTDCanvas::DiagramToCanvas(CTPointF& point) const
{
    Gdiplus::Matrix m;
    GetMatrix(m);
    const QPointF mapped = m.map(QPointF(point.X, point.Y));
    point = CTPointF(static_cast<float>(mapped.x()), static_cast<float>(mapped.y()));
}

void CTDCanvas::SetWindow(CWnd* window)
{
    // Tool tips and the context menu use m_pWindow, while CreateMouseEvent passes m_pWnd to its
    // events, so the two must be set together.
    m_pWindow = window;
    m_pWnd = window;
}

void CTDCanvas::SetDiagram(CTDDiagram* diagram)
{
    // Before the first initial update there is no selection to clear.
    if (CTDSelectionTool* selection = GetSelectionTool())
        selection->DeselectAll(1);
    // The selection is cleared first because this may release the last reference to the old
    // diagram, whose objects could still be selected. The scroll bars follow the new size the next
    // time UpdateScrollBar runs.
    Replace(m_pDiagram, diagram);
}

// The pointer is lent without a reference; a caller that runs code which may switch tools must
// hold one, as Route does.
CTDUITool* CTDCanvas::GetTool(TOOL_TYPE type)
{
    switch (type) {
    case TOOL_CURRENT:
        return m_pTool;
    case TOOL_SELECTION:
        return m_pSelectionTool;
    }
    return nullptr;
}

const CTDUITool* CTDCanvas::GetTool(TOOL_TYPE type) const
{
    return const_cast<CTDCanvas*>(this)->GetTool(type);
}

CTDSelectionTool* CTDCanvas::GetSelectionTool()
{
    // Null when the slot is empty or holds a tool of another class, which SetTool accepts; callers
    // must test the result.
    return dynamic_cast<CTDSelectionTool*>(m_pSelectionTool);
}

const CTDSelectionTool* CTDCanvas::GetSelectionTool() const
{
    return dynamic_cast<const CTDSelectionTool*>(m_pSelectionTool);
}

void CTDCanvas::SetTool(CTDUITool* tool, TOOL_TYPE type)
{
    switch (type) {
    case TOOL_CURRENT:
        Replace(m_pTool, tool);
        break;
    case TOOL_SELECTION:
        Replace(m_pSelectionTool, tool);
        break;
    default:
        // An unknown type leaves both slots alone, and the tool is not tied to this canvas.
        return;
    }
    if (tool)
        tool->SetCanvas(this);
}

void CTDCanvas::SetScrollBarSize(int width, int height)
{
    m_sizeScrollBar = CTSize(width, height);
    Update();
}

void CTDCanvas::ModifyEditMode(int mask, int on)
{
    // Only the bits in mask change: mode 5 with mask 2 on gives 7, and mode 5 with mask 4 off
    // gives 1.
    if (on)
        m_nEditMode |= mask;
    else
        m_nEditMode &= ~mask;
}
