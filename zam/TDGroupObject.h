#pragma once
// Objects that hold other objects: a group draws its children; a container is the group that
// diagrams and their layers build on.

#include "zam/TDObject.h"

class CTDGroupObject : public CTDObject {
public:
    CTDGroupObject() = default;
    CTDGroupObject(const CTDGroupObject& other) = default;
    CTDGroupObject& operator=(const CTDGroupObject& other) = default;
    ~CTDGroupObject() override = default;

    // The children, first child first.
    void Draw(CTDGC& gc) override;

    ZAM_CLASS_TYPE(CTDGroupObject);
};

class CTDContainerObject : public CTDGroupObject {
public:
    CTDContainerObject() = default;
    CTDContainerObject(const CTDContainerObject& other) = default;
    CTDContainerObject& operator=(const CTDContainerObject& other) = default;
    ~CTDContainerObject() override = default;

    ZAM_CLASS_TYPE(CTDContainerObject);
};
