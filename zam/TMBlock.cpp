/*
 * Lays out, draws and hit-tests a block whose size follows its picture, its visible pins and its
 * name. Draw drives the work: while m_bPinInfo is set, UpdatePinInfo rebuilds the pins and then
 * computes the rectangle and the pin points, which DrawPin and HitTest read later. Pin points are
 * relative to the top-left corner of m_rect, so moving a block needs no new layout. A changed pin
 * count, name or picture does not reach the layout until the flag is set again or an update method
 * is called.
 */
#include "zam/TMBlock.h"

#include <algorithm>
#include <new>
#include <optional>

#include <QBrush>
#include <QColor>
#include <QPen>

#include "platform/Files.h"
#include "zam/InputState.h"
#include "zam/TDGroupObject.h"
#include "zam/TGraphics.h"
#include "zam/TGraphicsPath.h"
#include "zam/TMBlockTool.h"
#include "zam/TMConnectNotify.h"
#include "zam/TMConnector.h"

const CTType CTMBlock::ms_ClassType(&CTDRectObject::GetClassType(), L"CTMBlock", &CTMBlock::CreateObject);

namespace {

constexpr float kPinPitch = 15.0f;
constexpr float kPinBoxWidth = 15.0f;
constexpr float kPinBoxHeight = 10.0f;

// One setting shared by all blocks; an empty optional means the program's folder.
std::optional<std::filesystem::path>& PictureFolderSetting()
{
    static std::optional<std::filesystem::path> folder;
    return folder;
}

// Arial 9 pt as the 96-dpi screen showed it, so the layout does not follow the display.
QFont BlockNameFont()
{
    QFont font = CTGraphics::MakeFont(L"Arial", 9, Gdiplus::FontStyleRegular);
    // 9 pt at 96 dpi is 9 * 96 / 72 = 12 pixels. Setting the pixel size replaces the point size
    // that MakeFont gave.
    font.setPixelSize(12);
    return font;
}

QColor FromColorRef(COLORREF color)
{
    // A COLORREF keeps red in its lowest byte, the reverse of Qt's packed order, so the channels
    // are passed one by one.
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color), 255);
}

// The height a side needs: one pitch between neighbouring pins and 15 free above the first and
// below the last. Three pins take 2 * 15 + 30 = 60; a side without visible pins takes none.
int PinSide(int visible)
{
    return visible > 0 ? (visible - 1) * static_cast<int>(kPinPitch) + 30 : 0;
}

}  // namespace

CTMBlock::CTMBlock()
{
    m_rect = CTRectF(0.0f, 0.0f, 10.0f, 10.0f);
}

CTMBlock::~CTMBlock()
{
    // In a destructor the virtual call reaches this class's version, not a derived override.
    ResetPinInfo();
}

void CTMBlock::SetPictureFolder(const std::filesystem::path& folder)
{
    if (folder.empty())
        PictureFolderSetting().reset();
    else
        PictureFolderSetting() = folder;
}

std::filesystem::path CTMBlock::GetPictureFolder()
{
    const auto& folder = PictureFolderSetting();
    return folder ? *folder : platform::ProgramFolder();
}

CTMBlockPin* CTMBlock::CreatePinInfo()
{
    try {
        return new CTMBlockPin;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The order matters: positions are given only to pins that exist, and the block's height depends
// on how many of them are visible. The rebuild replaces every pin, and the new ones start with
// empty connector lists.
void CTMBlock::UpdatePinInfo()
{
    AddPinInfo();
    UpdatePinPosition();
    m_bPinInfo = 0;
}

void CTMBlock::AddPinInfo()
{
    ResetPinInfo();
    const int inputs = std::max(0, GetInPinCount());
    const int outputs = std::max(0, GetOutPinCount());
    for (int i = 0; i < inputs; ++i) {
        // A pin that could not be allocated is left out, so the list can be shorter than the count
        // asked for.
        if (CTMBlockPin* pin = CreatePinInfo())
            m_inPins.emplace_back(pin);
    }
    for (int i = 0; i < outputs; ++i) {
        if (CTMBlockPin* pin = CreatePinInfo())
            m_outPins.emplace_back(pin);
    }
}

void CTMBlock::ResetPinInfo()
{
    m_inPins.clear();
    m_outPins.clear();
}

// Computes the block's size first and then spreads each side's visible pins around the vertical
// middle. With 60 needed for three inputs and a name 15 high, the height is 75 and the inputs sit
// at (75 - 60) / 2 + 15 = 22.5, then 37.5 and 52.5.
void CTMBlock::UpdatePinPosition()
{
    const QImage* image = GetImage();
    m_imageSize = image ? CSize(image->width(), image->height()) : CSize(0, 0);

    const int inSide = PinSide(GetVisibleCount(1));
    const int outSide = PinSide(GetVisibleCount(0));
    // Needs the taller pin side or the picture with 3 free above and below, and at least 10; the
    // name's height is added afterwards.
    float height = static_cast<float>(std::max({inSide, outSide, 10, m_imageSize.cy + 6}));
    float width = m_imageSize.cx + 6 > 20 ? static_cast<float>(m_imageSize.cx + 6) : 20.0f;

    // The name may wrap relative to the width found so far, so that width must be known first; the
    // name can then widen the block.
    GetNameSize(m_nameSize, width, height);
    width = std::max(width, static_cast<float>(m_nameSize.cx));
    height += static_cast<float>(m_nameSize.cy);

    // These kinds keep a larger size they already have, while other blocks shrink back to their
    // content.
    if (IsStateItem() || IsDescriptionItem() || IsScriptItem()) {
        width = std::max(width, m_rect.Width);
        height = std::max(height, m_rect.Height);
    }
    m_rect.Width = width;
    m_rect.Height = height;

    float y = (height - static_cast<float>(inSide)) / 2 + kPinPitch;
    for (const auto& pin : m_inPins) {
        if (!pin->IsPinVisible())
            continue;
        pin->SetPosition(CTPointF(0.0f, y));
        y += kPinPitch;
    }
    y = (height - static_cast<float>(outSide)) / 2 + kPinPitch;
    for (const auto& pin : m_outPins) {
        if (!pin->IsPinVisible())
            continue;
        pin->SetPosition(CTPointF(width, y));
        y += kPinPitch;
    }
}

// A block starts a chain when no connector ends at an input; one without input pins counts as a
// start too.
int CTMBlock::IsStartItem() const
{
    for (const auto& pin : m_inPins) {
        if (!pin->GetConnectors().empty())
            return 0;
    }
    return 1;
}

int CTMBlock::AddBlock(CTMBlock*, const CTPointF&)
{
    return 0;
}

int CTMBlock::AddConnector(CTMConnector*)
{
    return 0;
}

int CTMBlock::RemoveConnector(CTMConnector*)
{
    return 0;
}

int CTMBlock::HitTestPin(const CTPointF&, unsigned, CTMBlock*, CTMBlockPin**, CTMBlock**)
{
    return -1;
}

// Loads the picture on first use and keeps it. The flag is set before loading, so a missing file
// is not looked for again at every drawing, and a picture folder set later has no effect on a
// block that has already tried.
const QImage* CTMBlock::GetImage()
{
    if (!m_bImageTried) {
        m_bImageTried = true;
        auto image = std::make_unique<QImage>();
        const std::filesystem::path file = GetPictureFolder() / "img1.JPG";
        if (image->load(QString::fromStdString(file.string())) && !image->isNull())
            m_pImage = std::move(image);
    }
    return m_pImage.get();
}

// Tells the diagram or container above the block's layer about the disconnection. Nothing is sent
// unless the parent is a group object that itself has a parent.
void CTMBlock::OnDisconnect()
{
    if (!dynamic_cast<CTDGroupObject*>(GetParentNode()))
        return;
    CTTreeNode* owner = GetParentNode()->GetParentNode();
    if (!owner)
        return;
    STMConnectNotify record;
    record.pOwner = dynamic_cast<CTDObject*>(owner);
    record.pSourceBlock = this;
    NTModelNotify::Send(owner, NTModelNotify::kDisconnect, this, &record);
}

int CTMBlock::GetVisibleCount(int which) const
{
    const PinArray& pins = which == 1 ? m_inPins : m_outPins;
    return static_cast<int>(std::count_if(pins.begin(), pins.end(), [](const auto& pin) { return pin->IsPinVisible() != 0; }));
}

// Measures the name on one generous line first and wraps it only when it is wider than one and a
// half times the block. For a block 100 wide, a name measuring 220 is measured again within 150
// and reported as 151 wide.
void CTMBlock::GetNameSize(CSize& out, float width, float)
{
    const std::wstring name = GetName();
    if (name.empty()) {
        // A nameless block still gets a non-zero size.
        out = CSize(1, 1);
        return;
    }
    const QFont font = BlockNameFont();
    CTSizeF measured = CTGraphics::MeasureStringOnScreen(name, font, CTSizeF(500.0f, 100.0f), Qt::AlignHCenter);
    const float widest = 1.5f * width;
    if (measured.Width > widest) {
        measured = CTGraphics::MeasureStringOnScreen(name, font, CTSizeF(widest, 100.0f), Qt::AlignHCenter);
        measured.Width = widest;
    }
    // The cast drops the fraction, so 1 is added first to keep the text from being cut.
    out = CSize(static_cast<LONG>(measured.Width + 1), static_cast<LONG>(measured.Height + 1));
}

void CTMBlock::GetParentRect(CTRectF& out)
{
    if (CTDObject* container = GetContainerParent())
        out = container->GetRect();
    else
        out = CTRectF(0.0f, 0.0f, 0.0f, 0.0f);
}

void CTMBlock::Draw(CTDGC& gc)
{
    // The layout must precede the drawing, since it sets the rectangle and picture size used
    // below.
    if (m_bPinInfo)
        UpdatePinInfo();
    const bool smooth = gc.testRenderHint(QPainter::Antialiasing);
    gc.setRenderHint(QPainter::Antialiasing, true);

    CTGraphicsPath body;
    body.AddRoundRectangle(m_rect.X, m_rect.Y, m_rect.Width, m_rect.Height, 4.0f);
    gc.fillPath(body, QBrush(FromColorRef(m_crFill)));

    DrawImage(gc);

    gc.save();
    gc.setFont(BlockNameFont());
    gc.setPen(FromColorRef(m_crText));
    // Bottom alignment puts the name into the strip that the layout added below the picture; font
    // and wrapping match those used for measuring.
    gc.drawText(QRectF(m_rect), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                QString::fromStdWString(GetName()));
    gc.restore();

    DrawPin(gc, m_inPins, 0);
    DrawPin(gc, m_outPins, 1);

    // The caller's painter gets back the smoothing it came with.
    gc.setRenderHint(QPainter::Antialiasing, smooth);
    m_bPinInfo = 0;
}

void CTMBlock::DrawImage(CTDGC& gc)
{
    const QImage* image = GetImage();
    if (!image)
        return;
    // Centred across, 3 below the top edge: half of the 6 that the layout adds to the picture's
    // height.
    const float x = m_rect.X + (m_rect.Width - static_cast<float>(m_imageSize.cx)) / 2;
    const float y = m_rect.Y + 3;
    gc.drawImage(QRectF(x, y, m_imageSize.cx, m_imageSize.cy), *image);
}

void CTMBlock::DrawPin(CTDGC& gc, const PinArray& pins, int isOutput)
{
    if (pins.empty())
        return;
    const std::filesystem::path folder = GetPictureFolder() / "Images";
    gc.save();
    // Pin points count from the block's corner, so the painter is moved there.
    gc.translate(m_rect.X, m_rect.Y);
    for (const auto& pin : pins) {
        if (!pin->IsPinVisible())
            continue;
        const int shape = pin->GetShapeType();
        // Other shape types are not drawn here, though a visible pin of such a type still takes
        // hits.
        if (shape != 0 && shape != 1)
            continue;
        const bool valid = shape == 1 && pin->IsValid();
        const char* name = isOutput ? (valid ? "control-output-pinValid.png" : "control-output-pin.png")
                                    : (valid ? "control-input-pinValid.png" : "control-input-pin.png");
        QImage picture;
        // An unreadable picture leaves only its own pin undrawn.
        if (!picture.load(QString::fromStdString((folder / name).string())))
            continue;
        const CTPointF& at = pin->GetPosition();
        // Input pictures begin 9 to the left of the block's edge, output pictures right at the
        // edge.
        const float x = isOutput ? at.X : at.X - 9;
        gc.drawImage(QPointF(x, at.Y - 5), picture);
    }
    gc.restore();
}

// Tests the pins before the body, inputs before outputs, so a pin wins where it overlaps the
// block. A matrix that cannot be inverted hits nothing.
unsigned CTMBlock::HitTest(const Gdiplus::Matrix& m, const CTPointF& point)
{
    bool invertible = false;
    Gdiplus::Matrix inverse = m.inverted(&invertible);
    if (!invertible)
        return kHitNothing;
    GetMatrix(inverse);
    const QPointF mapped = inverse.map(QPointF(point.X, point.Y));
    const auto x = static_cast<float>(mapped.x());
    const auto y = static_cast<float>(mapped.y());
    const auto find = [&](const PinArray& pins, unsigned base) -> unsigned {
        for (size_t i = 0; i < pins.size(); ++i) {
            const CTMBlockPin& pin = *pins[i];
            if (!pin.IsPinVisible())
                continue;
            // The box reaches from 5 left to 10 right of the pin point, and 5 above and below it.
            const Gdiplus::RectF box(m_rect.X + pin.GetPosition().X - 5, m_rect.Y + pin.GetPosition().Y - 5,
                                     kPinBoxWidth, kPinBoxHeight);
            // The code carries the index in the whole list, hidden pins included: the third input
            // is 1026, the second output 1537. CTMBlockTool subtracts the base again, so both must
            // change together. The ranges leave room for 512 pins a side.
            if (box.Contains(x, y))
                return base + static_cast<unsigned>(i);
        }
        return kHitNothing;
    };
    unsigned code = find(m_inPins, kHitInPin);
    if (code == kHitNothing)
        code = find(m_outPins, kHitOutPin);
    if (code != kHitNothing)
        return code;
    return CTDObject::HitTest(m, point);
}

int CTMBlock::SetCursor(unsigned hitCode)
{
    if (hitCode >= kHitInPin && hitCode < kHitPinEnd) {
        GetInputState().SetCursor(IDC_UPARROW);
        return 1;
    }
    return CTDObject::SetCursor(hitCode);
}

CTDObjectTool* CTMBlock::CreateObjectTool() const
{
    try {
        return new CTMBlockTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CTDObject* CTMBlock::GetContainerParent()
{
    CTTreeNode* layer = GetParentNode();
    return layer ? dynamic_cast<CTDObject*>(layer->GetParentNode()) : nullptr;
}

// Corrects the step by however far the moved block sticks out of the shrunken container, read from
// their union. With the inner area ending at 95, a step of 10 that takes the right edge to 100
// becomes 10 - 5 = 5. The base class then has the final word on the corrected step.
int CTMBlock::ValidateMove(float& dx, float& dy)
{
    CTDObject* container = GetContainerParent();
    if (!container)
        return 0;
    Gdiplus::RectF moved = m_rect;
    moved.Offset(dx, dy);
    Gdiplus::RectF inner = container->GetRect();
    inner.Inflate(-kContainerMargin, -kContainerMargin);
    Gdiplus::RectF both;
    Gdiplus::RectF::Union(both, inner, moved);
    dx += (inner.X - both.X) + (inner.GetRight() - both.GetRight());
    dy += (inner.Y - both.Y) + (inner.GetBottom() - both.GetBottom());
    return CTDObject::ValidateMove(dx, dy);
}

// Runs the base removal first and tries both pin lists whatever it returned; the result is 1 only
// when all three succeeded.
int CTMBlock::OnRemove()
{
    const int removed = CTDObject::OnRemove();
    const int inputs = DeleteConnectors(m_inPins);
    const int outputs = DeleteConnectors(m_outPins);
    return removed && inputs && outputs ? 1 : 0;
}

int CTMBlock::DeleteConnectors(PinArray& pins)
{
    for (const auto& pin : pins) {
        // Works on a copy, because a removal that reaches CTMBlockPin::RemoveConnector erases from
        // the pin's own list and would break the loop.
        const std::vector<CTMConnector*> connectors = pin->GetConnectors();
        for (CTMConnector* connector : connectors) {
            if (!RemoveObject(connector, 0))
                return 0;
        }
    }
    return 1;
}
