#pragma once
// The preview of a view's printout, laid over the main frame's MDI client and kept at its size:
// Qt's preview widget drawing the pages through the view's OnPrint.

#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "zam/TWin.h"

class CKyvView;
class IFrameServices;
class QMainWindow;
class QMdiArea;
class QPrintPreviewWidget;
class QPrinter;

class CKyvPreviewView : public QWidget, public CTWin {
public:
    // The page description: the first line for one page, the second for two.
    static constexpr const wchar_t* kPageDescription = L"Page %u\nPages %u-%u\n";

    // Over the frame's MDI client (area), drawing the pages of view.
    CKyvPreviewView(IFrameServices& frame, CKyvView& view);
    ~CKyvPreviewView() override;
    CKyvPreviewView(const CKyvPreviewView&) = delete;
    CKyvPreviewView& operator=(const CKyvPreviewView&) = delete;

    // Prints through the main frame's print command.
    void OnPreviewPrint();
    // Shows "Page n" or "Pages n-m" as the main frame's message.
    void OnDisplayPageNumber(unsigned page, unsigned pagesShown);
    // The text OnDisplayPageNumber shows.
    static std::wstring PageNumberText(unsigned page, unsigned pagesShown);

    QPrintPreviewWidget* GetPreviewWidget() const { return m_pPreview; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Render(QPrinter* printer);
    // The frame's services while the frame is whole.
    IFrameServices* Frame() const;

    QPointer<QMainWindow> m_frame;
    QPointer<QMdiArea> m_area;                   // the frame's MDI client, the preview's parent
    QPointer<CKyvView> m_view;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_pPreview = nullptr;   // a child
};
