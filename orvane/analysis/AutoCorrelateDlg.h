#pragma once
// The analysis main frame's autocorrelation dialog, modeless, for the image window whose
// correlation page it shows: the threshold of the peak search, Set (the peaks above it picked
// again), Clear (no points), Calculate (a new average image of the points' patches) and the
// correlation picture on which a click picks or removes a point. The frame makes it from its
// creator table and owns it; the image window owns the correlation page. User-interface thread
// only.

#include <memory>

#include <QPointer>

#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/controls/DialogBody.h"
#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/ChildNotify.h"

class CAutoCorrelateImageDisplayWnd;
class CImageMDIChildFrm;
class COrqMDIFrameWnd;
class QLabel;
class QPushButton;
class QRadioButton;

class CAutoCorrelateDlg : public CDialogBody, public IChildNotify {
public:
    static constexpr UINT IDD = 7885;
    static constexpr UINT IDC_THRESHOLD = 8211;
    static constexpr UINT IDC_SET = 8212;
    static constexpr UINT IDC_CLEAR = 8213;
    static constexpr UINT IDC_CALCULATE = 8214;
    static constexpr UINT IDC_POINT_COUNT = 8215;
    static constexpr UINT IDC_AVERAGE_CROPPED = 8216;
    static constexpr UINT IDC_AVERAGE_RESCALED = 8217;
    static constexpr float kMaxThreshold = 90.0f;

    explicit CAutoCorrelateDlg(COrqMDIFrameWnd* frame, QWidget* parent = nullptr);
    ~CAutoCorrelateDlg() override;
    static std::unique_ptr<QWidget> Create(SOrqChildRequest& request);

    // The window whose correlation page the dialog works on; null (or a window without one)
    // empties the dialog.
    void SetImageWindow(CImageMDIChildFrm* window);
    CImageMDIChildFrm* GetImageWindow() const;
    void OnSet();
    void OnClear();
    void OnCalculate();
    // The points of the correlation page; 0 without one.
    int GetPointCount() const;
    // The count shown and the picture drawn again.
    void UpdatePoints();

    CKyvEditEx& GetThresholdEdit() { return m_threshold; }
    QPushButton* GetButton(UINT id) const;
    CAutoCorrelateImageDisplayWnd* GetDisplayWnd() const { return m_pDisplay; }
    QLabel* GetPointCountLabel() const { return m_pCount; }
    // The average image cropped to the patches or rescaled, kept in the correlation record.
    QRadioButton* GetAverageRadio(bool cropped) const { return cropped ? m_pCropped : m_pRescaled; }
    void OnAverageChoice(bool cropped);

    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT /*id*/, UINT /*code*/, CWnd* /*from*/) override {}

private:
    CKyvPage* CorrelationPage() const;
    void StoreThreshold(float threshold);

    COrqMDIFrameWnd* m_pFrame;
    QPointer<CImageMDIChildFrm> m_pWindow;
    CKyvEditEx m_threshold;
    QPushButton* m_pSet = nullptr;   // Qt children
    QPushButton* m_pClear = nullptr;
    QPushButton* m_pCalculate = nullptr;
    QLabel* m_pCount = nullptr;
    QRadioButton* m_pCropped = nullptr;
    QRadioButton* m_pRescaled = nullptr;
    CAutoCorrelateImageDisplayWnd* m_pDisplay = nullptr;
};
