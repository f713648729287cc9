/*
 * Supplies the model tests with a diagram that logs notifications, a container block that files
 * its contents in an inner layer, and a temporary folder of pin pictures. The diagram copies each
 * notification before looking up its scripted answer, so the log is complete whatever the answer.
 * The picture folder is a setting shared by the blocks, put in place by the constructor and
 * cleared by the destructor.
 */
#include "zam/tests/support/ModelTestObjects.h"

#include <atomic>
#include <system_error>

#include <QImage>
#include <unistd.h>

#include "zam/TMConnector.h"

unsigned CRecordingModelDiagram::OnNotify(unsigned code, CTTreeNode* from, SNotify* data)
{
    SRecord entry;
    entry.nCode = code;
    entry.pNode = from;
    // Any non-null data is read as STMConnectNotify, so a test must not send this diagram another
    // kind of record.
    if (auto* record = static_cast<STMConnectNotify*>(data)) {
        entry.bHasRecord = true;
        entry.record = *record;
    }
    m_records.push_back(entry);
    const auto answer = m_answers.find(code);
    return answer == m_answers.end() ? 0 : answer->second;
}

int CRecordingModelDiagram::RemoveChildObject(CTDObject* obj, int)
{
    // The ends are dropped while the connector is still a child; after the removal below it may no
    // longer exist.
    if (auto* connector = dynamic_cast<CTMConnector*>(obj))
        connector->DropEnds();
    return RemoveChildObjectNow(obj);
}

std::vector<unsigned> CRecordingModelDiagram::Codes() const
{
    std::vector<unsigned> codes;
    for (const SRecord& entry : m_records)
        codes.push_back(entry.nCode);
    return codes;
}

CTDGroupObject& CStateBlock::Layer()
{
    // Made once the block is held by the tree: a dispatch on an uncounted block would free it.
    if (!m_pLayer) {
        m_pLayer = new CTDGroupObject;
        AppendChild(*m_pLayer);
    }
    return *m_pLayer;
}

int CStateBlock::AddBlock(CTMBlock* block, const CTPointF&)
{
    // Noted before the append, so a block the layer refuses is listed too. The point is ignored.
    m_added.push_back(block);
    return Layer().AppendChild(*block) ? 1 : 0;
}

int CStateBlock::AddConnector(CTMConnector* connector)
{
    return Layer().AppendChild(*connector) ? 1 : 0;
}

CScopedPictureFolder::CScopedPictureFolder(bool pictures)
{
    static std::atomic<int> next{0};
    // The process id separates parallel test runs and the counter separates folders within one
    // run, as in zam-pictures-4711-0 and zam-pictures-4711-1.
    m_folder = std::filesystem::temp_directory_path() /
               ("zam-pictures-" + std::to_string(getpid()) + "-" + std::to_string(next++));
    std::filesystem::create_directories(m_folder / "Images");
    if (pictures) {
        const auto write = [&](const char* name, const QColor& color) {
            QImage image(9, 10, QImage::Format_ARGB32);
            image.fill(color);
            image.save(QString::fromStdString((m_folder / "Images" / name).string()), "PNG");
        };
        // The plain and Valid pictures share a colour, so a pixel tells input from output but not
        // which of the two was drawn.
        write("control-input-pin.png", InputColor());
        write("control-input-pinValid.png", InputColor());
        write("control-output-pin.png", OutputColor());
        write("control-output-pinValid.png", OutputColor());
    }
    CTMBlock::SetPictureFolder(m_folder);
}

CScopedPictureFolder::~CScopedPictureFolder()
{
    // Clears the setting rather than restoring an earlier one, so two of these objects shouldn't
    // overlap in time.
    CTMBlock::SetPictureFolder(std::filesystem::path());
    std::error_code error;
    // The error_code form reports failure without throwing; an exception leaving a destructor
    // would end the test program.
    std::filesystem::remove_all(m_folder, error);
}
