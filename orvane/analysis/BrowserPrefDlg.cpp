#include "orvane/analysis/BrowserPrefDlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "orvane/controls/ControlCodes.h"
#include "orvane/frames/AppPrefPersistence.h"

namespace orq_browser_pref {

constexpr const char* kMapModes[] = {"Linear", "Limited", "Equalized", "Light Shade", "Physical", "Logarithmic",
                                     "Standard Deviation", "Limited Range"};
constexpr const char* kSizes[] = {"32 x 32", "46 x 46", "64 x 64", "90 x 90", "128 x 128"};

int IndexIn(int value, int count)
{
    return value >= 0 && value < count ? value : -1;
}

}  // namespace orq_browser_pref

using namespace orq_browser_pref;

SBrowserListSettings CBrowserPrefDlg::GetBrowserListSettings()
{
    tagSIndex index;
    CAppPrefPersistence::GetInstance().GetIndex(index);
    return {static_cast<int>(index.dwValues[0]), static_cast<int>(index.dwValues[1]), static_cast<int>(index.dwValues[2])};
}

void CBrowserPrefDlg::SetBrowserListSettings(const SBrowserListSettings& settings)
{
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    tagSIndex index;
    prefs.GetIndex(index);
    index.dwValues[0] = static_cast<DWORD>(settings.nColorMode);
    index.dwValues[1] = static_cast<DWORD>(settings.nMapMode);
    index.dwValues[2] = static_cast<DWORD>(settings.nThumbnailSize);
    prefs.SetIndex(index);
}

CBrowserPrefDlg::CBrowserPrefDlg(QWidget* parent) : CDialogBody(parent)
{
    setWindowTitle(QStringLiteral("Browser Preferences"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_pColorMode = new QCheckBox(QStringLiteral("&Colour thumbnails"), this);
    SetControlId(m_pColorMode, IDC_COLOR_MODE);
    form->addRow(m_pColorMode);
    m_pMapMode = new QComboBox(this);
    SetControlId(m_pMapMode, IDC_MAP_MODE);
    for (const char* mode : kMapModes)
        m_pMapMode->addItem(QString::fromLatin1(mode));
    form->addRow(QStringLiteral("&Map mode:"), m_pMapMode);
    m_pThumbnailSize = new QComboBox(this);
    SetControlId(m_pThumbnailSize, IDC_THUMBNAIL_SIZE);
    for (const char* size : kSizes)
        m_pThumbnailSize->addItem(QString::fromLatin1(size));
    form->addRow(QStringLiteral("&Thumbnail size:"), m_pThumbnailSize);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(m_pOk, IDOK);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(m_pCancel, IDCANCEL);
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    layout->addLayout(buttons);
    ConnectOkCancel(m_pOk, m_pCancel);
}

BOOL CBrowserPrefDlg::OnInitDialog()
{
    const SBrowserListSettings settings = GetBrowserListSettings();
    m_pColorMode->setChecked(settings.nColorMode != 0);
    m_pMapMode->setCurrentIndex(IndexIn(settings.nMapMode, m_pMapMode->count()));
    m_pThumbnailSize->setCurrentIndex(IndexIn(settings.nThumbnailSize, m_pThumbnailSize->count()));
    m_bChanged = false;
    return TRUE;
}

void CBrowserPrefDlg::OnOK()
{
    const SBrowserListSettings before = GetBrowserListSettings();
    SBrowserListSettings after = before;
    after.nColorMode = m_pColorMode->isChecked() ? 1 : 0;
    // An entry left unselected keeps what was stored.
    if (m_pMapMode->currentIndex() >= 0)
        after.nMapMode = m_pMapMode->currentIndex();
    if (m_pThumbnailSize->currentIndex() >= 0)
        after.nThumbnailSize = m_pThumbnailSize->currentIndex();
    m_bChanged = !(after == before);
    if (m_bChanged)
        SetBrowserListSettings(after);
    CDialogBody::OnOK();
}
