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

    const CTType& GetType() const override { return ms_ClassType; }
    static const CTType& GetClassType() { return ms_ClassType; }
    static const wchar_t* GetClassname() { return ms_ClassType.GetName(); }
    static CTClass* CreateObject();

    // The children, first child first.
    void Draw(CTDGC& gc) override;

private:
    static const CTType ms_ClassType;
};

class CTDContainerObject : public CTDGroupObject {
public:
    CTDContainerObject() = default;
    CTDContainerObject(const CTDContainerObject& other) = default;
    CTDContainerObject& operator=(const CTDContainerObject& other) = default;
    ~CTDContainerObject() override = default;

    const CTType& GetType() const override { return ms_ClassType; }
    static const CTType& GetClassType() { return ms_ClassType; }
    static const wchar_t* GetClassname() { return ms_ClassType.GetName(); }
    static CTClass* CreateObject();

private:
    static const CTType ms_ClassType;
};
