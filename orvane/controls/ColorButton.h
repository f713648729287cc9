#pragma once
// A button showing a colour; a click opens the colour pop-up below it, whose outcome the button
// takes and hands on to its parent (private messages CPN_*, the colour and the button's control
// id). 0xFF000000 stands for the automatic colour, drawn in the default colour. Creatable by
// class name.

#include <string>

#include <QPointer>
#include <QPushButton>

#include "orvane/controls/ColorPopup.h"
#include "orvane/foundation/PrivateMessage.h"
#include "platform/WinTypes.h"
#include "zam/TClass.h"
#include "zam/TWin.h"

class CColorButton : public QPushButton, public CTWin, public CTClass, public IPrivateMessageReceiver {
    ZAM_CLASS_TYPE(CColorButton);

public:
    static constexpr COLORREF kAutomatic = CColorPopUpGrid::kAutomatic;

    explicit CColorButton(QWidget* parent = nullptr);
    // Closes a pop-up that is still open, without telling anyone.
    ~CColorButton() override;

    COLORREF GetColor() const { return m_color; }
    // Stored; repainted when the window exists.
    void SetColor(COLORREF color);
    COLORREF GetDefaultColor() const { return m_defaultColor; }
    void SetDefaultColor(COLORREF color);
    // Whether the parent hears of the pop-up's highlight moving (CPN_SELCHANGE).
    void SetTrackSelection(BOOL track) { m_bTrackSelection = track ? TRUE : FALSE; }
    BOOL GetTrackSelection() const { return m_bTrackSelection; }
    BOOL IsPopUpOpen() const { return m_bPopupActive; }
    // The open pop-up, null when none is.
    CColorPopUp* GetPopUp() const { return m_pPopUp.data(); }

    // Opens the pop-up below the button and tells the parent; false when one is open already.
    bool OnClicked();
    // The pop-up's messages.
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::wstring m_strDefaultText = L"Automatic";
    std::wstring m_strCustomText = L"More Colors...";

protected:
    // What the pop-up's outcome does; a derived button calls these first and adds its own.
    virtual void OnSelEndOK(COLORREF color);
    virtual void OnSelEndCancel(COLORREF color);
    virtual void OnSelChange(COLORREF color);

    void paintEvent(QPaintEvent* event) override;

private:
    void Notify(UINT message);

    COLORREF m_color = kAutomatic;
    COLORREF m_defaultColor = 0;   // what automatic is drawn in
    BOOL m_bPopupActive = FALSE;
    BOOL m_bTrackSelection = FALSE;
    QPointer<CColorPopUp> m_pPopUp;
};
