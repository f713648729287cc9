#pragma once
// The defaults page of the image-manipulation sheet: the view sizes of new analysis and real-time
// image windows, the units and the scale bars they open with, and the scale bars' colours. A
// change is stored at once in the user settings and the preferences, and the analysis program's
// image windows repaint. User-interface thread only.

#include "orvane/controls/SmallControls.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/PrivateMessage.h"
#include "platform/WinTypes.h"

class CColorButton;
class CImageManipulationSheet;
class QCheckBox;
class QSpinBox;

class CImageManipulationDefaultPage : public CPropertyPageExt, public CEventNode, public IPrivateMessageReceiver {
public:
    static constexpr UINT IDD = 111;
    static constexpr int kOrqViewSizeId = 1030;
    static constexpr int kQuonViewSizeId = 1031;
    static constexpr int kAngstromId = 7470;
    static constexpr int kScaleBarId = 9549;
    static constexpr int kColorScaleId = 9564;
    static constexpr int kAPIScaleId = 59440;
    static constexpr int kScaleBarColorId = 9565;
    static constexpr int kColorScaleColorId = 9566;
    static constexpr int kMinViewSize = 150;
    static constexpr int kMaxViewSize = 2000;
    static constexpr int kDefaultViewSize = 150;

    explicit CImageManipulationDefaultPage(CImageManipulationSheet* sheet, QWidget* parent = nullptr);
    // Leaves the parent event node.
    ~CImageManipulationDefaultPage() override;
    CImageManipulationDefaultPage(const CImageManipulationDefaultPage&) = delete;
    CImageManipulationDefaultPage& operator=(const CImageManipulationDefaultPage&) = delete;

    // The sizes, checks and colours from the preferences and the user settings.
    void UpdateControls();
    // Stores what the controls show and asks the analysis program to repaint its image windows.
    void StoreControls();

    // A colour button's choice (CPN_SELENDOK) is stored.
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    QSpinBox* GetViewSize(int id) const;
    QCheckBox* GetCheck(int id) const;
    CColorButton* GetColorButton(int id) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CImageManipulationSheet* m_pSheet;
    bool m_bShowing = false;
    // Children, owned by the widget tree.
    QSpinBox* m_pOrqSize = nullptr;
    QSpinBox* m_pQuonSize = nullptr;
    QCheckBox* m_pAngstrom = nullptr;
    QCheckBox* m_pScaleBar = nullptr;
    QCheckBox* m_pColorScale = nullptr;
    QCheckBox* m_pAPIScale = nullptr;
    CColorButton* m_pScaleBarColor = nullptr;
    CColorButton* m_pColorScaleColor = nullptr;
};
