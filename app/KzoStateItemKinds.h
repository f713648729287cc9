#pragma once
// The kinds that build on the state: the loop, drawn as a state, and the description and script
// text boxes of a procedure space.
//
// Threads: the user-interface thread.

#include <string>

#include "app/KzoStateItemObject.h"

namespace App {

class CKzoLoopItemObject : public CKzoStateItemObject {
public:
    CKzoLoopItemObject() = default;
    ~CKzoLoopItemObject() override = default;

    CTDObjectTool* CreateObjectTool() const override;
    std::wstring GetNodeName() const override { return L"Loop"; }

    ZAM_CLASS_TYPE(CKzoLoopItemObject);
};

class CKzoLoopItemObjectTool : public CKzoStateItemObjectTool {
public:
    CKzoLoopItemObjectTool() = default;
    ~CKzoLoopItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoLoopItemObjectTool);

protected:
    // A loop shows no picture and no colour of its own.
    CKzoItemObject* NewItemObject() const override;
};

// A note in the procedure: the item's description in a black frame.
class CKzoDescriptionItemObject : public CKzoStateItemObject {
public:
    static constexpr float kNewWidth = 150.0f;
    static constexpr float kNewHeight = 75.0f;

    CKzoDescriptionItemObject();
    ~CKzoDescriptionItemObject() override = default;

    void Draw(CTDGC& gc) override;
    CTDObjectTool* CreateObjectTool() const override;
    int IsDescriptionItem() const override { return 1; }
    std::wstring GetNodeName() const override { return L"Description"; }
    // The model item's description.
    std::wstring GetDescription() const;

    ZAM_CLASS_TYPE(CKzoDescriptionItemObject);
};

class CKzoDescriptionItemObjectTool : public CKzoStateItemObjectTool {
public:
    CKzoDescriptionItemObjectTool() = default;
    ~CKzoDescriptionItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoDescriptionItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

// Controller script text in a blue frame, under the item's name.
class CKzoScriptItemObject : public CKzoStateItemObject {
public:
    static constexpr float kNewWidth = 150.0f;
    static constexpr float kNewHeight = 75.0f;
    // The parameter that holds the script text.
    static constexpr int32_t kScriptParameter = 101;

    CKzoScriptItemObject();
    ~CKzoScriptItemObject() override = default;

    void Draw(CTDGC& gc) override;
    CTDObjectTool* CreateObjectTool() const override;
    int IsScriptItem() const override { return 1; }
    std::wstring GetNodeName() const override { return L"Script"; }
    // The script text; empty without one.
    std::wstring GetScript() const;

    ZAM_CLASS_TYPE(CKzoScriptItemObject);
};

class CKzoScriptItemObjectTool : public CKzoStateItemObjectTool {
public:
    CKzoScriptItemObjectTool() = default;
    ~CKzoScriptItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoScriptItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App
