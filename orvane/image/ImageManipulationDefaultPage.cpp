/*
 * Edits the defaults for image windows by moving values between the controls and two stores: the
 * view sizes live in the application preferences, the rest in the user settings. UpdateControls
 * loads from both when the page is built and again when it is shown. StoreControls writes
 * everything back after a change and has the image windows repainted. The flag m_bShowing keeps
 * the two directions apart, because filling a control raises the same signals as a user's change.
 * The colour buttons report through OnPrivateMessage.
 */
#include "orvane/image/ImageManipulationDefaultPage.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

#include "orvane/controls/ColorButton.h"
#include "orvane/controls/ColorPopup.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/ImageManipulationRules.h"
#include "orvane/image/OrqWrapper.h"
#include "qmvfileformat/KyvConf.h"

namespace imagemanipdefaultpage {

constexpr QSize kSize(420, 330);

}  // namespace imagemanipdefaultpage

CImageManipulationDefaultPage::CImageManipulationDefaultPage(CImageManipulationSheet* sheet, QWidget* parent)
    : CPropertyPageExt(L"Defaults", parent), CEventNode(L"ImageManipulationDefaultPage"), m_pSheet(sheet)
{
    resize(imagemanipdefaultpage::kSize);
    const auto tag = [](QWidget* w, int id) { SetControlId(w, id); };
    const auto size = [&](const char* text, int id, int y) {
        (new QLabel(QString::fromUtf8(text), this))->setGeometry(10, y, 200, 22);
        auto* spin = new QSpinBox(this);
        spin->setRange(kMinViewSize, kMaxViewSize);
        // An unfinished or too small entry goes back to the last valid value: typing 90 over 400
        // brings back 400, not the minimum of 150.
        spin->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
        // With tracking on, typing 1500 would report 150 on the way.
        spin->setKeyboardTracking(false);
        spin->setGeometry(220, y, 80, 22);
        tag(spin, id);
        // Leaving the field (or a spin step) stores it.
        connect(spin, &QSpinBox::editingFinished, this, [this] {
            if (!m_bShowing)
                StoreControls();
        });
        // While the field has the focus, storing is left to editingFinished. This covers a value
        // that changes without the focus, for instance through setValue.
        connect(spin, &QSpinBox::valueChanged, this, [this, spin](int) {
            if (!m_bShowing && !spin->hasFocus())
                StoreControls();
        });
        return spin;
    };
    m_pOrqSize = size("Analysis image view size (pixels):", kOrqViewSizeId, 10);
    m_pQuonSize = size("Real-time image view size (pixels):", kQuonViewSizeId, 38);
    const auto check = [&](const char* text, int id, int y) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        box->setGeometry(10, y, 250, 22);
        tag(box, id);
        connect(box, &QCheckBox::toggled, this, [this](bool) {
            if (!m_bShowing)
                StoreControls();
        });
        return box;
    };
    m_pAngstrom = check("Lengths in Ångström", kAngstromId, 76);
    m_pScaleBar = check("Scale bar", kScaleBarId, 102);
    m_pColorScale = check("Colour scale", kColorScaleId, 128);
    m_pAPIScale = check("API scale", kAPIScaleId, 154);
    const auto button = [&](int id, int y) {
        auto* b = new CColorButton(this);
        b->setGeometry(270, y, 60, 22);
        tag(b, id);
        return b;
    };
    m_pScaleBarColor = button(kScaleBarColorId, 102);
    m_pColorScaleColor = button(kColorScaleColorId, 128);
    // Comes last because UpdateControls uses every control pointer without a null test.
    UpdateControls();
}

CImageManipulationDefaultPage::~CImageManipulationDefaultPage()
{
    imagemanip::DisconnectChildren(*this);
    // The parent node must not keep a pointer to a destroyed page.
    if (CEventNode* parent = GetParentNode())
        parent->RemoveChild(this);
}

QSpinBox* CImageManipulationDefaultPage::GetViewSize(int id) const
{
    return id == kOrqViewSizeId ? m_pOrqSize : id == kQuonViewSizeId ? m_pQuonSize : nullptr;
}

QCheckBox* CImageManipulationDefaultPage::GetCheck(int id) const
{
    switch (id) {
    case kAngstromId: return m_pAngstrom;
    case kScaleBarId: return m_pScaleBar;
    case kColorScaleId: return m_pColorScale;
    case kAPIScaleId: return m_pAPIScale;
    default: return nullptr;
    }
}

CColorButton* CImageManipulationDefaultPage::GetColorButton(int id) const
{
    // OnPrivateMessage relies on the null for an unknown id to pass over buttons that are not on
    // this page.
    return id == kScaleBarColorId ? m_pScaleBarColor : id == kColorScaleColorId ? m_pColorScaleColor : nullptr;
}

void CImageManipulationDefaultPage::showEvent(QShowEvent* event)
{
    // Loaded afresh, as the stores may have changed while the page was hidden.
    UpdateControls();
    CPropertyPageExt::showEvent(event);
}

void CImageManipulationDefaultPage::UpdateControls()
{
    const CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    const tagSUserInt user = CKyvConf::UserIntSnapshot();
    // A stored size out of range is replaced by the default, not moved to the nearer limit: 2500
    // shows as 150, not 2000. The store itself changes only at the next StoreControls.
    const auto viewSize = [](int size) { return size < kMinViewSize || size > kMaxViewSize ? kDefaultViewSize : size; };
    // Must be set before the first setter and cleared after the last. Otherwise setting the first
    // size could run StoreControls and overwrite the saved settings with what the controls not yet
    // filled still show.
    m_bShowing = true;
    m_pOrqSize->setValue(viewSize(prefs.GetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_ORQ)));
    m_pQuonSize->setValue(viewSize(prefs.GetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_QUON)));
    m_pAngstrom->setChecked(user.nAngstrom != 0);
    m_pScaleBar->setChecked(user.nScaleBar != 0);
    m_pColorScale->setChecked(user.nColorScale != 0);
    m_pAPIScale->setChecked(user.nAPIScale != 0);
    m_pScaleBarColor->SetColor(user.clrScaleBar);
    m_pColorScaleColor->SetColor(user.clrColorScale);
    m_bShowing = false;
}

void CImageManipulationDefaultPage::StoreControls()
{
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    prefs.SetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_ORQ, m_pOrqSize->value());
    prefs.SetDefaultSize(CAppPrefPersistence::DEFAULT_SIZE_QUON, m_pQuonSize->value());
    // Read again here rather than kept from UpdateControls, so that fields without a control on
    // this page are written back with their current values.
    tagSUserInt user = CKyvConf::UserIntSnapshot();
    user.nAngstrom = m_pAngstrom->isChecked() ? 1 : 0;
    user.nScaleBar = m_pScaleBar->isChecked() ? 1 : 0;
    user.nColorScale = m_pColorScale->isChecked() ? 1 : 0;
    user.nAPIScale = m_pAPIScale->isChecked() ? 1 : 0;
    user.clrScaleBar = m_pScaleBarColor->GetColor();
    user.clrColorScale = m_pColorScaleColor->GetColor();
    // The API scale's colour (user.clrAPIScale) is carried through as it is.
    CKyvConf::SetUserInt(user);
    COrqWrapper::GetInstance()->InvalidateImageWnd();
}

LRESULT CImageManipulationDefaultPage::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != CPN_SELENDOK)
        return 0;
    const int id = static_cast<int>(lParam);
    if (CColorButton* button = GetColorButton(id)) {
        // The button needs the new colour first, since StoreControls reads the colours from the
        // buttons.
        button->SetColor(static_cast<COLORREF>(wParam));
        StoreControls();
    }
    // The message counts as handled even when the id matches no button here.
    return 1;
}
