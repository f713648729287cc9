/*
 * Copies settings records while letting the destination keep selected fields. Each Get method
 * calls the destination's Set method, so both directions keep the same fields.
 */
#include "kzo/items/SettingsRecords.h"

void tagSScanAreaSettings::SetScanAreaSettings(const tagSScanAreaSettings& source)
{
    const float fAspectRatio = m_fAspectRatio;
    *this = source;
    m_fAspectRatio = fAspectRatio;
}

void tagSScanAreaSettings::GetScanAreaSettings(tagSScanAreaSettings& destination) const
{
    destination.SetScanAreaSettings(*this);
}

void tagSDriftSettings::SetDriftSettings(const tagSDriftSettings& source)
{
    // Saved first because the whole-record assignment overwrites them; the assignment also shares
    // the source's reference window.
    const float fRefXOffset = m_fRefXOffset;
    const float fRefYOffset = m_fRefYOffset;
    *this = source;
    m_fRefXOffset = fRefXOffset;
    m_fRefYOffset = fRefYOffset;
}

void tagSDriftSettings::GetDriftSettings(tagSDriftSettings& destination) const
{
    destination.SetDriftSettings(*this);
}
