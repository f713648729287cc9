/*
 * Lets the user set one value for an operation on two windows, a combining factor or a histogram
 * size, and has the main frame carry it out. The base class fixes the order of work: OnCalculate
 * saves the value through StoreValues, then calls Perform, which hands the dialog to the frame.
 * Each derived constructor reads its value back from the process preferences, adds its row and
 * calls AddButtons last. The static Create functions build a dialog for a child request and put
 * its title into that request.
 */
#include "orvane/analysis/TwoWindowDlgs.h"

#include <cmath>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/ControlCodes.h"

CTwoWindowOperationDlg::CTwoWindowOperationDlg(COrqMDIFrameWnd* frame, QWidget* parent) : CDialogBody(parent), m_pFrame(frame)
{
    m_pLayout = new QVBoxLayout(this);
}

// Called once the derived constructor has put its rows into m_pLayout: the layout stacks from top
// to bottom and the buttons belong below.
void CTwoWindowOperationDlg::AddButtons()
{
    auto* row = new QHBoxLayout;
    m_pCalculate = new QPushButton(QStringLiteral("&Calculate"), this);
    SetControlId(m_pCalculate, IDC_CALCULATE);
    connect(m_pCalculate, &QPushButton::clicked, this, [this] { OnCalculate(); });
    row->addWidget(m_pCalculate);
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, IDOK);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, IDCANCEL);
    row->addWidget(ok);
    row->addWidget(cancel);
    ConnectOkCancel(ok, cancel);
    m_pLayout->addLayout(row);
}

void CTwoWindowOperationDlg::OnCalculate()
{
    // The values reach the preferences before the frame is called, so an operation that reads them
    // there finds the ones shown.
    StoreValues();
    if (m_pFrame != nullptr)
        Perform(*m_pFrame);
    // Set even without a frame, so a following OK does not store the values again.
    m_bRan = true;
}

void CTwoWindowOperationDlg::OnAccepted()
{
    if (!m_bRan)
        OnCalculate();
}

void CTwoWindowOperationDlg::OnOK()
{
    OnAccepted();
    CDialogBody::OnOK();
}

// ---- A + c·B ----

CImageScaledSumDlg::CImageScaledSumDlg(COrqMDIFrameWnd* frame, bool difference, QWidget* parent)
    : CTwoWindowOperationDlg(frame, parent), m_bDifference(difference)
{
    auto* form = new QFormLayout;
    m_factor.Create(this, IDC_FACTOR);
    InitializeKyvEditCtrl(m_factor, -100.0f, 100.0f, 2, 0.01f);
    tagSProcessData data;
    fotrix::CImageProcessPreference::GetProcessData(data);
    // The difference stores its factor with a minus sign, so the sign is dropped for display: a
    // stored -0.25 shows as 0.25.
    m_factor.SetValue(std::fabs(fotrix::processdata::GetFloat(data, fotrix::processdata::kCombineFactor)));
    form->addRow(QStringLiteral("Factor c:"), m_factor.GetEditWindow());
    m_pLayout->addLayout(form);
    AddButtons();
}

BOOL CImageScaledSumDlg::OnInitDialog()
{
    // The frame names the window after opening it: the dialog's own title.
    setWindowTitle(m_bDifference ? QStringLiteral("Image Difference") : QStringLiteral("Image Sum"));
    return TRUE;
}

// For the difference the sign is forced, so 2.5 and -2.5 both give -2.5; for the sum the typed
// sign is kept.
float CImageScaledSumDlg::GetFactor() const
{
    const float factor = m_factor.GetValue();
    if (factor == 0.0f)
        return m_bDifference ? -0.01f : 0.01f;
    return m_bDifference ? -std::fabs(factor) : factor;
}

void CImageScaledSumDlg::StoreValues()
{
    tagSProcessData data;
    // The whole record is read first, so that writing it back changes the factor alone.
    fotrix::CImageProcessPreference::GetProcessData(data);
    fotrix::processdata::SetFloat(data, fotrix::processdata::kCombineFactor, GetFactor());
    fotrix::CImageProcessPreference::SetProcessData(data);
}

void CImageScaledSumDlg::Perform(COrqMDIFrameWnd& frame)
{
    frame.PerformImageScaledSum(this);
}

std::unique_ptr<QWidget> CImageScaledSumDlg::Create(SOrqChildRequest& request)
{
    auto dialog = std::make_unique<CImageScaledSumDlg>(request.pFrame, request.bSpectrumWindow != FALSE);
    // Sets the window title, so it must run before windowTitle is read below.
    dialog->OnInitDialog();
    // The frame titles what it opens with the request's title.
    request.strTitle = dialog->windowTitle().toStdWString();
    return dialog;
}

// ---- the 2-D histogram ----

C2DHistogramDlg::C2DHistogramDlg(COrqMDIFrameWnd* frame, QWidget* parent) : CTwoWindowOperationDlg(frame, parent)
{
    setWindowTitle(QStringLiteral("2-D Histogram"));
    auto* form = new QFormLayout;
    m_pMode = new QComboBox(this);
    SetControlId(m_pMode, IDC_MODE);
    // StoreValues saves the index of the entry, so the order matters: index n means 32 times 2 to
    // the power n bins a side, and index 3 is 256 x 256.
    for (const char* size : {"32 x 32", "64 x 64", "128 x 128", "256 x 256", "512 x 512"})
        m_pMode->addItem(QString::fromLatin1(size));
    tagSProcessData data;
    fotrix::CImageProcessPreference::GetProcessData(data);
    m_pMode->setCurrentIndex(fotrix::processdata::GetInt(data, fotrix::processdata::kHistogram2DSizeExponent));
    form->addRow(QStringLiteral("Bins:"), m_pMode);
    m_pLayout->addLayout(form);
    AddButtons();
}

void C2DHistogramDlg::StoreValues()
{
    tagSProcessData data;
    fotrix::CImageProcessPreference::GetProcessData(data);
    fotrix::processdata::SetInt(data, fotrix::processdata::kHistogram2DSizeExponent, m_pMode->currentIndex());
    fotrix::CImageProcessPreference::SetProcessData(data);
}

void C2DHistogramDlg::Perform(COrqMDIFrameWnd& frame)
{
    frame.Perform2DHistogram(this);
}

std::unique_ptr<QWidget> C2DHistogramDlg::Create(SOrqChildRequest& request)
{
    auto dialog = std::make_unique<C2DHistogramDlg>(request.pFrame);
    // The constructor has already set this title, so OnInitDialog need not run first.
    request.strTitle = dialog->windowTitle().toStdWString();
    return dialog;
}
