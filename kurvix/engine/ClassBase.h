#pragma once
// Reference counting, class names and creation by name for the chart objects.

#include "kurvix/engine/ChartEngineNamespace.h"

namespace CHART_CLASSBASE_NAMESPACE {

// A new object holds no reference; its first holder adds one and the last release deletes it.
class CClassRef {
public:
    virtual ~CClassRef() = default;
    virtual int AddRef();
    // At a count of 0 or below the object deletes itself, unless flag is 1 or the delete flag is clear.
    virtual void Release(int flag);

    int GetRefCount() const { return m_nRefCount; }

    int m_bDeleteOnRelease = 1;

private:
    int m_nRefCount = 0;
};

// Class names compared by identity: callers pass a class's own name constant.
class CClassType {
public:
    virtual ~CClassType() = default;
    virtual const wchar_t* GetClassType() const = 0;
    virtual const wchar_t* GetInstanceType() const { return GetClassType(); }
    virtual bool IsKindOf(const wchar_t* name) const = 0;
};

class CClassFactory {
public:
    virtual ~CClassFactory() = default;
    virtual CClassRef* CreateClassObject(const wchar_t* name, CClassRef* parent);
};

// A node's link to its parent in the object tree (children are held by their owners).
template <typename T = void>
class CTClassNode {
public:
    T* GetParent() const { return m_pParent; }
    void SetParent(T* parent) { m_pParent = parent; }

private:
    T* m_pParent = nullptr;
};

}  // namespace CHART_CLASSBASE_NAMESPACE
