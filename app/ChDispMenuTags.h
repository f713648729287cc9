#pragma once
// What an entry of a channel-display drop-down holds: the data item a new display is made for,
// the open display it brings to the front, or the spectroscopy data item. A tag is a child of its
// entry and goes with it when the drop-down closes.
//
// Threads: the user-interface thread.

#include <QObject>

#include "app/ChDispDataItem.h"
#include "app/ChDispUI.h"

namespace App {

class CChDispMenuTag : public QObject {
public:
    explicit CChDispMenuTag(QObject* pEntry) : QObject(pEntry) { ++ms_nLive; }
    ~CChDispMenuTag() override { --ms_nLive; }
    CChDispMenuTag(const CChDispMenuTag&) = delete;
    CChDispMenuTag& operator=(const CChDispMenuTag&) = delete;
    // The tags that exist now.
    static int LiveCount() { return ms_nLive; }

private:
    static inline int ms_nLive = 0;
};

class CChDispDataItemMenuTag : public CChDispMenuTag {
public:
    CChDispDataItemMenuTag(QObject* pEntry, CChDispDataItem* pItem) : CChDispMenuTag(pEntry), m_pItem(pItem) {}
    CChDispDataItem* Item() const { return m_pItem.Get(); }

private:
    CTRefPtr<CChDispDataItem> m_pItem;
};

class CChDispUIMenuTag : public CChDispMenuTag {
public:
    CChDispUIMenuTag(QObject* pEntry, CChDispUI* pDisplay) : CChDispMenuTag(pEntry), m_pDisplay(pDisplay) {}
    CChDispUI* Display() const { return m_pDisplay.Get(); }

private:
    CTRefPtr<CChDispUI> m_pDisplay;
};

class CChSpecDataItemMenuTag : public CChDispDataItemMenuTag {
public:
    using CChDispDataItemMenuTag::CChDispDataItemMenuTag;
};

}  // namespace App
