/*
 * Wraps pages and settings records as signal payloads that live as long as their signal. Page
 * payloads hold a counted reference, while settings payloads own a copy and point the base class's
 * m_pData at it.
 */
#include "kzo/items/SignalCustomData.h"

#include "qmvfileformat/KyvPage.h"

CSignalKyvPage::CSignalKyvPage(CKyvPage* pPage) : CSignalKyvPage(SIGNAL_CUSTOM_KYV_PAGE, pPage) {}

// Both page kinds pass through this constructor, so the reference is taken in one place and the
// base destructor releases it once.
CSignalKyvPage::CSignalKyvPage(int32_t nKind, CKyvPage* pPage) : CSignalCustomData(nKind, pPage), m_pPage(pPage)
{
    if (m_pPage != nullptr)
        m_pPage->AddRef();
}

CSignalKyvPage::~CSignalKyvPage()
{
    if (m_pPage != nullptr)
        m_pPage->Release();
}

CSignalKyvGraphPage::CSignalKyvGraphPage(CKyvPage* pPage) : CSignalKyvPage(SIGNAL_CUSTOM_KYV_GRAPH_PAGE, pPage) {}

CSignalKyvGraphPage::~CSignalKyvGraphPage() = default;

CSignalTrack::CSignalTrack(const tagSTrack& track) : CSignalCustomData(SIGNAL_CUSTOM_TRACK), m_sTrack(track)
{
    // Set in the body, once the member copy exists. The pointer refers into this very object, so a
    // memberwise copy would still point at the original's record.
    m_pData = &m_sTrack;
}

CSignalTrack::~CSignalTrack() = default;

CSignalScanAreaSettings::CSignalScanAreaSettings(const tagSScanAreaSettings& settings)
    : CSignalCustomData(SIGNAL_CUSTOM_SCAN_AREA_SETTINGS), m_sSettings(settings)
{
    m_pData = &m_sSettings;
}

CSignalScanAreaSettings::~CSignalScanAreaSettings() = default;

CSignalDriftOffset::CSignalDriftOffset(const SDriftOffset& offset)
    : CSignalCustomData(SIGNAL_CUSTOM_DRIFT_OFFSET), m_sOffset(offset)
{
    m_pData = &m_sOffset;
}

CSignalDriftOffset::~CSignalDriftOffset() = default;

// The overloads allocate the concrete record type, so the ramp or time fields are not sliced off.
// The virtual destructor of SSpecSettings lets the base pointer free them.
CSignalSpecSettings::CSignalSpecSettings(const SRampSpecSettings& settings)
    : CSignalCustomData(SIGNAL_CUSTOM_SPEC_SETTINGS), m_pSettings(std::make_unique<SRampSpecSettings>(settings))
{
    m_pData = m_pSettings.get();
}

CSignalSpecSettings::CSignalSpecSettings(const STimeSpecSettings& settings)
    : CSignalCustomData(SIGNAL_CUSTOM_SPEC_SETTINGS), m_pSettings(std::make_unique<STimeSpecSettings>(settings))
{
    m_pData = m_pSettings.get();
}

CSignalSpecSettings::~CSignalSpecSettings() = default;

CSignalScanSettings::CSignalScanSettings(const tagDalvexImageSettings& settings)
    : CSignalCustomData(SIGNAL_CUSTOM_SCAN_SETTINGS), m_sSettings(settings)
{
    // Points at the payload's own copy, so the caller's record may go away once the signal is
    // built.
    m_pData = &m_sSettings;
}

CSignalScanSettings::~CSignalScanSettings() = default;
