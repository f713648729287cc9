// The hardware configuration file and the pin-validation rule file as the model reads them at
// start-up: the input is the file. A configuration that reads writes back and reads again.

#include <cstdint>
#include <span>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/model/KzoValidationInfoFile.h"
#include "platform/Text.h"

// The input is stored once and its path goes to two independent readers. The configuration reader
// must survive a write and a second read if it accepts the file; the rule reader then gets the
// same file whether or not the configuration was accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const auto input = fuzz::WriteScratchFile("conf.xml", std::span<const uint8_t>(data, size));
    const std::wstring path = platform::FromUtf8(input.string());

    CHWConfigurationFile conf;
    if (conf.ReadFile(path)) {
        // A second name leaves the input file as it was for the rule reader below.
        const std::wstring written = platform::FromUtf8((fuzz::ScratchFolder() / "written.xml").string());
        fuzz::Require(conf.WriteFile(written), "a configuration that reads writes back");
        CHWConfigurationFile again;
        fuzz::Require(again.ReadFile(written), "a written configuration reads again");
        SLumoHardwarePortSettings read;
        SLumoHardwarePortSettings reread;
        conf.GetLumoHWPortSettings(read);
        again.GetLumoHWPortSettings(reread);
        // Values are compared, not file text, so the written file may be laid out differently from
        // the input.
        fuzz::Require(read.nProbeID == reread.nProbeID && read.nDataPort == reread.nDataPort &&
                          read.nNotificationPort == reread.nNotificationPort &&
                          read.nTFTPServerPort == reread.nTFTPServerPort &&
                          read.nMemScopeDataPort == reread.nMemScopeDataPort &&
                          read.nConsolePort == reread.nConsolePort && read.nBootpPort == reread.nBootpPort,
                      "the ports read back as they were written");
    }

    CKzoValidationInfoFile rules;
    rules.ReadValidationInfoFile(path);
    // The manager is one instance for the whole process, so it is emptied before the next input
    // runs.
    CKzoPinValidationInfoManager::Instance()->RemoveAllItems();
    return 0;
}
