#pragma once
// The procedure buttons of the instrument pages: a painted button that holds the procedure it runs,
// and a pair of two such halves of which one shows pressed (a two-state switch such as "PLL On" /
// "PLL Off"). The buttons run nothing themselves; their page runs the procedure when clicked.
// User-interface thread only.

#include <QAbstractButton>
#include <QWidget>

#include "app/KzoModelDiagram.h"
#include "platform/Guid.h"
#include "zam/TBase.h"

namespace App {

class CProcedureButton : public QAbstractButton {
public:
    explicit CProcedureButton(const QString& strText, QWidget* pParent = nullptr);

    // The procedure the button runs; null for none. The button keeps it alive.
    void SetProcedure(CKzoModelDiagram* pModel) { m_pProcedure = CTRefPtr<CKzoModelDiagram>(pModel); }
    CKzoModelDiagram* GetProcedure() const { return m_pProcedure.Get(); }
    // The procedure's GUID, the null GUID without one.
    GUID GetProcedureGUID() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    CTRefPtr<CKzoModelDiagram> m_pProcedure;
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
