/*
 * Turns one copied grid-spectroscopy page into a constant-voltage image and keeps that image in
 * step with the controls. The constructor only builds and wires the widgets; OnInitDialog must
 * then read the voltages, the spectra per grid position and the threshold limit before the preview
 * means anything. After that, control changes lead to UpdatePreview, which asks
 * COrvaneGlobal::GetImagePage for a new slice, stores it in m_pSlice and has DrawPage paint it.
 * OnOpen sends a copy of that stored slice to the frame, so what opens comes from the last
 * preview. The menu id in m_nMode is the only record of the data mode, and ModeOf decodes it
 * wherever it is needed.
 */
#include "orvane/analysis/OrqSlicingDlg.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/PrivateMessage.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"

namespace orq_slicing_dlg {

constexpr int kPreviewSize = 160;
// GetImagePage's data modes.
constexpr int kRaw = 0;
constexpr int kSmooth = 1;
constexpr int kDerivative = 2;
constexpr int kSecondDerivative = 3;
constexpr int kIntegral = 4;
constexpr int kDensityOfStates = 5;
// The copy the frame is given: as the slice window makes it.
constexpr int kOpenCopyFlags = 8;

// The float values of a spectra page; empty for others.
const std::vector<float>& FloatsOf(const CKyvPage& page)
{
    // Static because the function returns a reference: pages that are not line data need an empty
    // vector that outlives the call.
    static const std::vector<float> none;
    const auto* spectra = dynamic_cast<const CLineDataPage*>(&page);
    return spectra != nullptr ? spectra->m_pFloatData : none;
}

// The source types whose float data starts with a row of X values; HasOwnXValues also checks that
// the row is really there.
bool HasOwnX(int source)
{
    return source == 36 || source == 37 || source == 39;
}

// A menu id split into GetImagePage's data mode and a window index; index n stands for 2n + 3
// points.
struct SMode {
    int dataMode = kRaw;
    int window = 0;
};

// Relies on the smooth, derivative, second-derivative and integral ids following each other
// without gaps, so each family ends where the next begins. Id 59358 gives smoothing with window
// 59358 - 59356 = 2, which the menu calls 7 points. An id outside the families, including the gap
// between the integral and the density of states, falls through to raw.
SMode ModeOf(UINT id)
{
    if (id >= COrqSlicingDlg::ID_MODE_SMOOTH && id < COrqSlicingDlg::ID_MODE_DERIV)
        return {kSmooth, static_cast<int>(id - COrqSlicingDlg::ID_MODE_SMOOTH)};
    if (id >= COrqSlicingDlg::ID_MODE_DERIV && id < COrqSlicingDlg::ID_MODE_DERIV2)
        return {kDerivative, static_cast<int>(id - COrqSlicingDlg::ID_MODE_DERIV)};
    if (id >= COrqSlicingDlg::ID_MODE_DERIV2 && id < COrqSlicingDlg::ID_MODE_INTEGRAL)
        return {kSecondDerivative, static_cast<int>(id - COrqSlicingDlg::ID_MODE_DERIV2)};
    if (id == COrqSlicingDlg::ID_MODE_INTEGRAL)
        return {kIntegral, 0};
    if (id >= COrqSlicingDlg::ID_MODE_DOS && id <= COrqSlicingDlg::ID_MODE_LAST)
        return {kDensityOfStates, static_cast<int>(id - COrqSlicingDlg::ID_MODE_DOS)};
    return {};
}

// Names the family only; the number of points appears in ModeTitle, not in this caption.
const wchar_t* CaptionOf(int dataMode)
{
    switch (dataMode) {
    case kSmooth:
        return L"Smooth";
    case kDerivative:
        return L"Derivative";
    case kSecondDerivative:
        return L"2nd Derivative";
    case kIntegral:
        return L"Integral";
    case kDensityOfStates:
        return L"Density of State";
    default:
        return L"Raw";
    }
}

}  // namespace orq_slicing_dlg

COrqSlicingDlg::COrqSlicingDlg(std::unique_ptr<CKyvPage> page, COrqMDIFrameWnd* frame, QWidget* parent)
    : CDialogBody(parent), m_pPage(std::move(page)), m_pFrame(frame)
{
    // A panel inside the slice window, not a window of its own.
    setWindowFlags(Qt::Widget);
    BuildControls();
}

// Defined here, where CKyvPage is a complete type: the header only declares it, and the unique_ptr
// members need the full class to delete their pages.
COrqSlicingDlg::~COrqSlicingDlg() = default;

// Creates the widgets as children of the panel, so Qt deletes them with it. Ranges, the voltage
// caption's text and the mode picture stay unset until OnInitDialog knows the page.
void COrqSlicingDlg::BuildControls()
{
    auto* grid = new QGridLayout;
    int row = 0;
    // Puts one control in the right column, with a label on its left if there is a caption, and
    // moves on to the next row. Rows that span both columns or keep a pointer to their label are
    // laid out by hand and must advance row themselves.
    const auto add = [&](QWidget* control, int id, const QString& caption) {
        SetControlId(control, id);
        if (!caption.isEmpty())
            grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(control, row++, 1);
    };
    m_pSpectrum = new QSpinBox(this);
    add(m_pSpectrum, IDC_SPECTRUM, QStringLiteral("Spectrum Number"));
    // Kept as a member, unlike the other row labels, because its text carries the number of
    // voltages, which OnInitDialog fills in.
    m_pVoltageCaption = new QLabel(this);
    SetControlId(m_pVoltageCaption, IDC_VOLTAGE_CAPTION);
    grid->addWidget(m_pVoltageCaption, row, 0);
    m_pVoltageNumber = new QSpinBox(this);
    SetControlId(m_pVoltageNumber, IDC_VOLTAGE_NUMBER);
    grid->addWidget(m_pVoltageNumber, row++, 1);
    m_pSlider = new QSlider(Qt::Horizontal, this);
    SetControlId(m_pSlider, IDC_SLIDER);
    grid->addWidget(m_pSlider, row++, 0, 1, 2);
    m_pVoltage = new QLineEdit(this);
    m_pVoltage->setReadOnly(true);
    add(m_pVoltage, IDC_VOLTAGE, QStringLiteral("Voltage"));
    m_pThreshold = new QLineEdit(QStringLiteral("0"), this);
    add(m_pThreshold, IDC_THRESHOLD, QStringLiteral("Threshold"));
    m_pAverage = new QCheckBox(QStringLiteral("Average"), this);
    add(m_pAverage, IDC_AVERAGE, {});
    m_pDataMode = new QPushButton(QStringLiteral("Data Mode"), this);
    m_pModeCaption = new QLabel(this);
    SetControlId(m_pModeCaption, IDC_MODE_CAPTION);
    SetControlId(m_pDataMode, IDC_DATA_MODE);
    m_pModePicture = new QLabel(this);
    m_pModePicture->setFrameShape(QFrame::Panel);
    m_pModePicture->setFrameShadow(QFrame::Sunken);
    // The button, the mode's name and its picture across the panel: the names are long.
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(m_pDataMode);
    modeRow->addWidget(m_pModeCaption, 1);
    modeRow->addWidget(m_pModePicture);
    grid->addLayout(modeRow, row++, 0, 1, 2);

    m_pModeMenu = new QMenu(this);
    auto* group = new QActionGroup(m_pModeMenu);
    // The slot copies id, since it runs long after this function's locals are gone. The group
    // makes the items exclusive across all the submenus, so one mode is ticked at a time.
    const auto item = [&](QMenu* menu, UINT id, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        action->setCheckable(true);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, id] { SetDataMode(id); });
    };
    item(m_pModeMenu, ID_MODE_RAW, QStringLiteral("Raw"));
    const struct {
        const char* title;
        UINT first;
    } families[] = {{"Smooth", ID_MODE_SMOOTH}, {"Derivative", ID_MODE_DERIV}, {"2nd Derivative", ID_MODE_DERIV2}};
    for (const auto& family : families) {
        QMenu* sub = m_pModeMenu->addMenu(QString::fromLatin1(family.title));
        // Windows are odd, from 3 points at n = 0 to 25 points at n = 11; ModeTitle uses the same
        // formula and must change with it.
        for (int n = 0; n < kWindowChoices; ++n)
            item(sub, family.first + static_cast<UINT>(n), QStringLiteral("%1 points").arg(2 * n + 3));
    }
    item(m_pModeMenu, ID_MODE_INTEGRAL, QStringLiteral("Integral"));
    QMenu* dos = m_pModeMenu->addMenu(QStringLiteral("Density of State"));
    for (int n = 0; n < kWindowChoices; ++n)
        item(dos, ID_MODE_DOS + static_cast<UINT>(n), QStringLiteral("%1 points").arg(2 * n + 3));
    // Item states are worked out each time the menu opens. findChildren also returns the submenus'
    // own actions, which carry no data; their id reads as 0, so IsDataModeEnabled leaves them
    // enabled.
    connect(m_pDataMode, &QPushButton::clicked, this, [this] {
        for (QAction* action : m_pModeMenu->findChildren<QAction*>())
            action->setEnabled(IsDataModeEnabled(action->data().toUInt()));
        m_pModeMenu->popup(m_pDataMode->mapToGlobal(QPoint(0, m_pDataMode->height())));
    });

    m_pPreview = new CHistoImageWnd(this);
    SetControlId(m_pPreview, IDC_PREVIEW);
    m_pPreview->setFixedSize(orq_slicing_dlg::kPreviewSize, orq_slicing_dlg::kPreviewSize);

    auto* open = new QPushButton(QStringLiteral("Open"), this);
    SetControlId(open, IDC_OPEN);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, IDCANCEL);
    connect(open, &QPushButton::clicked, this, [this] { OnOpen(); });
    // Only Cancel goes through the dialog's own wiring; Open has its own slot and leaves the panel
    // in place, so several slices can be opened in turn.
    ConnectOkCancel(nullptr, cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(open);
    buttons->addWidget(cancel);

    auto* top = new QHBoxLayout;
    top->addLayout(grid);
    top->addWidget(m_pPreview, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(m_pSpectrum, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    // The spin box is the one that triggers the work. The slider only sets the spin box, which
    // sets the slider back to the same value; Qt emits nothing for an unchanged value, so the loop
    // ends there and each move draws one preview.
    connect(m_pVoltageNumber, &QSpinBox::valueChanged, this, [this](int value) {
        m_pSlider->setValue(value);
        ShowVoltage();
        UpdatePreview();
    });
    connect(m_pSlider, &QSlider::valueChanged, m_pVoltageNumber, &QSpinBox::setValue);
    connect(m_pAverage, &QCheckBox::toggled, this, [this] {
        UpdateControlStates();
        UpdatePreview();
    });
    // Fires on Enter or when the field loses focus, so half-typed numbers do not cause a new
    // slice.
    connect(m_pThreshold, &QLineEdit::editingFinished, this, [this] { UpdatePreview(); });
}

// Reads the page's dimensions, sets the control ranges and draws the first slice. Without a page
// it returns FALSE and leaves the controls as built.
BOOL COrqSlicingDlg::OnInitDialog()
{
    if (!m_pPage)
        return FALSE;
    const int width = m_pPage->m_sPage.rcPage.width;
    const int lines = m_pPage->m_sPage.rcPage.height;
    // Multiplied in 64 bits so that a large grid cannot overflow int. The page's rows shared out
    // over the grid positions give the spectra per position: 2048 rows on a 32 by 32 grid make 2.
    // An empty grid, or fewer rows than positions, counts as 1.
    const int64_t points = static_cast<int64_t>(m_pPage->m_sPage.nGridXSize) * m_pPage->m_sPage.nGridYSize;
    m_nSpectra = points > 0 ? std::max(1, static_cast<int>(lines / points)) : 1;
    ReadVoltages();
    const int count = std::max(1, width);

    // Setting a range can move a value and emit valueChanged, which would draw slices while the
    // controls are half set up. The blockers last until the function returns, so the text and
    // preview are refreshed by explicit calls below.
    const QSignalBlocker blockSpectrum(m_pSpectrum);
    const QSignalBlocker blockVoltage(m_pVoltageNumber);
    const QSignalBlocker blockSlider(m_pSlider);
    m_pSpectrum->setRange(1, m_nSpectra);
    m_pVoltageNumber->setRange(1, count);
    m_pSlider->setRange(1, count);
    // A page step moves a tenth of the voltages, but at least one: 205 voltages give 20, and 7
    // give 1.
    m_pSlider->setPageStep(count >= 10 ? count / 10 : 1);
    m_pVoltageCaption->setText(QString::fromStdWString(platform::Format(L"Voltage Number (1 to %d)", count)));
    m_pAverage->setEnabled(m_nSpectra > 1);
    if (m_nSpectra <= 1)
        m_pAverage->setChecked(false);

    // The threshold's limits: the largest magnitude of the page's values.
    m_dLargestZ = 0.0;
    const float zScale = m_pPage->GetZScale();
    const float zOffset = m_pPage->GetZOffset();
    // Here the first width floats are X values, so the search starts after them; otherwise a large
    // voltage could pass for the largest signal. These floats are taken as they are, while the
    // other two branches apply the Z scale and offset first.
    if (HasOwnXValues()) {
        const std::vector<float>& floats = orq_slicing_dlg::FloatsOf(*m_pPage);
        for (size_t i = static_cast<size_t>(width); i < floats.size(); ++i)
            m_dLargestZ = std::max(m_dLargestZ, std::fabs(static_cast<double>(floats[i])));
    } else if (const int32_t* data = m_pPage->GetPageData()) {
        for (size_t i = 0; i < m_pPage->GetPageDataHeld(); ++i)
            m_dLargestZ = std::max(m_dLargestZ, std::fabs(static_cast<double>(data[i]) * zScale + zOffset));
    } else {
        // Stored values a file keeps as floats for their line type.
        for (const float value : orq_slicing_dlg::FloatsOf(*m_pPage))
            m_dLargestZ = std::max(m_dLargestZ, std::fabs(static_cast<double>(value) * zScale + zOffset));
    }
    // Comes after the search above because it draws a preview, and UpdatePreview clamps the
    // threshold to m_dLargestZ.
    SetDataMode(ID_MODE_RAW);
    ShowVoltage();
    UpdateControlStates();
    UpdatePreview();
    return TRUE;
}

// Needs a page. The size check guarantees that ReadVoltages can copy a full row of width values.
bool COrqSlicingDlg::HasOwnXValues() const
{
    const int width = m_pPage->m_sPage.rcPage.width;
    return orq_slicing_dlg::HasOwnX(m_pPage->GetSource()) && width > 0 &&
           orq_slicing_dlg::FloatsOf(*m_pPage).size() >= static_cast<size_t>(width);
}

// Fills one voltage per page column, so index k belongs to voltage number k + 1. Without stored X
// values they are evenly spaced: offset -1 and step 0.01 over 201 columns run from -1 to 1.
void COrqSlicingDlg::ReadVoltages()
{
    m_Voltages.clear();
    const int width = m_pPage->m_sPage.rcPage.width;
    if (width <= 0)
        return;
    if (HasOwnXValues()) {
        const std::vector<float>& floats = orq_slicing_dlg::FloatsOf(*m_pPage);
        m_Voltages.assign(floats.begin(), floats.begin() + width);
        return;
    }
    const double start = m_pPage->GetXOffset();
    const double step = m_pPage->GetXScale();
    for (int k = 0; k < width; ++k)
        m_Voltages.push_back(start + step * k);
}

void COrqSlicingDlg::GetVoltageRange(double& first, double& last, double& step) const
{
    const int count = static_cast<int>(m_Voltages.size());
    first = last = step = 0.0;
    // No voltages means that OnInitDialog has not read a page yet or that the page has no width;
    // returning here leaves all three results 0 and keeps the page from being touched.
    if (count == 0)
        return;
    if (HasOwnXValues()) {
        // The first and last of the stored values bound the voltages.
        first = m_Voltages.front();
        last = m_Voltages.back();
        // An average step, since stored values need not be evenly spaced: five values from -1 to 1
        // give 2 / 4 = 0.5. A single value has no interval, hence 0.
        step = count > 1 ? (last - first) / (count - 1) : 0.0;
        return;
    }
    first = m_pPage->GetXOffset();
    step = m_pPage->GetXScale();
    last = first + (count - 1) * step;
}

// Draws a fixed model curve, not the page's data, so the picture depends on the mode alone. The
// factors and offsets in the formulas only fit each curve into the small frame.
QImage COrqSlicingDlg::ModePicture(int dataMode)
{
    using namespace orq_slicing_dlg;
    constexpr int kWidth = 48;
    constexpr int kHeight = 32;
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The axes through the middle: the bias across, the signal up.
    painter.setPen(QPen(QColor(160, 160, 160), 1));
    painter.drawLine(2, kHeight / 2, kWidth - 2, kHeight / 2);
    painter.drawLine(kWidth / 2, 2, kWidth / 2, kHeight - 2);
    // A tunnelling spectrum I(V) ~ V + V³, and what each mode makes of it, on -1..1.
    const auto value = [dataMode](double v, int k) {
        switch (dataMode) {
        case kSmooth:
            return 0.5 * (v + v * v * v);
        case kDerivative:
            return 0.5 * (1.0 + 3.0 * v * v) - 1.0;
        case kSecondDerivative:
            return 0.9 * v;
        case kIntegral:
            return 0.5 * (v * v / 2.0 + v * v * v * v / 4.0) * 2.0 - 0.3;
        // The normalised derivative (dI/dV) / (I/V) of the model; V cancels, leaving (1 + 3V²) /
        // (1 + V²). The middle point has its own value.
        case kDensityOfStates:
            return std::fabs(v) < 1e-6 ? -0.6 : (1.0 + 3.0 * v * v) / (1.0 + v * v) * 0.5 - 0.9;
        default:
            return 0.5 * (v + v * v * v) + ((k % 2) != 0 ? 0.06 : -0.06);   // raw: with its noise
        }
    };
    QPainterPath path;
    constexpr int kSteps = 40;
    for (int k = 0; k <= kSteps; ++k) {
        const double v = -1.0 + 2.0 * k / kSteps;
        // Maps v from -1..1 to x from 2 to 46, and turns the value upside down because picture
        // rows grow downward: a value of 1 lands at 16 - 13 = 3, and -1 at 29.
        const QPointF at(2.0 + (kWidth - 4.0) * k / kSteps, kHeight / 2.0 - value(v, k) * (kHeight / 2.0 - 3.0));
        if (k == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    painter.setPen(QPen(QColor(0, 0, 200), 1.5));
    painter.drawPath(path);
    return picture;
}

// Voltage numbers start at 1 and the vector at 0, hence the subtraction; a number with no stored
// voltage shows as 0. OnOpen reuses this text for the slice, so it has to be current before Open.
void COrqSlicingDlg::ShowVoltage()
{
    const int index = m_pVoltageNumber->value() - 1;
    std::wstring units;
    m_pPage->GetXUnits(units);
    const double value = index >= 0 && index < static_cast<int>(m_Voltages.size()) ? m_Voltages[static_cast<size_t>(index)] : 0.0;
    m_pVoltage->setText(QString::fromStdWString(platform::Format(L"%1.6g", value) + L" " + units));
}

// Density of states compares the page's label and units exactly, so a page in nA or mV does not
// qualify. Ids outside that family return true without being checked for validity; SetDataMode
// does that itself.
bool COrqSlicingDlg::IsDataModeEnabled(UINT id) const
{
    if (id < ID_MODE_DOS || id > ID_MODE_LAST)
        return true;
    std::wstring label;
    std::wstring zUnits;
    std::wstring xUnits;
    m_pPage->GetLabel(label);
    m_pPage->GetZUnits(zUnits);
    m_pPage->GetXUnits(xUnits);
    return label == L"Current" && zUnits == L"A" && xUnits == L"V";
}

void COrqSlicingDlg::SetDataMode(UINT id)
{
    if (id < ID_MODE_RAW || id > ID_MODE_LAST || (id > ID_MODE_INTEGRAL && id < ID_MODE_DOS) || !IsDataModeEnabled(id))
        return;
    m_nMode = id;
    // Ticks the item also when the mode was set from code. Submenu entries are not checkable and
    // are skipped. setChecked does not emit triggered, so this does not call SetDataMode again.
    for (QAction* action : m_pModeMenu->findChildren<QAction*>())
        if (action->isCheckable())
            action->setChecked(action->data().toUInt() == id);
    m_pModeCaption->setText(QString::fromWCharArray(orq_slicing_dlg::CaptionOf(orq_slicing_dlg::ModeOf(id).dataMode)));
    m_pModePicture->setPixmap(QPixmap::fromImage(ModePicture(orq_slicing_dlg::ModeOf(id).dataMode)));
    UpdateControlStates();
    UpdatePreview();
}

// Repeats the window as points, so window 2 of the smoothing family gives " Smooth7", matching the
// menu's "7 points".
std::wstring COrqSlicingDlg::ModeTitle() const
{
    const orq_slicing_dlg::SMode mode = orq_slicing_dlg::ModeOf(m_nMode);
    switch (mode.dataMode) {
    case orq_slicing_dlg::kSmooth:
        return platform::Format(L" Smooth%d", 2 * mode.window + 3);
    case orq_slicing_dlg::kDerivative:
        return platform::Format(L" Derivative%d", 2 * mode.window + 3);
    case orq_slicing_dlg::kSecondDerivative:
        return platform::Format(L" 2nd Der%d", 2 * mode.window + 3);
    case orq_slicing_dlg::kIntegral:
        return L"Integral";
    case orq_slicing_dlg::kDensityOfStates:
        return platform::Format(L" DoS%d", 2 * mode.window + 3);
    default:
        return {};
    }
}

// Averaging takes all spectra of a position, so the spectrum number has no meaning then; the
// threshold can be edited only for the density of states.
void COrqSlicingDlg::UpdateControlStates()
{
    m_pSpectrum->setEnabled(!m_pAverage->isChecked());
    m_pThreshold->setEnabled(orq_slicing_dlg::ModeOf(m_nMode).dataMode == orq_slicing_dlg::kDensityOfStates);
}

void COrqSlicingDlg::UpdatePreview()
{
    // The old slice goes first, so a failed request leaves none: DrawPage then shows "No slice"
    // and OnOpen does nothing.
    m_pSlice.reset();
    if (!m_pPage)
        return;
    COrvaneGlobal& global = *COrvaneGlobal::GetInstance();
    // The average is requested as spectrum 0 with the averaging flag set, and in raw mode whatever
    // the menu says.
    if (m_pAverage->isChecked()) {
        m_pSlice.reset(global.GetImagePage(m_pPage.get(), 0, m_pVoltageNumber->value(), 1, orq_slicing_dlg::kRaw, 0, 0.0f));
    } else {
        const orq_slicing_dlg::SMode mode = orq_slicing_dlg::ModeOf(m_nMode);
        bool ok = false;
        double threshold = m_pThreshold->text().toDouble(&ok);
        // The clamp needs a limit that is not negative, which a largest magnitude always is. With
        // a limit of 2.5, a typed 7 is used as 2.5; text that is not a number counts as 0. The
        // field itself keeps what was typed.
        threshold = ok ? std::clamp(threshold, -m_dLargestZ, m_dLargestZ) : 0.0;
        m_pSlice.reset(global.GetImagePage(m_pPage.get(), m_pSpectrum->value(), m_pVoltageNumber->value(), 0, mode.dataMode,
                                           mode.window, static_cast<float>(threshold)));
    }
    DrawPage();
}

// Checks that the slice holds width times height values before reading any, then stretches them to
// 256 greys for the preview only; m_pSlice keeps its values.
void COrqSlicingDlg::DrawPage()
{
    const int32_t* data = m_pSlice ? m_pSlice->GetPageData() : nullptr;
    const int width = m_pSlice ? m_pSlice->m_sPage.rcPage.width : 0;
    const int height = m_pSlice ? m_pSlice->m_sPage.rcPage.height : 0;
    if (data == nullptr || width <= 0 || height <= 0 ||
        m_pSlice->GetPageDataHeld() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
        m_pPreview->SetBitmap({}, QStringLiteral("No slice"));
        return;
    }
    const auto [low, high] = std::minmax_element(data, data + static_cast<ptrdiff_t>(width) * height);
    // Subtracted as doubles because the distance between two int32 extremes may not fit in an int.
    const double span = static_cast<double>(*high) - *low;
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        // Row 0 of the page is the bottom of the picture.
        uchar* line = image.scanLine(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const double value = data[static_cast<ptrdiff_t>(y) * width + x];
            // With values from -100 to 300, a 0 becomes 255 * 100 / 400 = 63.75, rounded to 64. A
            // flat slice has no span to divide by and is drawn mid-grey.
            line[x] = static_cast<uchar>(span > 0.0 ? std::lround(255.0 * (value - *low) / span) : 128);
        }
    }
    m_pPreview->SetBitmap(image);
}

void COrqSlicingDlg::OnOpen()
{
    if (!m_pSlice || m_pFrame == nullptr)
        return;
    // Joins the voltage and the mode, for example "0.5 V" and " Smooth7"; raw adds no mode name.
    m_pSlice->SetSlicedVoltage(platform::Format(L"%s %s", m_pVoltage->text().toStdWString().c_str(), ModeTitle().c_str()));
    // The panel keeps m_pSlice for its preview, so the frame gets a page of its own. The raw
    // pointer travels in the message and is not deleted here afterwards.
    CKyvPage* copy = m_pSlice->GetCopy(orq_slicing_dlg::kOpenCopyFlags);
    if (copy == nullptr)
        return;
    int position = 0;
    // Climbs the parents to the first child window with a nonzero list position; the position
    // stays 0 if there is none.
    for (QWidget* w = parentWidget(); w != nullptr && position == 0; w = w->parentWidget())
        if (IOrqChildWindow* child = OrqChildOf(w))
            position = child->GetListPosition();
    SendPrivateMessage(m_pFrame, COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(copy), position);
}

void COrqSlicingDlg::OnCancel()
{
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (OrqChildOf(w) != nullptr) {
            // Queued so that the Cancel click has finished before the window closes; closing may
            // destroy the window, and this panel with it. The loop stops at the nearest child
            // window, so outer windows stay open.
            QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
            return;
        }
    }
}

void COrqSlicingDlg::closeEvent(QCloseEvent* event)
{
    event->accept();
}
