/*
 * Asks for confirmation and then translates an operation code into one call on the target. Confirm
 * fills in the texts, the target and the code before DoModal shows the dialog. Both OnOK and
 * DoModal lead to RunOnce, where m_bRan keeps an accepted dialog from running its operation twice.
 */
#include "orvane/analysis/ProcessingMsgDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "orvane/controls/ControlCodes.h"
#include "qmvfileformat/LoadString.h"

CProcessingMsgDlg::CProcessingMsgDlg(QWidget* parent) : CDialogBody(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_pText = new QLabel(this);
    SetControlId(m_pText, kMessageId);
    m_pText->setWordWrap(true);
    m_pText->setMinimumWidth(280);
    layout->addWidget(m_pText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), IDOK);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    layout->addWidget(buttons);
    ConnectOkCancel(buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel));
}

BOOL CProcessingMsgDlg::OnInitDialog()
{
    // The texts are set here and not in the constructor, because the setters are called after
    // construction.
    setWindowTitle(QString::fromStdWString(m_strCaption));
    m_pText->setText(QString::fromStdWString(m_strMessage));
    return TRUE;
}

int CProcessingMsgDlg::Confirm(QWidget* parent, IImageProcessingTarget& target, int targetKind, UINT title, UINT message, int code)
{
    CProcessingMsgDlg dialog(parent);
    dialog.SetCaption(CLoadString(title).GetResourceString());
    dialog.SetMessage(CLoadString(message).GetResourceString());
    dialog.SetTarget(&target, targetKind);
    dialog.SetOperation(code);
    // This is the button's answer; the result of the operation itself is dropped in RunOnce.
    return dialog.DoModal();
}

int CProcessingMsgDlg::RunOperation(IImageProcessingTarget& target, int code)
{
    int done = 0;
    switch (code) {
    case kPlane:
        done = target.PerformBackgroundPlaneSubtract();
        break;
    case kParabola:
        done = target.PerformBackgroundParabolaSubtract(nullptr, 0);
        break;
    case kXOffset:
        // The kinds passed on do not follow the order of the codes: codes 3, 4, 5 and 6 map to 0,
        // 2, 1 and 3.
        done = target.BackgroundSubtractWraper(0);
        break;
    case kYOffset:
        done = target.BackgroundSubtractWraper(2);
        break;
    case kXSlope:
        done = target.BackgroundSubtractWraper(1);
        break;
    case kYSlope:
        done = target.BackgroundSubtractWraper(3);
        break;
    case kSmooth:
        done = target.PerformSmoothImage(FALSE);
        break;
    case kSharpen:
        done = target.PerformImageSharpen();
        break;
    case kMedian:
        done = target.PerformMedianFilter();
        break;
    case kFilter:
        done = target.PerformFilterImage();
        break;
    default:
        // Unknown codes, including the initial 0, leave before the linked views are updated.
        return 0;
    }
    // Runs even when the operation returned 0.
    target.UpdateAllPageViewLink();
    return done;
}

void CProcessingMsgDlg::RunOnce()
{
    if (m_bRan || m_pTarget == nullptr)
        return;
    // Set before the operation starts, so a second call arriving while it runs does nothing.
    m_bRan = true;
    RunOperation(*m_pTarget, m_nOperation);
}

void CProcessingMsgDlg::OnOK()
{
    RunOnce();
    CDialogBody::OnOK();
}

int CProcessingMsgDlg::DoModal()
{
    // Lets the same dialog object be shown again and run again.
    m_bRan = false;
    const int answer = CDialogBody::DoModal();
    // Covers an accepted answer that did not pass through OnOK; after OnOK the flag makes this
    // call do nothing.
    if (answer == IDOK)
        RunOnce();
    return answer;
}
