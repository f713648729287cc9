#pragma once
// What the scale and line-format dialogs of a static graph ask of the window that owns them: to
// read the dialog back and apply it to its plots. User-interface thread only.

class IXYGraphDialogOwner {
public:
    virtual ~IXYGraphDialogOwner() = default;

    // Reads the scale dialog (GetXYScaleDlgInfo) and applies the ranges and automatic flags.
    virtual void ApplyXYScaleSettings() = 0;
    // Reads the line-format dialog (GetCommonXYLineFormat) and applies shown flags, processing
    // values and curve attributes.
    virtual void ApplyXYFormatLineSettings() = 0;
};
