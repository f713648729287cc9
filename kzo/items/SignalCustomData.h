#pragma once
// What a signal of type 6 carries instead of samples: a data page (kinds 1 and 2) or a copy of a
// settings record. Each object owns its payload (a page reference or the record) and dies with
// its signal; none is ever copied.

#include <atomic>
#include <cstdint>

#include <memory>

#include "kzo/items/DalvexImageSettings.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SettingsRecords.h"

class CKyvPage;

// A data page on its way from a page converter: holds one page reference of its own.
class CSignalKyvPage : public CSignalCustomData {
public:
    // Adds a reference to the page (none for null).
    explicit CSignalKyvPage(CKyvPage* pPage);
    // Releases the reference.
    ~CSignalKyvPage() override;

    CKyvPage* GetPage() const { return m_pPage; }

    // Kept current by the page's producer while the page fills and read by other threads
    // without a lock; each converter says what it stores.
    std::atomic<int32_t> m_nCompletedCount{0};   // completed lines or points
    std::atomic<int32_t> m_nProgressCount{0};    // a second progress count
    std::atomic<int32_t> m_nFlag{0};

protected:
    CSignalKyvPage(int32_t nKind, CKyvPage* pPage);

private:
    CKyvPage* m_pPage;   // one reference held
};

// A line or spectrum page shown as a graph.
class CSignalKyvGraphPage : public CSignalKyvPage {
public:
    explicit CSignalKyvGraphPage(CKyvPage* pPage);
    ~CSignalKyvGraphPage() override;
};

// A copy of the drift tracker's track settings.
class CSignalTrack : public CSignalCustomData {
public:
    explicit CSignalTrack(const tagSTrack& track);
    ~CSignalTrack() override;

    const tagSTrack& GetTrack() const { return m_sTrack; }

private:
    tagSTrack m_sTrack;
};

// A copy of the scan-area geometry.
class CSignalScanAreaSettings : public CSignalCustomData {
public:
    explicit CSignalScanAreaSettings(const tagSScanAreaSettings& settings);
    ~CSignalScanAreaSettings() override;

    const tagSScanAreaSettings& GetScanAreaSettings() const { return m_sSettings; }

private:
    tagSScanAreaSettings m_sSettings;
};

// A copy of the image drift correction's offsets.
class CSignalDriftOffset : public CSignalCustomData {
public:
    explicit CSignalDriftOffset(const SDriftOffset& offset);
    ~CSignalDriftOffset() override;

    const SDriftOffset& GetDriftOffset() const { return m_sOffset; }

private:
    SDriftOffset m_sOffset;
};

// A copy of ramp or time spectroscopy settings, freed as the record kind it is.
class CSignalSpecSettings : public CSignalCustomData {
public:
    explicit CSignalSpecSettings(const SRampSpecSettings& settings);
    explicit CSignalSpecSettings(const STimeSpecSettings& settings);
    ~CSignalSpecSettings() override;

    // Its record type tells the kind (1 ramp, 2 time spectroscopy).
    const SSpecSettings& GetSpecSettings() const { return *m_pSettings; }

private:
    std::unique_ptr<SSpecSettings> m_pSettings;
};

// A copy of the image (scan) settings.
class CSignalScanSettings : public CSignalCustomData {
public:
    explicit CSignalScanSettings(const tagDalvexImageSettings& settings);
    ~CSignalScanSettings() override;

    const tagDalvexImageSettings& GetScanSettings() const { return m_sSettings; }

private:
    tagDalvexImageSettings m_sSettings;
};
