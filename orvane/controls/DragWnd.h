#pragma once
// Small windows shaped by a bitmap (the image view's drag handles), cut to the region of
// CreateDragWndBitmapRegion (DrawHelpers.h).

#include <filesystem>

#include <QImage>
#include <QWidget>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

// A small window cut to the shape of its skin, the picture "<bitmap id>.png" in "Images" beside
// the program with magenta as the see-through colour; without the picture it is a plain
// rectangle. A left press tells the parent (private message kPressedMessage with the window's id
// and 1); a left release repaints and is handed to the parent in this window's coordinates.
class CDragWnd : public QWidget, public CTWin {
public:
    static constexpr UINT kPressedMessage = 0x8018;   // WM_APP + 0x18
    static constexpr COLORREF kSeeThrough = 0xFF00FF;

    explicit CDragWnd(QWidget* parent = nullptr);

    // Set by the owner before Create.
    void SetBitmapID(UINT id) { m_nBitmapID = id; }
    UINT GetBitmapID() const { return m_nBitmapID; }
    void SetID(UINT id) { m_nID = id; }
    UINT GetID() const { return m_nID; }

    // Places the window and loads its skin; TRUE.
    BOOL Create(const QRect& rect);
    // Loads the skin and cuts the window to it; FALSE (a plain rectangle) when there is none.
    BOOL LoadBitmapSkin();
    const QImage& GetSkin() const { return m_bitmap; }

    // Where skins are looked up: "Images" beside the program.
    static std::filesystem::path SkinFolder();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_bitmap;       // the skin, null without one
    UINT m_nBitmapID = 0;
    UINT m_nID = 0;
};
