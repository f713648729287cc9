#pragma once
// The docking bar that holds the image-manipulation sheet beside an image window. Its close
// button asks the image window to close its image-manipulation dialogs. User-interface thread
// only.

#include <QDockWidget>
#include <QPointer>

#include "orvane/foundation/EventNode.h"
#include "zam/TWin.h"

class CImageManipulationSheet;

class CImageManipControlBar : public QDockWidget, public CTWin, public CEventNode {
public:
    static constexpr QSize kDefaultSize{466, 530};

    // Makes the sheet for an image window of kind (the sheet's kinds) and joins its event node.
    explicit CImageManipControlBar(int kind, QWidget* parent = nullptr);
    // The sheet's node and the bar's own leave their parents before the sheet goes.
    ~CImageManipControlBar() override;
    CImageManipControlBar(const CImageManipControlBar&) = delete;
    CImageManipControlBar& operator=(const CImageManipControlBar&) = delete;

    CImageManipulationSheet* GetSheet() const { return m_pSheet.data(); }
    QSize sizeHint() const override { return kDefaultSize; }

protected:
    // The close button: the image window closes its image-manipulation dialogs.
    void closeEvent(QCloseEvent* event) override;
    // Clicks in the bar itself do nothing.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointer<CImageManipulationSheet> m_pSheet;   // the bar's widget, owned by the bar as its Qt child
};
