#pragma once
// A button whose face is a bitmap per state (normal, pressed, disabled) and whose outline can be
// cut by a mask bitmap, like the oval buttons of the image pages. The bitmaps are the pictures
// "<id>.png" in the skins' folder beside the program.

#include <optional>

#include <QImage>
#include <QPushButton>
#include <QRegion>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class COvalButton : public QPushButton, public CTWin {
public:
    explicit COvalButton(QWidget* parent = nullptr);

    // Frees the bitmaps there were and loads these; 0 for pressed, disabled or mask means none
    // (the normal face stands for a missing state; without a mask the button stays rectangular).
    // The window is cut to the mask's pixels that are not white and sized to the normal bitmap.
    // FALSE, and no face and no cut at all, when an id that is given does not load.
    BOOL LoadBitmaps(UINT normalId, UINT pressedId = 0, UINT disabledId = 0, UINT maskId = 0);

    // The region the window is cut to; nullopt when it is not cut.
    const std::optional<QRegion>& GetRegion() const { return m_region; }
    // The bitmap drawn in the current state; null without a face.
    const QImage& GetFace() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FreeBitmaps();

    QImage m_normal;
    QImage m_pressed;    // null: the normal face
    QImage m_disabled;   // null: the normal face
    QImage m_mask;
    std::optional<QRegion> m_region;
};
