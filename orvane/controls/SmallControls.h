#pragma once
// Two small controls of the dialogs: a button with a picture and a drop-down arrow, and a
// property page whose caption is its tab's title.

#include <string>

#include <QImage>
#include <QPushButton>
#include <QWidget>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CDropDownButton : public QPushButton, public CTWin {
public:
    explicit CDropDownButton(QWidget* parent = nullptr);

    // The picture "<id>.png" in "Images" beside the program (0 keeps the one there is); the
    // previous id.
    UINT SetImage(UINT bitmapId);
    UINT GetImage() const { return m_nBitmapID; }
    // Drawn pressed (and focused) while set, whatever the button's own state.
    void SetPressed(BOOL pressed);
    BOOL IsPressed() const { return m_bPressed; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UINT m_nBitmapID = 0;
    QImage m_image;
    BOOL m_bPressed = FALSE;
};

class CPropertyPageExt : public QWidget, public CTWin {
public:
    explicit CPropertyPageExt(QWidget* parent = nullptr);
    CPropertyPageExt(const std::wstring& caption, QWidget* parent);

    // Stores the caption and makes it the page's title in the sheet that shows it.
    void SetCaption(const std::wstring& caption);
    const std::wstring& GetCaption() const { return m_strCaption; }

private:
    std::wstring m_strCaption;
};
