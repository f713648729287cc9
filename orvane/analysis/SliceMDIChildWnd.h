#pragma once
// The window that slices a grid-spectroscopy page into constant-voltage images: an MDI child of
// the analysis frame holding the slicing panel, sized to it, without maximise box or sizing
// frame. The frame owns the window in its MDI area; the window owns the panel. User-interface
// thread only.

#include <memory>

#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"

class COrqMDIFrameWnd;
class COrqSlicingDlg;

class CSliceMDIChildWnd : public COrvaneMDIChildWnd, public IOrqChildWindow {
public:
    static constexpr UINT IDR_SLICE_MENU = 7056;
    static constexpr UINT IDS_CANNOT_CREATE = 6393;

    explicit CSliceMDIChildWnd(COrqMDIFrameWnd* pFrame = nullptr, QWidget* parent = nullptr);
    ~CSliceMDIChildWnd() override;

    // Whether a page can be sliced: positive grid sizes and the image header of its file.
    static bool CanSlice(CKyvPage* page);
    // Makes the panel for the page (the window's copy) and shows it; FALSE, with the message told,
    // when the panel cannot be made.
    BOOL Create(std::unique_ptr<CKyvPage> page);
    // The window's outer size becomes the panel's size plus the frame's borders.
    void SetSize2Dlg();
    COrqSlicingDlg* GetSlicingDlg() const { return m_pDlg; }

    // IOrqChildWindow
    EOrqChildKind GetOrqChildKind() const override { return EOrqChildKind::SliceWindow; }
    int GetListPosition() const override { return m_nListPosition; }
    void SetListPosition(int position) override { m_nListPosition = position; }
    CKyvPage* GetPage() override { return nullptr; }

private:
    COrqMDIFrameWnd* m_pFrame = nullptr;   // not owned
    COrqSlicingDlg* m_pDlg = nullptr;      // the window's widget
    int m_nListPosition = 0;
};
