#pragma once
// A connector between two item pins; selected, it is outlined in its own colour and dash style.
//
// Threads: the user-interface thread.

#include "zam/TMConnector.h"

class CKzoPin;

namespace App {

class CUIIHLFile;

class CKzoConnectorObject : public CTMConnector {
public:
    CKzoConnectorObject() = default;
    ~CKzoConnectorObject() override;

    // The connector's path stroked 3 wide.
    void DrawSelection(CTDGC& gc) override;
    // The "Connector" element; nothing (and success) unless both ends are complete.
    virtual int Write(CUIIHLFile& file);
    // The inner-item ids of a container pin of one end as child elements; nothing for a plain pin
    // or one without ids.
    void WriteChildItemIDs(CUIIHLFile& file, CKzoPin* pPin, bool bStart);

    ZAM_CLASS_TYPE(CKzoConnectorObject);
};

}  // namespace App
