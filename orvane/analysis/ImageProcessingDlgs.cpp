/*
 * Builds small parameter dialogs and runs an image operation with the values entered. Each
 * constructor fills its fields from the stored processing record, from values kept for the
 * program's run, from its arguments or from fixed defaults. Run reads the fields back, stores what
 * the operation takes from shared state, and then calls the operation on the window, so storing
 * has to come before the call. The record is shared by the dialogs: they change their own entries
 * in a copy and write the whole record back.
 */
#include "orvane/analysis/ImageProcessingDlgs.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLayout>

#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/controls/ControlCodes.h"
#include "qmvfileformat/KyvPage.h"

namespace image_processing_dlgs {

using namespace fotrix::processdata;

tagSProcessData Settings()
{
    tagSProcessData data;
    fotrix::CImageProcessPreference::GetProcessData(data);
    return data;
}

// Reads the record afresh, changes one entry and writes it all back. Two calls in a row therefore
// both take effect, as the second starts from the record the first one stored.
void StoreInt(int position, int value)
{
    tagSProcessData data = Settings();
    SetInt(data, position, value);
    fotrix::CImageProcessPreference::SetProcessData(data);
}

void StoreFloat(int position, float value)
{
    tagSProcessData data = Settings();
    SetFloat(data, position, value);
    fotrix::CImageProcessPreference::SetProcessData(data);
}

// The check box of the processing's source, placed above the values.
QCheckBox* AddFromRaw(QWidget& dialog, int id)
{
    // The dialog is the parent, so Qt deletes the check box together with it.
    auto* check = new QCheckBox(QStringLiteral("From the &raw data"), &dialog);
    SetControlId(check, id);
    if (auto* box = dialog.layout())
        box->addWidget(check);
    return check;
}

// Gives count entries in all, the last one with the caller's text. A count of 13 gives 3 to 25
// points and then the last text; a count of 12 gives 3 to 23 points, so that a last text of 25
// points continues the row.
std::vector<std::wstring> WindowChoices(int count, const wchar_t* last)
{
    std::vector<std::wstring> items;
    for (int n = 0; n + 1 < count; ++n)
        items.push_back(std::to_wstring(2 * n + 3) + L" points");
    items.emplace_back(last);
    return items;
}

}  // namespace image_processing_dlgs

// ---- step flattening ----

int CBgStepFlattenDlg::ms_nMethod = 3;

CBgStepFlattenDlg::CBgStepFlattenDlg(SProcessingWindow window, QWidget* parent)
    : CProcessingParamDlg(window, L"Step Flatten", IDC_UNDO, parent)
{
    using namespace image_processing_dlgs;
    m_pFromRaw = AddFromRaw(*this, IDC_FROM_RAW);
    // The inverse of MethodOfEntry. Method 0 is the last entry, 12; method 7 gives (7 - 3) / 2 =
    // 2, the entry for 7 points. Other values are held to the entries 0 to 11 that have a window.
    const int entry = ms_nMethod == 0 ? kMethodCount - 1 : std::clamp((ms_nMethod - 3) / 2, 0, kMethodCount - 2);
    AddCombo(IDC_METHOD, L"Method:", WindowChoices(kMethodCount, L"No derivative filter"), entry);
    // The threshold starts at 0.1 whenever the dialog is built; the record receives it in Run but
    // is not read for it here.
    AddNumber(IDC_THRESHOLD, L"Threshold:", 0.1f, 2.0f, 2, 0.1f, 0.1f);
    AddButtons(L"&Recalculate");
}

int CBgStepFlattenDlg::Run()
{
    using namespace image_processing_dlgs;
    // A combo box without a selection reports -1, which is taken as the first entry.
    const int entry = std::clamp(GetCombo(IDC_METHOD)->currentIndex(), 0, kMethodCount - 1);
    ms_nMethod = MethodOfEntry(entry);
    // The flattening reads its derivative window from the record: entry n is the window of
    // 2n + 3 points, and without a filter the narrowest window serves.
    StoreInt(kFlatteningDerivativeWindow, entry == kMethodCount - 1 ? 0 : entry);
    StoreFloat(kFlatteningThreshold, GetEdit(IDC_THRESHOLD).GetValue());
    return Target().PerformBackgroundStepFlatten(m_pFromRaw->isChecked() ? TRUE : FALSE);
}

// ---- high-pass ----

CHighPassSubtractDlg::CHighPassSubtractDlg(SProcessingWindow window, QWidget* parent)
    : CProcessingParamDlg(window, L"High-Pass Filter", IDC_UNDO, parent)
{
    using namespace image_processing_dlgs;
    m_pFromRaw = AddFromRaw(*this, IDC_FROM_RAW);
    AddNumber(IDC_WIDTH, L"Width (% of a line):", 1.0f, 200.0f, 1, 0.1f, 1.0f);
    AddButtons(L"&Recalculate");
}

int CHighPassSubtractDlg::Run()
{
    using namespace image_processing_dlgs;
    // The width goes to the operation through the record, not as an argument, so it must be stored
    // before the call.
    StoreFloat(kDriftTimeConstant, GetEdit(IDC_WIDTH).GetValue());
    return Target().PerformHighPassSubtract(m_pFromRaw->isChecked() ? TRUE : FALSE);
}

// ---- zero level ----

CBackGroundProcessDlg::CBackGroundProcessDlg(SProcessingWindow window, QWidget* parent)
    : CProcessingParamDlg(window, L"Background Zero", IDC_UNDO, parent)
{
    using namespace image_processing_dlgs;
    m_pFromRaw = AddFromRaw(*this, IDC_FROM_RAW);
    // The entry's position is the stored method number, 0 for the minimum up to 3 for the most
    // frequent value. Reordering the texts would change the meaning of stored settings.
    AddCombo(IDC_MODE, L"Zero level:", {L"Minimum", L"Mean", L"Maximum", L"Most frequent value"},
             GetInt(Settings(), kZeroLevelMethod));
    AddButtons(L"&Recalculate");
}

int CBackGroundProcessDlg::Run()
{
    using namespace image_processing_dlgs;
    StoreInt(kZeroLevelMethod, GetCombo(IDC_MODE)->currentIndex());
    return Target().PerformBackgroundBackgroundZero(m_pFromRaw->isChecked() ? TRUE : FALSE);
}

// ---- smoothing ----

CImageSmoothingDlg::CImageSmoothingDlg(SProcessingWindow window, bool fastScan, QWidget* parent)
    : CProcessingParamDlg(window, fastScan ? L"Fast Scan Smoothing" : L"Smooth Image", IDC_UNDO, parent), m_bFastScan(fastScan)
{
    using namespace image_processing_dlgs;
    m_pFromRaw = AddFromRaw(*this, IDC_FROM_RAW);
    // Smoothing starts from the raw data unless the user clears the box.
    m_pFromRaw->setChecked(true);
    // The stored window is held to the field's own range of 1 to 11. The field is created for both
    // kinds of smoothing, but Run reads it for the fast-scan kind alone.
    CKyvEditEx& size = AddNumber(IDC_SIZE, L"Size:", 1.0f, 11.0f, 0, 1.0f,
                                 static_cast<float>(std::clamp(GetInt(Settings(), kScanSmoothingWindow), 1, 11)));
    // The 3 x 3 smoothing has no size.
    if (!fastScan) {
        size.GetEditWindow()->hide();
        // The form layout keeps the label as a widget of its own, so hiding the field would leave
        // its text standing.
        if (auto* form = findChild<QFormLayout*>())
            if (QWidget* label = form->labelForField(size.GetEditWindow()))
                label->hide();
    }
    AddButtons(L"&Recalculate");
}

int CImageSmoothingDlg::Run()
{
    using namespace image_processing_dlgs;
    const BOOL fromRaw = m_pFromRaw->isChecked() ? TRUE : FALSE;
    int done = 0;
    if (m_bFastScan) {
        // The field holds a float, so it is rounded and not cut off: 4.9999 is stored as 5 and not
        // as 4.
        StoreInt(kScanSmoothingWindow, static_cast<int>(std::lround(GetEdit(IDC_SIZE).GetValue())));
        done = Target().PerformImageFastScanSmooth(fromRaw);
    } else {
        done = Target().PerformSmoothImage(fromRaw);
    }
    Target().UpdateAllPageViewLink();
    return done;
}

// ---- line averages ----

CImageAverageDlg::CImageAverageDlg(CImageMDIChildFrm& window, const std::array<int, 5>& region, QWidget* parent)
    : CProcessingParamDlg(window, region[4] == 1 ? L"X Average" : L"Y Average", 0, parent), m_region(region)
{
    using namespace image_processing_dlgs;
    const tagSProcessData data = Settings();
    QComboBox* mode = AddCombo(IDC_MODE, L"Mode:", {L"Plain", L"Local maxima", L"Local minima"}, GetInt(data, kAverageMode));
    AddNumber(IDC_RANGE, L"Local range:", 1.0f, 51.0f, 0, 1.0f, static_cast<float>(std::clamp(GetInt(data, kLocalHalfWidth), 1, 51)));
    AddButtons(L"&Recalculate");
    // Connected after the combo box has been filled, so the first state of the range field is set
    // by the direct call below.
    connect(mode, &QComboBox::currentIndexChanged, this, [this](int index) { OnModeChanged(index); });
    OnModeChanged(mode->currentIndex());
}

void CImageAverageDlg::OnModeChanged(int mode)
{
    GetEdit(IDC_RANGE).GetEditWindow()->setEnabled(mode != 0);
}

int CImageAverageDlg::Run()
{
    using namespace image_processing_dlgs;
    // Both entries are changed in one copy and stored with a single write.
    tagSProcessData data = Settings();
    SetInt(data, kAverageMode, GetCombo(IDC_MODE)->currentIndex());
    SetInt(data, kLocalHalfWidth, static_cast<int>(std::lround(GetEdit(IDC_RANGE).GetValue())));
    fotrix::CImageProcessPreference::SetProcessData(data);
    return Window().PerformImageAverage(m_region);
}

// ---- slopes ----

CImageSlopeDlg::CImageSlopeDlg(CImageMDIChildFrm& window, int direction, QWidget* parent)
    : CProcessingParamDlg(window, direction == 0 ? L"X Slope" : direction == 1 ? L"Y Slope" : L"Gradient", 0, parent),
      m_nDirection(direction)
{
    using namespace image_processing_dlgs;
    // The combo index is stored as it is: index n stands for a window of 2n + 3 points, so the
    // last index, 11, is 25 points.
    AddCombo(IDC_KIND, L"Slope filter:", WindowChoices(12, L"25 points"), GetInt(Settings(), kSlopeFilterWindow));
    AddButtons(L"&Calculate");
}

int CImageSlopeDlg::Run()
{
    using namespace image_processing_dlgs;
    StoreInt(kSlopeFilterWindow, GetCombo(IDC_KIND)->currentIndex());
    return Window().PerformImageSlope(m_nDirection);
}

// ---- the 2-D FFT ----

int CImage2DFFTDlg::ms_nMapMode = 0;
float CImage2DFFTDlg::ms_fPowerMinimum = 1e-12f;

CImage2DFFTDlg::CImage2DFFTDlg(CImageMDIChildFrm& window, int option, float minimum, float maximum, int digits, QWidget* parent)
    : CProcessingParamDlg(window, L"2-D FFT", 0, parent)
{
    // Option 8 takes up the map mode last used in this run of the program; other options are
    // themselves the index of the entry to select.
    AddCombo(IDC_MAP_MODE, L"Map mode:", {L"Linear", L"Logarithmic", L"Square root"}, option == 8 ? ms_nMapMode : option);
    AddNumber(IDC_POWER_MIN, L"Least power:", minimum, maximum, digits, 0.0f, ms_fPowerMinimum);
    AddButtons(L"&Calculate");
}

int CImage2DFFTDlg::Run()
{
    // Perform2DFFT takes no arguments, so the static values, which GetMapMode and GetPowerMinimum
    // hand out, are set before it is called.
    ms_nMapMode = GetCombo(IDC_MAP_MODE)->currentIndex();
    ms_fPowerMinimum = GetEdit(IDC_POWER_MIN).GetValue();
    return Window().Perform2DFFT();
}

// ---- the histogram ----

CHistogramAnalyzeDlg::CHistogramAnalyzeDlg(CImageMDIChildFrm& window, const RECT& region, float binWidth, float minimum,
                                           float maximum, int digits, QWidget* parent)
    : CProcessingParamDlg(window, L"Histogram", 0, parent), m_region(region)
{
    CKyvEditEx& width = AddNumber(IDC_BIN_WIDTH, L"Bin width:", minimum, maximum, digits, 0.0f, binWidth);
    if (const CKyvPage* page = window.GetPage()) {
        std::wstring units;
        page->GetZUnits(units);
        width.SetUnit(units.c_str());
    }
    m_pRegion = new QCheckBox(QStringLiteral("Selected &region only"), this);
    SetControlId(m_pRegion, IDC_REGION);
    // Extent along one axis is enough: a region 0 wide and 20 high counts. Without a region the
    // box is both cleared and disabled, so Run cannot pass an empty selection as the chosen one.
    const bool hasRegion = region.right > region.left || region.bottom > region.top;
    m_pRegion->setEnabled(hasRegion);
    m_pRegion->setChecked(hasRegion);
    layout()->addWidget(m_pRegion);
    AddButtons(L"&Recalculate");
}

int CHistogramAnalyzeDlg::Run()
{
    // With the box cleared, an all-zero rectangle is passed in place of the region.
    const RECT whole{};
    return Window().PerformHistogram(m_pRegion->isChecked() ? m_region : whole, GetEdit(IDC_BIN_WIDTH).GetValue());
}
