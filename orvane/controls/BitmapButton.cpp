/*
 * A push button drawn from pictures, optionally cut to the shape of a mask picture. LoadBitmaps
 * replaces the whole set and sizes the button to the normal picture; paintEvent then draws
 * whichever picture GetFace picks for the current state.
 */
#include "orvane/controls/BitmapButton.h"

#include <utility>

#include <QPainter>

#include "orvane/controls/DragWnd.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "platform/Format.h"

namespace orvane_bitmap_button {

// The picture of id; null for id 0 and for a picture that does not load.
QImage LoadById(UINT id)
{
    if (id == 0)
        return QImage();
    const std::filesystem::path file = CDragWnd::SkinFolder() / platform::Format("%u.png", id);
    return QImage(QString::fromStdWString(file.wstring()));
}

}  // namespace orvane_bitmap_button

COvalButton::COvalButton(QWidget* parent) : QPushButton(parent)
{
    AttachWidget(this, this);
}

void COvalButton::FreeBitmaps()
{
    m_normal = QImage();
    m_pressed = QImage();
    m_disabled = QImage();
    m_mask = QImage();
    m_region.reset();
    // Without this the old shape would go on clipping a button whose new set has no mask.
    clearMask();
}

BOOL COvalButton::LoadBitmaps(UINT normalId, UINT pressedId, UINT disabledId, UINT maskId)
{
    using orvane_bitmap_button::LoadById;
    FreeBitmaps();
    QImage normal = LoadById(normalId);
    QImage pressed = LoadById(pressedId);
    QImage disabled = LoadById(disabledId);
    QImage mask = LoadById(maskId);
    // The normal picture is required. The others may be left out with id 0, but a nonzero id that
    // does not load fails the whole set.
    const bool missing = normal.isNull() || (pressedId != 0 && pressed.isNull()) || (disabledId != 0 && disabled.isNull()) ||
                         (maskId != 0 && mask.isNull());
    // The old set is already freed, so after a failure the button paints nothing.
    if (missing) {
        update();
        return FALSE;
    }
    m_normal = std::move(normal);
    m_pressed = std::move(pressed);
    m_disabled = std::move(disabled);
    m_mask = std::move(mask);
    resize(m_normal.size());
    if (!m_mask.isNull()) {
        m_region = BitmapRegion(&m_mask, RGB(255, 255, 255), TRUE);
        // An empty region would hide the button altogether: it then keeps its rectangle.
        if (m_region && !m_region->isEmpty())
            setMask(*m_region);
        else
            m_region.reset();
    }
    update();
    return TRUE;
}

// Disabled is tested before pressed, and a state without its own picture falls back to the normal
// one.
const QImage& COvalButton::GetFace() const
{
    if (!isEnabled() && !m_disabled.isNull())
        return m_disabled;
    if (isDown() && !m_pressed.isNull())
        return m_pressed;
    return m_normal;
}

void COvalButton::paintEvent(QPaintEvent*)
{
    const QImage& face = GetFace();
    if (face.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), face);
}
