#pragma once
// How one curve of a graph is drawn: its pen and colour. Graphs copy the default table of the
// display library's global when they create their curves.

#include <cstdint>

#include "platform/WinTypes.h"

// Copied as a whole.
struct tagCurveAttrib {
    static constexpr int32_t kSolidPen = 0;   // the GDI solid pen style

    int32_t nPenStyle = kSolidPen;   // a GDI pen style
    int32_t nPenWidth = 1;
    COLORREF crColor = 0x640000;
    BYTE bFlag = 0;

    friend bool operator==(const tagCurveAttrib&, const tagCurveAttrib&) = default;
};

// The default curve attributes of the display library's global.
struct tagCurveAttribList {
    static constexpr int kCount = 20;

    tagCurveAttrib sCurveAttrib[kCount];
};
