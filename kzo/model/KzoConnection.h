#pragma once
// A connection named outside the model: its two ends. Inside the model a connection exists only
// as the pair of entries the two pins hold.

#include "kzo/model/KzoConnectionPoint.h"

// A plain value like its ends; it owns nothing.
class CKzoConnection {
public:
    CKzoConnection() = default;
    CKzoConnection(CKzoConnectionPoint first, CKzoConnectionPoint second) : m_first(first), m_second(second) {}

    CKzoConnectionPoint m_first;    // the output end
    CKzoConnectionPoint m_second;   // the input end
};
