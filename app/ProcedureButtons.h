#pragma once
// The procedure buttons of the instrument pages: a painted button that holds the procedure it runs,
// and a pair of two such halves of which one shows pressed (a two-state switch such as "PLL On" /
// "PLL Off"). The buttons run nothing themselves; their page runs the procedure when clicked.
// User-interface thread only.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include "app/KzoModelDiagram.h"
#include "platform/Guid.h"
#include "zam/TBase.h"

namespace App {

// A two-state push button painted in its own colours: a filled face (dark green while checked),
// an orange frame while the mouse is over it, a raised edge (etched while disabled) and the
// caption centred, embossed while disabled. A click toggles it before its clicked signal reaches
// the page, so the page sees the new state.
class CProcedureButton : public QAbstractButton {
public:
    static constexpr QRgb kDefaultCheckedColour = qRgb(0, 100, 0);
    static constexpr QRgb kDefaultUncheckedColour = qRgb(245, 245, 241);
    static constexpr QRgb kHoverColour = qRgb(248, 179, 48);

    explicit CProcedureButton(const QString& strText, QWidget* pParent = nullptr);

    // The procedure the button runs; null for none. The button keeps it alive and is enabled
    // exactly while it has one.
    void SetProcedure(CKzoModelDiagram* pModel);
    CKzoModelDiagram* GetProcedure() const { return m_pProcedure.Get(); }
    // The procedure's GUID, the null GUID without one.
    GUID GetProcedureGUID() const;

    // BM_SETCHECK: 1 and 2 check, anything else unchecks. BM_GETCHECK: 0 or 1.
    void SetCheck(int nCheck) { setChecked(nCheck == 1 || nCheck == 2); }
    int GetCheck() const { return isChecked() ? 1 : 0; }

    void SetCheckedColour(const QColor& colour);
    void SetUncheckedColour(const QColor& colour);
    QColor GetCheckedColour() const { return m_checkedColour; }
    QColor GetUncheckedColour() const { return m_uncheckedColour; }
    bool IsHovered() const { return m_bHover; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void enterEvent(QEnterEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;

private:
    CTRefPtr<CKzoModelDiagram> m_pProcedure;
    QColor m_checkedColour{kDefaultCheckedColour};
    QColor m_uncheckedColour{kDefaultUncheckedColour};
    bool m_bHover = false;
};

class CProcedureButtonPair : public QWidget {
public:
    enum EHalf { kNone = 0, kLeft = 1, kRight = 2 };

    CProcedureButtonPair(const QString& strLeft, const QString& strRight, QWidget* pParent = nullptr);

    CProcedureButton* GetLeft() const { return m_pLeft; }
    CProcedureButton* GetRight() const { return m_pRight; }
    // Shows that half pressed and the other released.
    void SetPressedHalf(EHalf eHalf);
    EHalf GetPressedHalf() const;

private:
    CProcedureButton* m_pLeft = nullptr;   // children
    CProcedureButton* m_pRight = nullptr;
};

}  // namespace App
