#pragma once
// The windows chosen for a two-window operation (image sum and difference, 2-D histogram, dual
// mask, 3-D dual, cross graph, add plot): one object for the whole process, shared by every
// analysis frame. Windows that go away drop out by themselves. User-interface thread only.

#include <QPointer>
#include <QWidget>

class COrqTwoWindowSelection {
public:
    static COrqTwoWindowSelection& GetInstance();

    COrqTwoWindowSelection(const COrqTwoWindowSelection&) = delete;
    COrqTwoWindowSelection& operator=(const COrqTwoWindowSelection&) = delete;

    // The windows chosen so far, 0 to 2 (a window gone counts no more).
    int GetCount() const;
    // Window 1 or 2 (index 0 or 1); null when not chosen or gone.
    QWidget* GetWindow(int index) const;
    bool Holds(const QWidget* window) const;
    // Chooses the next window; false when two are chosen already.
    bool Add(QWidget* window);
    // Forgets the second window only (a cross graph that could not be made keeps the first).
    void DropSecond();
    void Clear();

private:
    COrqTwoWindowSelection() = default;

    QPointer<QWidget> m_windows[2];
};
