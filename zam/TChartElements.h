#pragma once
// Elements of diagram-based charts: axis labels and titles are diagram objects with texts;
// the style records are reference-counted, with no data of their own yet.

#include <string>

#include "zam/TBase.h"
#include "zam/TDObject.h"

// A label with its text and a second text beside it (the unit of an axis, say).
class CTCLabel : public CTDObject {
public:
    CTCLabel() = default;
    CTCLabel(const CTCLabel&) = default;
    CTCLabel& operator=(const CTCLabel&) = default;
    ~CTCLabel() override = default;

    std::wstring m_strText;
    std::wstring m_strSubText;
};

class CTCXLabel : public CTCLabel {
public:
    CTCXLabel() = default;
    CTCXLabel(const CTCXLabel&) = default;
    CTCXLabel& operator=(const CTCXLabel&) = default;
    ~CTCXLabel() override = default;
};

class CTCYLabel : public CTCLabel {
public:
    CTCYLabel() = default;
    CTCYLabel(const CTCYLabel&) = default;
    CTCYLabel& operator=(const CTCYLabel&) = default;
    ~CTCYLabel() override = default;
};

class CTCTitle : public CTDObject {
public:
    CTCTitle() = default;
    CTCTitle(const CTCTitle&) = default;
    CTCTitle& operator=(const CTCTitle&) = default;
    ~CTCTitle() override = default;

    std::wstring m_strText;
};

class CTCCurveStyle : public CTBase {
public:
    CTCCurveStyle() = default;
    CTCCurveStyle(const CTCCurveStyle&) = default;
    CTCCurveStyle& operator=(const CTCCurveStyle&) = default;
    ~CTCCurveStyle() override = default;
};

class CTCMarkerStyle : public CTBase {
public:
    CTCMarkerStyle() = default;
    CTCMarkerStyle(const CTCMarkerStyle&) = default;
    CTCMarkerStyle& operator=(const CTCMarkerStyle&) = default;
    ~CTCMarkerStyle() override = default;
};
