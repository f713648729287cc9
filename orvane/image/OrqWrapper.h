#pragma once
// The analysis program's wrapper: the process-wide object through which the program's shell and
// the display windows reach every open analysis frame. User-interface thread only.

#include <memory>

class COrqWrapper {
public:
    // Made on first use.
    static COrqWrapper* GetInstance();

    virtual ~COrqWrapper() = default;
    COrqWrapper(const COrqWrapper&) = delete;
    COrqWrapper& operator=(const COrqWrapper&) = delete;

    // Every image window registered with the library repaints (a window already gone is skipped).
    void InvalidateImageWnd();

private:
    COrqWrapper() = default;

    static std::unique_ptr<COrqWrapper> ms_pInstance;
};
