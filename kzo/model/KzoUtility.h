#pragma once
// Helpers of the model that work on texts, items and lists without belonging to one class.

#include <string>

class CKzoUtility {
public:
    virtual ~CKzoUtility() = default;

    // Reads one number ("%d", "%f", "%lf", never the user's locale); true when one was read.
    // The value is left as it was otherwise.
    static bool ParseValue(const std::wstring& text, int& value);
    static bool ParseValue(const std::wstring& text, float& value);
    static bool ParseValue(const std::wstring& text, double& value);
};
