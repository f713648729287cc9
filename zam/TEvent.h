#pragma once
// The framework's events, modelled on the document object model: an event with a type travels
// from the root down to its target and back up. Event types are the addresses of the static
// texts below, never their contents.

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"
#include "zam/TBase.h"
#include "zam/TClass.h"

class CTEventTarget;
class CTEventNode;
class CWnd;   // the window layer's window; events only carry its address

// An event: its type, flags and the state of its dispatch. Made on the heap, a dispatch frees it
// when nobody else holds it.
class CTEvent : public CTBase, public CTClass {
public:
    CTEvent();

    // Sets type and flags and clears the stop and prevent flags.
    void InitEvent(const wchar_t* type, int bubbles, int cancelable);

    void StopPropagation() { m_nStopPropagation = 1; }
    int IsPropagationStopped() const { return m_nStopPropagation; }
    void PreventDefault();   // only when cancelable
    int GetPreventDefault() const { return m_nPreventDefault; }

    const wchar_t* GetEventType() const { return m_pszType; }
    int IsBubbles() const { return m_nBubbles; }
    int IsCancelable() const { return m_nCancelable; }
    int32_t GetTimeStamp() const { return m_nTimeStamp; }
    int GetEventPhase() const { return m_nPhase; }   // 1 capturing, 2 at target, 3 bubbling
    CTEventTarget* GetTarget() const { return m_pTarget; }
    CTEventTarget* GetCurrentTarget() const { return m_pCurrentTarget; }

    enum EPhase : int { CAPTURING_PHASE = 1, AT_TARGET = 2, BUBBLING_PHASE = 3 };

private:
    friend class CTEventTarget;
    friend class CTEventNode;

    ZAM_CLASS_TYPE(CTEvent);

    const wchar_t* m_pszType = nullptr;
    int m_nBubbles = 0;
    int m_nCancelable = 0;
    int32_t m_nTimeStamp = 0;   // seconds since 1970 (UTC) when made
    int m_nPhase = -1;          // keeps its last value after dispatch
    CTEventTarget* m_pTarget = nullptr;
    CTEventTarget* m_pCurrentTarget = nullptr;
    int m_nStopPropagation = 0;
    int m_nPreventDefault = 0;
};

// An event from the user interface, with the window it came from.
class CTUIEvent : public CTEvent {
public:
    void InitEvent(const wchar_t* type, int bubbles, int cancelable, CWnd* window, LONG detail);

    CWnd* GetWnd() const { return m_pWnd; }
    LONG GetDetail() const { return m_nDetail; }

protected:
    void SetUIFields(CWnd* window, LONG detail)
    {
        m_pWnd = window;
        m_nDetail = detail;
    }

    ZAM_CLASS_TYPE(CTUIEvent);

    CWnd* m_pWnd = nullptr;
    LONG m_nDetail = 0;
};

// A mouse event: positions, keys held, button and wheel.
class CTMouseEvent : public CTUIEvent {
public:
    static const wchar_t click[];
    static const wchar_t mousedown[];
    static const wchar_t mouseup[];
    static const wchar_t mousemove[];
    static const wchar_t mouseover[];
    static const wchar_t mouseout[];
    static const wchar_t mousewheel[];

    // The detail is set to 0.
    virtual void InitEvent(const wchar_t* type, int bubbles, int cancelable, CWnd* window, LONG screenX,
                           LONG screenY, LONG clientX, LONG clientY, int ctrlKey, int shiftKey, int altKey,
                           int metaKey, unsigned button, int wheelDelta, CTEventTarget* relatedTarget);

    LONG GetScreenX() const { return m_nScreenX; }
    LONG GetScreenY() const { return m_nScreenY; }
    LONG GetClientX() const { return m_nClientX; }
    LONG GetClientY() const { return m_nClientY; }
    int ControlKey() const { return m_nCtrlKey; }
    int ShiftKey() const { return m_nShiftKey; }
    int AltKey() const { return m_nAltKey; }
    int MetaKey() const { return m_nMetaKey; }
    unsigned GetButton() const { return m_nButton; }
    int GetZDelta() const { return m_nWheelDelta; }
    CTEventTarget* GetRelatedTarget() const { return m_pRelatedTarget; }

    ZAM_CLASS_TYPE(CTMouseEvent);

    static constexpr LONG kUnset = 2147483647;
    LONG m_nScreenX = kUnset;
    LONG m_nScreenY = kUnset;
    LONG m_nClientX = kUnset;
    LONG m_nClientY = kUnset;
    int m_nCtrlKey = 0;
    int m_nShiftKey = 0;
    int m_nAltKey = 0;
    int m_nMetaKey = 0;
    int m_nWheelDelta = 0;
    unsigned m_nButton = 0;
    CTEventTarget* m_pRelatedTarget = nullptr;
};

// A key event; modifiers are read from the event or, when it says so, from the keyboard now.
class CTKeyboardEvent : public CTUIEvent {
public:
    // A modifiers value that means "ask the keyboard now".
    static constexpr unsigned kModifiersFromKeyboard = 0xFFFFFFFFu;

    // The detail is set to 0. modifiers is a combination of virtual-key codes, or
    // kModifiersFromKeyboard.
    void InitEvent(const wchar_t* type, int bubbles, int cancelable, CWnd* window, unsigned keyIdentifier,
                   unsigned keyLocation, unsigned modifiers);

    unsigned GetKeyIdentifier() const { return m_nKeyIdentifier; }
    unsigned GetKeyLocation() const { return m_nKeyLocation; }
    int GetModifierState(unsigned virtualKey) const;
    int ControlKey() const;
    int ShiftKey() const;
    int AltKey() const;
    int MetaKey() const;

    ZAM_CLASS_TYPE(CTKeyboardEvent);

    unsigned m_nKeyIdentifier = 0;
    unsigned m_nKeyLocation = 0;
    unsigned m_nModifiers = 0;
};

// A command by number, with an optional parameter.
class CTCommandEvent : public CTEvent {
public:
    static const wchar_t EVENT[];

    void InitEvent(const wchar_t* type, int bubbles, int cancelable, int commandId, void* param);

    int GetCommandID() const { return m_nCommandID; }
    void* GetParam() const { return m_pParam; }

    ZAM_CLASS_TYPE(CTCommandEvent);

    int m_nCommandID = 0;
    void* m_pParam = nullptr;
};

// A change of the tree or of a node's data.
class CTMutationEvent : public CTEvent {
public:
    static const wchar_t DOMSubTreeModified[];
    static const wchar_t DOMNodeInserted[];
    static const wchar_t DOMNodeRemoved[];
    static const wchar_t DOMNodeRemovedFromDocument[];
    static const wchar_t DOMNodeInsertedIntoDocument[];
    static const wchar_t DOMAttrModified[];
    static const wchar_t DOMCharacterDataModified[];
    static const wchar_t DOMDataModified[];

    // Attribute change codes of the tree's own events.
    enum EChange : int { ADDITION = 2, REMOVAL = 3 };

    void InitEvent(const wchar_t* type, int bubbles, int cancelable, void* relatedNode, void* previousValue,
                   void* newValue, const wchar_t* attrName, int attrChange);

    void* GetRelatedNode() const { return m_pRelatedNode; }
    void* GetPreviousValue() const { return m_pPreviousValue; }
    void* GetNewValue() const { return m_pNewValue; }
    const std::wstring& GetAttrName() const { return m_strAttrName; }
    int GetAttrChange() const { return m_nAttrChange; }

    ZAM_CLASS_TYPE(CTMutationEvent);

    void* m_pRelatedNode = nullptr;
    void* m_pPreviousValue = nullptr;
    void* m_pNewValue = nullptr;
    std::wstring m_strAttrName;
    int m_nAttrChange = 0;
};

// A window message passed through the tree; its fields are set directly.
class CTWindowEvent : public CTUIEvent {
public:
    static const wchar_t COMMAND[];
    static const wchar_t QUERY[];
    static const wchar_t UPDATE[];

    uint32_t m_nCommandID = 0;
    uint32_t m_nNotifyCode = 0;
    uint32_t m_nValue = 0;

    ZAM_CLASS_TYPE(CTWindowEvent);
};
