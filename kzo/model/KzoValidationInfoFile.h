#pragma once
// Reads the validation rule file ("ValidationRule" root) into the pin-rule store.

#include <string>

class CKzoValidationInfoFile {
public:
    // True when the file could be opened and parsed; a file with another root adds no rule and
    // still counts as read. A pin type given twice keeps its first rule.
    bool ReadValidationInfoFile(const std::wstring& strPath);
};
