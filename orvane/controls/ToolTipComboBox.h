#pragma once
// A combo box that shows the whole text of an entry that does not fit, in one tip window shared by
// every such combo, and whose entries can be disabled: a disabled entry is drawn grey, never as
// selected, cannot be clicked and is stepped over by the wheel. The open list can be aligned to
// the combo's left, centre or right. User-interface thread only.

#include <set>

#include <QComboBox>
#include <QLabel>
#include <QTimer>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CToolTipComboBox : public QComboBox, public CTWin {
public:
    static constexpr int kTipDelayMs = 9000;   // a tip shown goes after this at the latest
    static constexpr int kTipMargin = 2;       // the tip is this much larger than the text on each side
    enum EListAlign { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };

    // The colours of one entry as it is drawn.
    struct SEntryColors {
        COLORREF crBack;
        COLORREF crText;
    };

    explicit CToolTipComboBox(QWidget* parent = nullptr);
    ~CToolTipComboBox() override;

    void EnableToolTip(BOOL enable);
    BOOL IsToolTipEnabled() const { return m_bToolTip ? TRUE : FALSE; }

    void SetItemDisabled(int item, BOOL disabled);
    BOOL IsItemDisabled(int item) const { return m_disabled.count(item) != 0 ? TRUE : FALSE; }
    void ClearDisabledItems();
    // What the entry is drawn in when selected is or is not set.
    SEntryColors GetEntryColors(int item, bool selected) const;

    void SetListAlignment(EListAlign align) { m_eAlign = align; }
    EListAlign GetListAlignment() const { return m_eAlign; }

    // The tip window all these combos share (null before the first tip) and its timer; the item
    // tipped last (-1 for the combo's own text or none).
    static QLabel* GetTipWindow();
    static const QTimer& GetTipTimer();
    static int GetLastTippedItem();
    static void HideTip();

    void showPopup() override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows text over area (screen) when it does not fit there; hides the tip otherwise.
    void TipFor(const QString& text, const QRect& area, int item);
    void ListMouseMove(const QPoint& point);
    QRect TextArea() const;   // the closed combo's text, without the button, in its own pixels
    // The nearest enabled entry from item in step's direction; -1 when none.
    int NextEnabled(int item, int step) const;

    std::set<int> m_disabled;
    bool m_bToolTip = true;
    EListAlign m_eAlign = ALIGN_LEFT;
};
