#pragma once
// The image-line channel display: the lines of every image channel in one chart titled "Image
// Line". All image-line displays share one chart session: each new display takes it, and a
// display that closes leaves its own in its place.
//
// Threads: as CGraphChDispUI.

#include <string>

#include "app/GraphChDispFrameWnd.h"
#include "app/GraphChDispUI.h"

class CImageLineChDispFrameWnd : public CGraphChDispFrameWnd {
public:
    std::wstring GetGraphTitleText() const override { return L"Image Line"; }
};

class CImageLineChDispUI : public CGraphChDispUI {
public:
    CImageLineChDispUI();

    std::unique_ptr<CGraphChDispFrameWnd> CreateGraphChDispWnd() override;
    // "<channel> - <item>", with multi-pass imaging "<channel> - <direction> - <pass>".
    std::wstring GetChannelName(CChDispDataItem* pItem) const override;
    int LoadGraphPersistance() override;
    int SaveGraphPersistance() override;
    // The first session given becomes the shared one; every one is applied.
    int SetSession(CQuonTracelWndSession* pSession) override;

    static int ms_nDisplayLastId;
};
