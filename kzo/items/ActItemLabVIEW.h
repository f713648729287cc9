#pragma once
// The LabVIEW action: names a VI file and, with LabVIEW's help, generates an experiment-format
// description of the VI's interface (the model file). It does nothing when a procedure runs.

#include <cstdint>
#include <filesystem>
#include <string>

#include "kzo/model/KzoItem.h"

class CLVInterface;

class CActItemLabVIEW : public CKzoItem {
public:
    CActItemLabVIEW() = default;
    CActItemLabVIEW(int32_t nID, CKzoItemInfo* pInfo) : CKzoItem(nID, pInfo) {}
    CActItemLabVIEW(const CActItemLabVIEW& other) = default;
    CActItemLabVIEW& operator=(const CActItemLabVIEW& other) = default;
    ~CActItemLabVIEW() override;

    // A different VI makes the model file stale.
    void SetVIFile(const std::wstring& strFile);
    // The model file, generated first when there is none and a VI file is set; empty when the
    // generation failed.
    std::wstring GetKzoXMLFile();
    void UpdatePin(CKzoPin* pPin) override;
    // Parameter 100 is the VI file.
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

    // Exports the VI's interface through the helper VIs beside the program.
    void UdateXMLFileNameFromVI();
    // Runs the converter of the exported text; sets the model file when every step succeeded.
    void TxtToIHL(CLVInterface* pLV);

    // The helper VIs and the model file they make: the program folder / "VI Files".
    static std::filesystem::path GetVIFilesFolder();

private:
    std::wstring m_strModelFile;
    std::wstring m_strVIFile;
};
