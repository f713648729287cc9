/*
 * Routes one URL scheme to this object from construction to destruction.
 */
#include "orvane/tests/support/RecordingUrlHandler.h"

#include <QDesktopServices>

RecordingUrlHandler::RecordingUrlHandler(QString scheme) : m_scheme(std::move(scheme))
{
    // Qt finds the slot by this name, so renaming Open means changing the string too.
    QDesktopServices::setUrlHandler(m_scheme, this, "Open");
}

RecordingUrlHandler::~RecordingUrlHandler()
{
    QDesktopServices::unsetUrlHandler(m_scheme);
}
