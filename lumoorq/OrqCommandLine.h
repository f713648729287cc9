#pragma once
// What the offline program is started with: nothing, the main program's attach form, or the
// files a person (or the file manager) hands it. The two folders of the attach form are taken as
// text and nothing else: they are split off and never interpreted here.

#include <string>
#include <string_view>
#include <vector>

struct SOrqCommandLine {
    enum class EKind {
        Empty,         // no arguments: unattached
        Attach,        // the main program's form: attached with the two folders
        ShortAttach,   // the attach marker with fewer than three fields: unattached
        Files,         // a list of files to open: unattached
    };
    EKind kind = EKind::Empty;
    std::wstring strSamplePath;   // Attach: field 2, a file's path in the scan save folder
    std::wstring strSaveFolder;   // Attach: that path without its file name ("\" and "/" both separate)
    std::wstring strOmbrixPath;   // Attach: field 3, the automatic-saving folder as given
    std::vector<std::wstring> files;   // Files: the arguments, as given
};

// The attach form's first field, trimmed.
inline constexpr std::wstring_view kOrqAttachMarker = L"Lumo_Attached";

// Reads the arguments after the program's name. The attach form is a single argument whose first
// "#"-field, trimmed, is the marker. Field 2 ends at the "#" after "Sample.txt" (so a "#" in the
// save folder stays in it) and field 3 is the rest; without "Sample.txt#" the fields split at
// every "#". Any other non-empty list is a list of files, empty arguments skipped.
SOrqCommandLine ParseOrqCommandLine(const std::vector<std::wstring>& arguments);
