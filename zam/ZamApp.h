#pragma once
// The library's load-time object. Qt's raster drawing needs no start-up, and the application
// object (QGuiApplication) belongs to the program, so initialising prepares only what the
// drawing classes' users see: the Windows font names resolve to their Liberation stand-ins.

#include "platform/WinTypes.h"

class CZamApp {
public:
    CZamApp();
    virtual ~CZamApp() = default;
    CZamApp(const CZamApp&) = delete;
    CZamApp& operator=(const CZamApp&) = delete;

    // Runs once per process, however often it is called; TRUE.
    BOOL InitInstance();
    int IsInitialized() const { return m_nInitialized; }

    // The library's own object, made when the library is loaded.
    static CZamApp& GetModuleApp();

private:
    int m_nInitialized = 0;
};
