#pragma once
// The save-file dialog with its settings, kept between calls like the desktop's own dialog:
// the export asks for a file name through it.
#include <string>

class QWidget;

namespace tov {

class clsFileDlg {
public:
    clsFileDlg();

    QWidget* OwnerHwnd = nullptr; // no owner
    bool FileMustExist = true;
    bool MultiSelect = false;
    bool HideReadOnly = true;
    bool OverwritePrompt = true;
    std::string DlgTitle;
    std::string InitDirectory; // a folder, or a file whose folder the dialog opens on
    // Pairs of description and pattern, each separated by "|" (or ":"), patterns by ";":
    // "AVI files|*.avi|All files|*.*".
    std::string Filter;
    int FilterIndex = 0; // from 1; 0 takes the first pair
    std::string DefaultExt;
    int Flags = 0;

    // Shows the dialog modally, proposing fileName. Confirmed: fileName becomes the chosen
    // path and fileTitle its name, and the settings follow the choice; true. Cancelled:
    // both texts empty, Flags, FilterIndex and Filter reset; false.
    bool VBGetSaveFileName(std::string& fileName, std::string& fileTitle);
};

} // namespace tov
