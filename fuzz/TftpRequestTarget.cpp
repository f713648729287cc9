// TFTP read and write requests as the server reads them and maps their names under its root.

#include <cstdint>
#include <filesystem>
#include <span>

#include "fuzz/FuzzSupport.h"
#include "nubo/TftpServer.h"

// Parses the input as one request and, if that succeeds, has the server map its name for a read
// and then a write, checking each path it returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    nubo::TftpServer& server = nubo::TftpServer::Instance();
    static const std::filesystem::path root = [] {
        const std::filesystem::path r = fuzz::ScratchFolder() / "root";
        std::filesystem::create_directories(r / "Scripts");
        return r;
    }();
    // The server is one shared instance, so its settings are made once, on the first input, and
    // serve later ones.
    static const bool bSetUp = [&] {
        nubo::TftpServer::Settings settings;
        settings.prefix = "KyvTechnology";
        settings.root = root;
        server.SetSettingsForTesting(settings);
        server.SetWriteList("sweepresponse.dat;Scripts/out.txt");
        return true;
    }();
    (void)bSetUp;

    const auto request = nubo::TftpServer::ReadRequest(std::span(data, size));
    if (!request)
        return 0;
    fuzz::Require(request->mode.size() <= 63, "mode cut to 63 characters");
    // The opcode is replaced in a copy, so a name that came as a read also meets the write list.
    for (const uint16_t opcode : {uint16_t{1}, uint16_t{2}}) {
        nubo::TftpServer::RequestText asked = *request;
        asked.opcode = opcode;
        const auto path = server.LocalPath(asked);
        if (!path)
            continue;
        // Lexically inside the root; ContainedPath has also followed the links.
        const std::filesystem::path relative = path->lexically_relative(root);
        // Emptiness is tested first because an empty path has no first part to dereference;
        // root/../x gives "../x" and fails.
        fuzz::Require(!relative.empty() && *relative.begin() != "..", "inside the root");
        if (opcode == 2)
            fuzz::Require(relative == "sweepresponse.dat" || relative == "Scripts/out.txt", "writes only on the list");
    }
    return 0;
}
