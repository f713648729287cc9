#pragma once
// The process-wide user settings: display preferences that the display library edits and that
// the image windows and the unit formatting read. They live in memory only.

#include <cstddef>
#include <cstdint>

#include "platform/WinTypes.h"

// The user integers of the settings; colours are COLORREF values (red in the low byte).
struct tagSUserInt {
    float fSpare0;
    int32_t nSpare1;
    int32_t nSpare2;
    int32_t nSpare3;
    int32_t nSpare4;
    int32_t nAngstrom;        // non-zero: short lengths are shown, typed and labelled in Ångström
    int32_t nScaleBar;        // image views open with their scale bar
    int32_t nSpare7;
    float fSpare8;
    float fSpare9;
    int32_t nSpare10;
    float fSpare11;
    int32_t n3DViewMode;      // entry of the 3-D view's orientation mode list
    int32_t nColorScale;      // image frames open with their colour scale
    int32_t nAPIScale;        // frames of API images open with the API scale
    COLORREF clrScaleBar;
    COLORREF clrColorScale;   // labels of the colour-scale bar
    COLORREF clrAPIScale;     // labels of the API scale bar

    friend bool operator==(const tagSUserInt&, const tagSUserInt&) = default;
};
static_assert(sizeof(tagSUserInt) == 18 * 4);
static_assert(offsetof(tagSUserInt, nAngstrom) == 5 * 4 && offsetof(tagSUserInt, clrAPIScale) == 17 * 4);

// Holder of the settings; all its state is static. Readers on other threads take a snapshot
// (UserIntSnapshot) and use the copy; SetUserInt and InitUserInt write under the same lock.
class CKyvConf {
public:
    static CKyvConf& GetInstance();
    // Sets the defaults unless m_bInitialized is non-zero.
    static void Init();
    static void InitUserInt();
    // The record itself, for the thread that edits it.
    static const tagSUserInt& GetUserInt();
    // A copy taken under the settings' lock, never torn by a concurrent SetUserInt.
    static tagSUserInt UserIntSnapshot();
    static void SetUserInt(const tagSUserInt& userInt);

    static tagSUserInt ms_sUserInt;
    static int m_bInitialized;

protected:
    CKyvConf() = default;
};
