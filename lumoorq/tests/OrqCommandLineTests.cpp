// The offline program's command line: the attach form and the file list told apart.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lumoorq/OrqCommandLine.h"
#include "platform/Text.h"

namespace {

using EKind = SOrqCommandLine::EKind;

TEST(OrqCommandLine, TheAttachFormGivesTheSaveFolderAndTheAutomaticSavingFolderAndAnythingElseIsFiles)
{
    struct Case {
        std::vector<std::wstring> arguments;
        EKind kind;
        const wchar_t* saveFolder;
        const wchar_t* ombrix;
    };
    const Case cases[] = {
        {{}, EKind::Empty, L"", L""},
        {{L""}, EKind::Empty, L"", L""},
        // As the main program writes it, with either separator.
        {{L" Lumo_Attached#/d/scan/Sample.txt#/d/ombrix"}, EKind::Attach, L"/d/scan", L"/d/ombrix"},
        {{L" Lumo_Attached#C:\\spmdata\\Sample.txt#C:\\spmdata"}, EKind::Attach, L"C:\\spmdata", L"C:\\spmdata"},
        // A "#" in the save folder stays in it; one in the automatic-saving folder as well.
        {{L" Lumo_Attached#/d/a#b/Sample.txt#/d/o"}, EKind::Attach, L"/d/a#b", L"/d/o"},
        {{L" Lumo_Attached#/d/s/Sample.txt#/d/o#p"}, EKind::Attach, L"/d/s", L"/d/o#p"},
        // A "Sample.txt#" that is no file name does not split.
        {{L" Lumo_Attached#/d/xSample.txt#/d/o#p"}, EKind::Attach, L"/d", L"/d/o"},
        // Without the dummy file name the fields split at every "#".
        {{L" Lumo_Attached#/d/s/x.wz4#/d/o#rest"}, EKind::Attach, L"/d/s", L"/d/o"},
        // The marker trimmed; empty folders are taken as given.
        {{L"  Lumo_Attached \t#/d/s/Sample.txt#"}, EKind::Attach, L"/d/s", L""},
        {{L"Lumo_Attached##"}, EKind::Attach, L"", L""},
        // Fewer than three fields: unattached.
        {{L" Lumo_Attached#/d/x"}, EKind::ShortAttach, L"", L""},
        {{L" Lumo_Attached"}, EKind::ShortAttach, L"", L""},
        // Not the marker: files, as given.
        {{L"lumo_attached#/d/s/Sample.txt#/d/o"}, EKind::Files, L"", L""},
        {{L"/data/a.wz4"}, EKind::Files, L"", L""},
        {{L" Lumo_Attached#/d/s/Sample.txt#/d/o", L"/data/a.wz4"}, EKind::Files, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : platform::ToUtf8(c.arguments.front()));
        const SOrqCommandLine line = ParseOrqCommandLine(c.arguments);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.strSaveFolder, c.saveFolder);
        EXPECT_EQ(line.strOmbrixPath, c.ombrix);
        if (c.kind == EKind::Files)
            EXPECT_EQ(line.files, c.arguments);
        else
            EXPECT_TRUE(line.files.empty());
    }
}

TEST(OrqCommandLine, TheSamplePathKeepsItsFileNameForTheFrame)
{
    const SOrqCommandLine line = ParseOrqCommandLine({L" Lumo_Attached#/d/a#b/Sample.txt#/d/o"});
    EXPECT_EQ(line.strSamplePath, L"/d/a#b/Sample.txt");
    const SOrqCommandLine files = ParseOrqCommandLine({L"", L"/a.wz4", L"", L"/b.xms"});
    EXPECT_EQ(files.files, (std::vector<std::wstring>{L"/a.wz4", L"/b.xms"}));
}

}  // namespace
