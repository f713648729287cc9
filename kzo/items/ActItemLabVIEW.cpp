/*
 * Turns a LabVIEW VI file into a model file on demand. Naming a different VI, by SetVIFile or
 * through property 100, only drops the old result; the next GetKzoXMLFile does the work. That call
 * drives two helper VIs in turn over one CLVInterface: the first exports the VI, the second runs
 * the converter on the exported text.
 */
#include "kzo/items/ActItemLabVIEW.h"

#include "kzo/items/LVInterface.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "platform/Files.h"

namespace {

// The converter is started by the helper VI; the text is LabVIEW's to run, never ours.
constexpr const wchar_t* kLVConverterCommand =
    L"cmd.exe /c \"lumoXMLBuilder.exe LVXML2TXT.txt ExportVI2KzoXML.ihl\"";

constexpr int32_t kLVActionVIFile = 100;

}  // namespace

CActItemLabVIEW::~CActItemLabVIEW() = default;

std::filesystem::path CActItemLabVIEW::GetVIFilesFolder()
{
    return platform::FromStoredPath(CILUtility::GetModuleFolder()) / "VI Files";
}

void CActItemLabVIEW::SetVIFile(const std::wstring& strFile)
{
    if (strFile != m_strVIFile)
        m_strModelFile.clear();
    m_strVIFile = strFile;
}

std::wstring CActItemLabVIEW::GetKzoXMLFile()
{
    // A failed generation leaves the name empty, so the next call tries again.
    if (m_strModelFile.empty() && !m_strVIFile.empty())
        UdateXMLFileNameFromVI();
    return m_strModelFile;
}

void CActItemLabVIEW::UpdatePin(CKzoPin* pPin)
{
    if (pPin == nullptr || pPin->GetPinInfo() == nullptr)
        return;
    pPin->GetPinInfo()->m_strName = pPin->IsInputPin() ? L"Input" : L"Output";
}

bool CActItemLabVIEW::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                    SSenderInfo* pSender)
{
    if (!CKzoItem::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (nID == kLVActionVIFile && nCompositeID == -1 && param.m_vtValue.vt == KYV_BSTR)
        SetVIFile(param.m_vtValue.GetString());
    return true;
}

void CActItemLabVIEW::UdateXMLFileNameFromVI()
{
    auto pLV = std::make_unique<CLVInterface>();
    pLV->SetVIPath((GetVIFilesFolder() / "ExportVI2KzoXML.vi").wstring());
    if (pLV->OpenVI() && pLV->SetControlValue(L"VI Path", m_strVIFile) && pLV->RunVI(0)) {
        // TxtToIHL gives the same interface object another VI path, so the export VI is closed
        // first.
        pLV->CloseVI();
        TxtToIHL(pLV.get());
    }
    // Reached whether or not a step above failed.
    pLV->CloseLV();
}

void CActItemLabVIEW::TxtToIHL(CLVInterface* pLV)
{
    if (pLV == nullptr)
        return;
    const std::filesystem::path folder = GetVIFilesFolder();
    pLV->SetVIPath((folder / "Run Executable.vi").wstring());
    if (!pLV->OpenVI())
        return;
    if (pLV->SetControlValue(L"Working Directory", folder.wstring()) &&
        pLV->SetControlValue(L"Command Line", std::wstring(kLVConverterCommand)) && pLV->RunVI(0)) {
        // The name repeats the last argument of kLVConverterCommand, which is relative to the
        // working directory set above; change both together.
        m_strModelFile = (folder / "ExportVI2KzoXML.ihl").wstring();
        pLV->CloseVI();
    }
}
