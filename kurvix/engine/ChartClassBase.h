#pragma once
// The common behaviour of every chart object: reference counting, its class name, creation of
// further objects by name through its parent, and passing display and data updates upwards.

#include "kurvix/engine/ChartTypes.h"
#include "kurvix/engine/ClassBase.h"

namespace CHART_ENGINE_NAMESPACE {

class CChartClassBase : public CHART_CLASSBASE_NAMESPACE::CClassRef,
                        public CHART_CLASSBASE_NAMESPACE::CClassType,
                        public CHART_CLASSBASE_NAMESPACE::CClassFactory,
                        public CHART_CLASSBASE_NAMESPACE::CTClassNode<CChartClassBase> {
public:
    static const wchar_t* const s_className;

    ~CChartClassBase() override = default;
    virtual void UpdateDisplay(CChartClassBase* object, const RECT* rect);
    virtual int UpdateData();
    // Sets the child's parent, holds a reference to it and runs its initial update.
    virtual void AddNode(CChartClassBase* child, CChartClassBase* parent);
    // Clears the child's parent and drops the reference (which deletes an unshared child).
    virtual void RemoveNode(CChartClassBase* child);
    virtual int OnInitialUpdate();

    // Asks the parent; the graph at the root answers.
    CHART_CLASSBASE_NAMESPACE::CClassRef* CreateClassObject(const wchar_t* name,
                                                            CHART_CLASSBASE_NAMESPACE::CClassRef* parent) override;
    // This object or the nearest ancestor of that kind.
    CChartClassBase* GetParentByType(const wchar_t* name);

    const wchar_t* GetClassType() const override { return s_className; }
    bool IsKindOf(const wchar_t* name) const override { return name == s_className; }

    // Creates an object of the class by name and checks its kind; null, reported to the host,
    // when either fails.
    template <typename T>
    T* CreateTyped(const wchar_t* name)
    {
        CHART_CLASSBASE_NAMESPACE::CClassRef* object = CreateClassObject(name, this);
        if (T* typed = dynamic_cast<T*>(object))
            return typed;
        delete object;
        ReportError(CHART_ERROR_NO_OBJECT);
        return nullptr;
    }
    // Tells the host of the graph this object belongs to, when it has one.
    void ReportError(int code) const;
};

// The host of the graph the node belongs to; null when it has none.
IChartInterface* FindChartInterface(const CChartClassBase* node);

// Drops the tree's reference to a detached child (it is deleted when nobody else holds it).
void ReleaseChild(CChartClassBase*& child);

}  // namespace CHART_ENGINE_NAMESPACE

// A class's name constant and its IsKindOf through its base.
#define KURVIX_CHART_CLASS(Base)                                                          \
public:                                                                                   \
    static const wchar_t* const s_className;                                              \
    const wchar_t* GetClassType() const override { return s_className; }                  \
    bool IsKindOf(const wchar_t* name) const override { return name == s_className || Base::IsKindOf(name); }
