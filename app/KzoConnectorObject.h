#pragma once
// A connector between two item pins; selected, it is outlined in its own colour and dash style.
//
// Threads: the user-interface thread.

#include "zam/TMConnector.h"

namespace App {

class CKzoConnectorObject : public CTMConnector {
public:
    CKzoConnectorObject() = default;
    ~CKzoConnectorObject() override;

    // The connector's path stroked 3 wide.
    void DrawSelection(CTDGC& gc) override;

    ZAM_CLASS_TYPE(CKzoConnectorObject);
};

}  // namespace App
