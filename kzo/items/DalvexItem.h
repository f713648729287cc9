#pragma once
// The link to the earlier acquisition program: turns the image settings it sends into a
// settings signal for the model, and collects the status text the model reports back to it.

#include <cstdint>
#include <string>

#include "kzo/items/ExtAppItem.h"

struct tagDalvexImageSettings;
struct tagSCommData;

class CDalvexItem : public CExtAppItem {
public:
    CDalvexItem() = default;
    CDalvexItem(int32_t nID, CKzoItemInfo* pInfo) : CExtAppItem(nID, pInfo) {}
    CDalvexItem(const CDalvexItem& other) = default;
    CDalvexItem& operator=(const CDalvexItem& other) = default;
    ~CDalvexItem() override;

    bool IsExtAppItem() override { return true; }
    std::wstring GetStatusText() override { return m_strStatusText; }
    // pData is the received envelope (tagSCommData) holding an image-settings record; the
    // settings are published on the output pin as a new signal. A record that cannot be read
    // publishes nothing.
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;

    // Reads the record of the envelope into settings (which the caller starts zeroed). The short
    // form carries no image size: points per line and lines come from the page rectangle's width and height,
    // swapped when the fast axis is y. False when the record is refused.
    bool UpdateImageSettings(const tagSCommData& message, tagDalvexImageSettings& settings);

    void SetStatusText(const std::wstring& strText) { m_strStatusText = strText; }
    void AddStatusText(const std::wstring& strText) { m_strStatusText += strText; }

private:
    std::wstring m_strStatusText;
};
