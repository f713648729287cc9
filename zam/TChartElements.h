#pragma once
// Style records of diagram-based charts: reference-counted, with no data of their own yet.

#include "zam/TBase.h"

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
