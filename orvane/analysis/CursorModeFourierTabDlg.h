#pragma once
// The modeless Fourier dialog of the analysis program: the parameter sheet of the interactive
// Fourier filter of the image window whose Fourier view is on, with Keep (the settings become the
// library's), Save (a page of the filter as a new window) and Setup (band and notches from the
// page's size). The main frame owns it; Close and Cancel hide it. User-interface thread only.

#include <QPointer>

#include "orvane/controls/DialogBody.h"
#include "orvane/foundation/PrivateMessage.h"
#include "platform/WinTypes.h"

class CFourierPropSheet;
class CImageMDIChildFrm;
class COrqMDIFrameWnd;
class QComboBox;
class QPushButton;

namespace fotrix {
class COrqInteractiveFFT;
}

class CCursorModeFourierTabDlg : public CDialogBody {
public:
    static constexpr UINT IDD = 9646;
    static constexpr UINT IDC_KEEP = 8111;
    static constexpr UINT IDC_SAVE = 8672;
    static constexpr UINT IDC_SAVE_TYPE = 8935;
    static constexpr UINT IDC_SETUP = 8109;
    static constexpr UINT IDS_NOT_A_CHILD = 30036;

    explicit CCursorModeFourierTabDlg(COrqMDIFrameWnd* frame, QWidget* parent = nullptr);

    // The image window the dialog works for; the pages are filled from its state.
    void SetImageFrame(CImageMDIChildFrm* frame);
    CImageMDIChildFrm* GetImageFrame() const { return m_pImage.data(); }
    fotrix::COrqInteractiveFFT* GetState() const;
    void Initialise();
    // To the image window, while it is a window of the main frame (else string 30036).
    void UpdateFourierImages();
    LRESULT PerformFourierPointsPageDlgOperation(int operation, int parameter = 0);
    // Notches and low band at f = 0.02 · width · |X scale|, high band 20 f, Z shift −|X scale|.
    void OnSetupButton();
    CFourierPropSheet* GetSheet() const { return m_pSheet; }
    QPushButton* GetButton(UINT id) const;
    QComboBox* GetSaveTypeCombo() const { return m_pSaveType; }
    void OnCancel() override { hide(); }
    void OnOK() override { hide(); }

private:
    bool ImageFrameIsChild() const;

    COrqMDIFrameWnd* m_pFrame = nullptr;   // the main frame, which owns the dialog
    QPointer<CImageMDIChildFrm> m_pImage;
    CFourierPropSheet* m_pSheet = nullptr;  // Qt children
    QComboBox* m_pSaveType = nullptr;
    QPushButton* m_pKeep = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pSetup = nullptr;
};
