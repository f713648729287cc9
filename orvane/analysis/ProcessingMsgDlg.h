#pragma once
// The confirmation before an in-place processing step of an image or 3-D window: the message
// and caption the caller sets, and on OK the step of the operation code on the target, then the
// target's linked views are updated. Cancel runs nothing. User-interface thread only.

#include <string>

#include "orvane/controls/DialogBody.h"

class QLabel;

// The in-place operations a confirmation runs: the image window's and the 3-D view's.
class IImageProcessingTarget {
public:
    virtual int PerformBackgroundPlaneSubtract() = 0;
    // Null coefficients: the best parabola of the page.
    virtual int PerformBackgroundParabolaSubtract(const float* coefficients, int mode) = 0;
    virtual int BackgroundSubtractWraper(int kind) = 0;
    virtual int PerformSmoothImage(BOOL fromRaw) = 0;
    virtual int PerformImageSharpen() = 0;
    virtual int PerformMedianFilter() = 0;
    virtual int PerformFilterImage() = 0;
    virtual int UpdateAllPageViewLink() = 0;

protected:
    ~IImageProcessingTarget() = default;
};

class CProcessingMsgDlg : public CDialogBody {
public:
    static constexpr int kTemplateId = 3;
    static constexpr int kMessageId = 0x22F2;
    static constexpr int kTargetImageWindow = 0;
    static constexpr int kTarget3DView = 1;
    // Operation codes.
    static constexpr int kPlane = 1;
    static constexpr int kParabola = 2;
    static constexpr int kXOffset = 3;
    static constexpr int kYOffset = 4;
    static constexpr int kXSlope = 5;
    static constexpr int kYSlope = 6;
    static constexpr int kSmooth = 7;
    static constexpr int kSharpen = 8;
    static constexpr int kMedian = 9;
    static constexpr int kFilter = 10;

    explicit CProcessingMsgDlg(QWidget* parent = nullptr);

    void SetMessage(const std::wstring& message) { m_strMessage = message; }
    void SetCaption(const std::wstring& caption) { m_strCaption = caption; }
    void SetTarget(IImageProcessingTarget* target, int kind) { m_pTarget = target; m_nTargetKind = kind; }
    void SetOperation(int code) { m_nOperation = code; }
    int GetTargetKind() const { return m_nTargetKind; }

    BOOL OnInitDialog() override;
    // The operation first, then the dialog closes.
    void OnOK() override;
    // Accepted (by OK or the dialogs in place): the operation has run once.
    int DoModal() override;
    // The confirmation with the catalogue's title and message over parent; OK runs the code's
    // operation on the target. The dialog's answer.
    static int Confirm(QWidget* parent, IImageProcessingTarget& target, int targetKind, UINT title, UINT message, int code);
    // Runs the code's operation and the link update; 0 for an unknown code or no target.
    static int RunOperation(IImageProcessingTarget& target, int code);

private:
    void RunOnce();

    std::wstring m_strMessage;
    std::wstring m_strCaption;
    IImageProcessingTarget* m_pTarget = nullptr;   // the window that opened the dialog and outlives it
    int m_nTargetKind = kTargetImageWindow;
    int m_nOperation = 0;
    bool m_bRan = false;
    QLabel* m_pText = nullptr;                     // child of the dialog
};
