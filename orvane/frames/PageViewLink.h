#pragma once
// The base of the links by which a window derived from an image follows it: a reference-counted
// record that its source image window holds, its target window references and the target's
// session stores. User-interface thread only.

#include "orvane/foundation/XmlDataNode.h"

class CPageViewLink : public CKyvDataNode {
public:
    CPageViewLink() = default;
    ~CPageViewLink() override = default;
    CPageViewLink(const CPageViewLink&) = delete;
    CPageViewLink& operator=(const CPageViewLink&) = delete;

    // Recomputes the target's page from the source and refreshes the target; 0 when nothing was
    // refreshed.
    virtual int UpdateTarget() = 0;
    // Asks the source window to let go of this link.
    virtual void RemoveFromParent() = 0;
};
