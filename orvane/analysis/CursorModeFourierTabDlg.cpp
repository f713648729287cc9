/*
 * Drives the Fourier filter of one image window from a parameter sheet and a row of buttons.
 * SetImageFrame chooses the window and refills the sheet, whose values belong to the filter state
 * held by that window, not to the dialog. Redraws and filter operations travel to the window as
 * private messages, and both are refused with a message box unless it is still a subwindow of the
 * main frame. Setup writes new values straight into the state, then refreshes the sheet and the
 * images.
 */
#include "orvane/analysis/CursorModeFourierTabDlg.h"

#include <cmath>

#include <QComboBox>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>

#include "fotrix/OrqInteractiveFFT.h"
#include "orvane/analysis/FourierPropSheet.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/foundation/UserDialogs.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"

CCursorModeFourierTabDlg::CCursorModeFourierTabDlg(COrqMDIFrameWnd* frame, QWidget* parent)
    : CDialogBody(parent), m_pFrame(frame)
{
    setObjectName(QStringLiteral("CursorModeFourierTabDlg"));
    setWindowTitle(QStringLiteral("Fourier View Parameters"));
    auto* layout = new QVBoxLayout(this);
    m_pSheet = new CFourierPropSheet(*this, this);
    layout->addWidget(m_pSheet);
    auto* row = new QHBoxLayout;
    m_pKeep = new QPushButton(QStringLiteral("&Keep"), this);
    SetControlId(m_pKeep, static_cast<int>(IDC_KEEP));
    m_pSaveType = new QComboBox(this);
    SetControlId(m_pSaveType, static_cast<int>(IDC_SAVE_TYPE));
    m_pSaveType->addItems({QStringLiteral("Page"), QStringLiteral("Spectrum"), QStringLiteral("Filtered Spectrum")});
    m_pSave = new QPushButton(QStringLiteral("&Save"), this);
    SetControlId(m_pSave, static_cast<int>(IDC_SAVE));
    m_pSetup = new QPushButton(QStringLiteral("Set&up"), this);
    SetControlId(m_pSetup, static_cast<int>(IDC_SETUP));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    row->addWidget(m_pKeep);
    row->addWidget(m_pSaveType);
    row->addWidget(m_pSave);
    row->addWidget(m_pSetup);
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    QObject::connect(m_pKeep, &QPushButton::clicked, this,
                     [this] { PerformFourierPointsPageDlgOperation(CImageMDIChildFrm::kFourierKeep); });
    QObject::connect(m_pSave, &QPushButton::clicked, this, [this] {
        // The entries page, spectrum and filtered spectrum save kinds 0, 3 and 4.
        static constexpr int kKinds[3] = {0, 3, 4};
        // The combo box reports -1 when nothing is selected; the clamp turns that into the page
        // entry and keeps the table index in range.
        const int entry = std::clamp(m_pSaveType->currentIndex(), 0, 2);
        PerformFourierPointsPageDlgOperation(CImageMDIChildFrm::kFourierSave, kKinds[entry]);
    });
    QObject::connect(m_pSetup, &QPushButton::clicked, this, [this] { OnSetupButton(); });
    // Hiding leaves the dialog, its sheet and its image pointer in place, so it can be shown again
    // without being rebuilt.
    QObject::connect(close, &QPushButton::clicked, this, [this] { hide(); });
}

void CCursorModeFourierTabDlg::SetImageFrame(CImageMDIChildFrm* frame)
{
    // Null is accepted: GetState then returns null, and the sheet is still initialised.
    m_pImage = frame;
    Initialise();
}

fotrix::COrqInteractiveFFT* CCursorModeFourierTabDlg::GetState() const
{
    // The guarded pointer turns null by itself when the image window is destroyed, so the state is
    // fetched anew on each call and should not be kept by callers.
    return m_pImage.isNull() ? nullptr : m_pImage->GetFourierState();
}

void CCursorModeFourierTabDlg::Initialise()
{
    m_pSheet->Initialise();
}

bool CCursorModeFourierTabDlg::ImageFrameIsChild() const
{
    if (m_pImage.isNull() || m_pFrame == nullptr || m_pFrame->GetMDIClient() == nullptr)
        return false;
    // A live window is not enough: it must also be in the main frame's current subwindow list,
    // which is compared by address.
    for (const QMdiSubWindow* sub : m_pFrame->GetMDIClient()->subWindowList())
        if (sub == m_pImage.data())
            return true;
    return false;
}

void CCursorModeFourierTabDlg::UpdateFourierImages()
{
    if (!ImageFrameIsChild()) {
        GetUserDialogs().MessageBox(this, CLoadString(IDS_NOT_A_CHILD).GetResourceString(), windowTitle().toStdWString(),
                                    MB_OK | MB_ICONINFORMATION);
        return;
    }
    SendPrivateMessage(m_pImage.data(), CImageMDIChildFrm::WM_FOURIER_RECREATE, 0, 0);
}

LRESULT CCursorModeFourierTabDlg::PerformFourierPointsPageDlgOperation(int operation, int parameter)
{
    if (!ImageFrameIsChild()) {
        GetUserDialogs().MessageBox(this, CLoadString(IDS_NOT_A_CHILD).GetResourceString(), windowTitle().toStdWString(),
                                    MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // The call is synchronous, since its result is used at once. The refusal above returns 0, so a
    // caller can't tell it from an operation that itself yields 0.
    const LRESULT result = SendPrivateMessage(m_pImage.data(), CImageMDIChildFrm::WM_FOURIER_OPERATIONS,
                                              static_cast<WPARAM>(operation), static_cast<LPARAM>(parameter));
    // The operation may change the number of points, so the count is refreshed whatever the result
    // was.
    m_pSheet->GetPointPage()->UpdatePointCount();
    return result;
}

void CCursorModeFourierTabDlg::OnSetupButton()
{
    fotrix::COrqInteractiveFFT* state = GetState();
    CKyvPage* page = m_pImage.isNull() ? nullptr : m_pImage->GetPage();
    if (state == nullptr || page == nullptr)
        return;
    tagRECT_SIZE rect{};
    page->GetPageRect(rect);
    // The absolute value keeps the frequencies from going negative on a page whose X scale is
    // negative.
    const float scale = std::fabs(page->GetXScale());
    // With a width of 512 and an X scale of -0.5, f is 0.02 · 512 · 0.5 = 5.12, the high band
    // becomes 102.4 and the Z shift -0.5.
    const float f = 0.02f * static_cast<float>(rect.width) * scale;
    state->SetDataXNotchFreq(f);
    state->SetDataYNotchFreq(f);
    state->SetDataLowBand(f);
    state->SetDataHighBand(20.0f * f);
    state->SetDataZShift(-scale);
    // The sheet is refilled after all five values are set, so that it shows the new ones before
    // the images are recreated from them.
    Initialise();
    UpdateFourierImages();
}

QPushButton* CCursorModeFourierTabDlg::GetButton(UINT id) const
{
    switch (id) {
    case IDC_KEEP: return m_pKeep;
    case IDC_SAVE: return m_pSave;
    case IDC_SETUP: return m_pSetup;
    default: return nullptr;
    }
}
