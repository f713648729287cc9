#pragma once
// Marks an item that several other items use at once and count their uses of.

class IItemRef {
public:
    virtual ~IItemRef() = default;
};
