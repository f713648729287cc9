#pragma once
// A list box and a combo box that show the whole text of a truncated item in a tip at the item,
// and a combo that previews the hovered item of its open list as if it had been chosen.

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CKyvCombo;

// The tip of a truncated text: a tool-tip window placed over the text and hidden by an 80 ms
// timer once the mouse has left the area it was shown for.
class CTruncatedTextTip {
public:
    static constexpr int kHideCheckMs = 80;

    explicit CTruncatedTextTip(QWidget& owner);
    ~CTruncatedTextTip();
    CTruncatedTextTip(const CTruncatedTextTip&) = delete;
    CTruncatedTextTip& operator=(const CTruncatedTextTip&) = delete;

    // Shows text at a screen point for a screen area (the item or the control).
    void Show(const QString& text, const QPoint& at, const QRect& area, const QColor& back, const QColor& fore, bool border);
    void Hide();
    // Where the mouse is now (screen), or that it left the owner.
    void MouseAt(const QPoint& screen) { m_ptMouse = screen; m_bInside = true; }
    void MouseLeft() { m_bInside = false; }

    QLabel* GetTipWindow() const { return m_tip.data(); }
    const QTimer& GetTimer() const { return m_timer; }

private:
    void Check();

    QWidget& m_owner;
    QPointer<QLabel> m_tip;   // a top-level tool-tip window of its own
    QTimer m_timer;
    QRect m_area;
    QPoint m_ptMouse;
    bool m_bInside = false;
};

class CKyvListBox : public QListWidget, public CTWin {
public:
    explicit CKyvListBox(QWidget* parent = nullptr);
    ~CKyvListBox() override;

    // Makes the list report hovered items to that combo.
    void SetParent(CKyvCombo* combo) { m_pCombo = combo; }
    CTruncatedTextTip& GetTip() { return m_tip; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CTruncatedTextTip m_tip;
    CKyvCombo* m_pCombo = nullptr;   // not owned
};

class CKyvCombo : public QComboBox, public CTWin {
public:
    explicit CKyvCombo(QWidget* parent = nullptr);
    ~CKyvCombo() override;

    void EnablePreview(BOOL preview) { m_bPreview = preview ? TRUE : FALSE; }
    // While the list is open: with preview on, an item other than the current one is selected
    // and the parent hears CBN_SELCHANGE as if the user had chosen it.
    void NotifySelChange(int item);
    int GetSavedSelection() const { return m_nSavedSel; }
    CTruncatedTextTip& GetTip() { return m_tip; }
    // The tips of the open list's truncated items.
    CTruncatedTextTip& GetListTip() { return m_listTip; }

    void showPopup() override;
    void hidePopup() override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ListTip(const QPoint& point);   // a mouse move over the open list

    CTruncatedTextTip m_tip;
    CTruncatedTextTip m_listTip;
    int m_nSavedSel = -1;
    BOOL m_bPreview = FALSE;
    bool m_bChosen = false;   // the open list ended with a choice
};
