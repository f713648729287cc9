#pragma once
// The events of the diagram layer: mouse and key events made by the input handlers, the canvas's
// mouse event that knows its canvas and window, and the diagram's mutation event types.

#include "zam/TEvent.h"
#include "zam/TGeometry.h"

class CTDCanvas;

// A mouse event made by an input handler from a window message.
class CTDUIMouseEvent : public CTMouseEvent {
public:
    CTDUIMouseEvent() = default;
    CTDUIMouseEvent(const CTDUIMouseEvent& other) = default;
    ~CTDUIMouseEvent() override = default;

    // Fills the event from a message: the point truncated toward zero is the client position,
    // mapped through window (when given) the screen position; Control and Shift from keyFlags
    // (MK_CONTROL, MK_SHIFT), Alt from the keyboard now, no meta key, no related target.
    void InitMouseEvent(const wchar_t* type, int canBubble, int cancelable, CWnd* window, unsigned button,
                        int keyFlags, const CTPointF& point, short wheelDelta);

    const CTPointF& GetPoint(int index) const { return m_ptPoints[index]; }

    ZAM_CLASS_TYPE(CTDUIMouseEvent);

    CTPointF m_ptPoints[3];   // carried for derived handlers; this library never reads them
};

// A key event made by an input handler.
class CTDUIKeyboardEvent : public CTKeyboardEvent {
public:
    CTDUIKeyboardEvent() = default;
    CTDUIKeyboardEvent(const CTDUIKeyboardEvent& other) = default;
    CTDUIKeyboardEvent& operator=(const CTDUIKeyboardEvent& other) = default;
    ~CTDUIKeyboardEvent() override = default;
};

// The canvas's mouse event: the canvas and window it came from and four positions.
class CTDMouseEvent : public CTDUIMouseEvent {
public:
    CTDMouseEvent() = default;
    CTDMouseEvent(const CTDMouseEvent& other) = default;
    ~CTDMouseEvent() override = default;

    using CTMouseEvent::InitEvent;
    // The base's InitEvent with no meta key; all four positions become the client position.
    void InitEvent(const wchar_t* type, int canBubble, int cancelable, CWnd* window, LONG screenX, LONG screenY,
                   LONG clientX, LONG clientY, int ctrlKey, int shiftKey, int altKey, unsigned button,
                   int wheelDelta, CTEventTarget* relatedTarget);

    CTDCanvas* GetCanvas() const { return m_pCanvas; }
    void SetCanvas(CTDCanvas* canvas) { m_pCanvas = canvas; }
    CWnd* GetWindow() const { return m_pWindow; }
    void SetWindow(CWnd* window) { m_pWindow = window; }
    const CTPointF& GetPosition(int index) const { return m_ptPositions[index]; }

    ZAM_CLASS_TYPE(CTDMouseEvent);

    CTDCanvas* m_pCanvas = nullptr;   // not owned
    CWnd* m_pWindow = nullptr;        // not owned
    CTPointF m_ptPositions[4];
};

// The mutation events of a diagram: an object added to or removed from its parent.
class CTDMutationEvent : public CTMutationEvent {
public:
    static const wchar_t ObjectAdded[];
    static const wchar_t ObjectRemoved[];
    // Sent by the application before an object goes; the framework itself never sends it.
    static const wchar_t ObjectRemoving[];

    CTDMutationEvent() = default;
    CTDMutationEvent(const CTDMutationEvent& other) = default;
    CTDMutationEvent& operator=(const CTDMutationEvent& other) = default;
    ~CTDMutationEvent() override = default;
};
