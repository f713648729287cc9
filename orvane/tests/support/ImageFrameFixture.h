#pragma once
// A shown analysis main window for the tests of the windows it opens (the image window, its tools
// and processing, the 3-D view), with settings, data and program folders of the test's own; image
// pages open in it as the browser hands them over.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPoint>
#include <QSettings>

#include "orvane/analysis/ImageCoordinates.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/testing/TestFolder.h"

class ImageFrameFixture : public ::testing::Test {
protected:
    // prefix names the test folders ("<prefix>-settings", "<prefix>-data").
    explicit ImageFrameFixture(const std::string& prefix) : m_settings(prefix + "-settings"), m_data(prefix + "-data")
    {
        InitOrvane();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        COrqTwoWindowSelection::GetInstance().Clear();
        m_frame = std::make_unique<COrqMDIFrameWnd>(nullptr, nullptr, 1);
        m_frame->resize(1400, 1000);
        m_frame->show();
        QApplication::processEvents();
    }
    ~ImageFrameFixture() override
    {
        // Whatever is still open goes without questions.
        for (QMdiSubWindow* sub : m_frame->GetMDIClient()->subWindowList())
            if (auto* window = dynamic_cast<CImageMDIChildFrm*>(sub)) {
                window->SetModifiedFlag(FALSE);
                window->CloseImageManipDlgs();
            }
        m_dialogs.defaultAnswer = IDNO;
        m_frame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        COrqTwoWindowSelection::GetInstance().Clear();
    }

    // Opens the page in the frame, as the browser hands it over; the image window it opened.
    CImageMDIChildFrm* OpenRead(std::unique_ptr<CKyvPage> page)
    {
        SendPrivateMessage(m_frame.get(), COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(page.release()), 0);
        auto* window = dynamic_cast<CImageMDIChildFrm*>(m_frame->GetLastNewWindow());
        QApplication::processEvents();
        return window;
    }
    // Writes the pages into the data file name and opens a copy of page index as read from it.
    CImageMDIChildFrm* OpenFromFile(const std::vector<CKyvPage*>& pages, const std::wstring& name, size_t index = 0,
                                    int copyFlags = 0)
    {
        m_files.push_back(std::make_unique<analysis_pages::CFixtureFile>(m_data, name, pages));
        return OpenRead(std::unique_ptr<CKyvPage>(m_files.back()->Read(index)->GetCopy(copyFlags)));
    }
    static void Settle() { QApplication::processEvents(); }
    // The view point of the centre of a page pixel.
    static QPoint ViewPoint(CImageMDIChildFrm& window, int x, int y)
    {
        const POINT p = image_coordinates::ImageToClient(*window.GetPixMap(), x, y);
        return {static_cast<int>(p.x), static_cast<int>(p.y)};
    }

    RecordingDialogs m_dialogs;
    ProgramFolderScope m_program;
    lumo_test::TestFolder m_settings;
    lumo_test::TestFolder m_data;
    std::vector<std::unique_ptr<analysis_pages::CFixtureFile>> m_files;
    std::unique_ptr<COrqMDIFrameWnd> m_frame;
};
