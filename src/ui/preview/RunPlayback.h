#pragma once
// Run on a Linux desktop: the run script goes to the desktop's player for AviSynth scripts
// when one is registered; most desktops have none (or would open the script as text), and
// then the preview window plays it.
#include "app/IToolWindows.h"
#include "graph/IWorkplaceServices.h"

#include <QString>

#include <functional>
#include <string>

namespace tov {

// The desktop application registered for a MIME type ("" when none), as xdg-mime answers.
using DefaultApplicationQuery = std::function<QString(const QString& mimeType)>;

// The desktop's own answer, through `xdg-mime query default`.
QString XdgDefaultApplication(const QString& mimeType);

// Whether the desktop would play the script: its type must be a type of its own (not plain
// text, which a text editor would take) with an application registered for it.
bool DesktopPlaysScript(const QString& scriptPath, const DefaultApplicationQuery& query);

enum class RunHandling { Desktop, Preview };

// Hands the script to the desktop's player, or plays it in the preview. open is the
// desktop's "open this file" (QDesktopServices::openUrl in the program); when it reports
// failure the preview plays the script after all.
RunHandling RunScript(const std::string& scriptPath, IPreviewWindow& preview,
                      const DefaultApplicationQuery& query,
                      const std::function<bool(const QString&)>& open);

// The workplace's file opener for Run: an AviSynth script goes through RunScript (the
// desktop's player, else the preview plays it); any other file to the desktop as it is.
class RunScriptOpener : public IFileOpener {
public:
    explicit RunScriptOpener(IPreviewWindow& preview) : preview_(preview) {}
    void OpenFile(const std::string& path) override;

private:
    IPreviewWindow& preview_;
};

} // namespace tov
