/*
 * Declares one tool class per kind, all with the same shape: no data of their own, a runtime type,
 * and an override that supplies the new object. The rest of a tool's behaviour is inherited from
 * CKzoItemObjectTool.
 */
#pragma once
// The palette tools of the kinds that add nothing to placing but their own object class.
//
// Threads: the user-interface thread.

#include "app/KzoItemObjectTool.h"

namespace App {

// Places activations.
class CKzoExciteItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoExciteItemObjectTool() = default;
    // Overrides a virtual destructor, so a tool can be deleted through a pointer to its base.
    ~CKzoExciteItemObjectTool() override = default;

    // Brings in the declaration of ms_ClassType, which the class body states nowhere else; the
    // .cpp holds the matching definition, and a new tool needs both.
    ZAM_CLASS_TYPE(CKzoExciteItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

// Places conditions.
class CKzoConditionItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoConditionItemObjectTool() = default;
    ~CKzoConditionItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoConditionItemObjectTool);

protected:
    // The pointer has the base type, but the object behind it is a CKzoConditionItemObject, so
    // virtual calls reach the kind's own code.
    CKzoItemObject* NewItemObject() const override;
};

// Places messages.
class CKzoMessageItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoMessageItemObjectTool() = default;
    ~CKzoMessageItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoMessageItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

// Places PLL modules.
class CKzoPLLItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoPLLItemObjectTool() = default;
    ~CKzoPLLItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoPLLItemObjectTool);

protected:
    // Gives null when memory runs out instead of letting bad_alloc through.
    CKzoItemObject* NewItemObject() const override;
};

// Places piezo-motor controllers.
class CKzoMotrakItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoMotrakItemObjectTool() = default;
    ~CKzoMotrakItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoMotrakItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

// Places switch boards.
class CKzoPulvorItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoPulvorItemObjectTool() = default;
    ~CKzoPulvorItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoPulvorItemObjectTool);

protected:
    // Const because creating an object changes nothing in the tool; one tool can supply any number
    // of them.
    CKzoItemObject* NewItemObject() const override;
};

// Places scan monitors.
class CKzoScanMonitorItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoScanMonitorItemObjectTool() = default;
    ~CKzoScanMonitorItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoScanMonitorItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

// Places PSD alignment windows.
class CKzoPsdAlignmentWindowItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoPsdAlignmentWindowItemObjectTool() = default;
    ~CKzoPsdAlignmentWindowItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoPsdAlignmentWindowItemObjectTool);

protected:
    // Protected, so code outside the tool classes cannot call it on this type directly.
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App
