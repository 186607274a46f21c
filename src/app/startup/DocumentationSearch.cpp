#include "app/startup/DocumentationSearch.h"

#include "app/IMessageSink.h"
#include "app/clsIniFile.h"
#include "app/clsManLanguages.h"
#include "app/system/clsSystem.h"
#include "base/FileIo.h"

namespace tov {

bool IsDocumentationFolder(const clsSystem& system, const std::string& folder) {
    return !folder.empty() && system.FolderExists(folder) &&
           system.FileExists(JoinPath(folder, "index.html")) &&
           system.FileExists(JoinPath(folder, "english/corefilters/blur.htm"));
}

std::string SearchDocumentation(const clsSystem& system, clsIniFile& ini,
                                const std::string& pluginpath, clsManLanguages& languages,
                                IMessageSink& messages) {
    std::string candidate = ini.GetString("Documentation", "");
    if (!IsDocumentationFolder(system, candidate)) {
        // Without a plug-in folder ("1") there is no parent, and "/docs/" alone would look
        // at the root of the file system.
        std::string parent = system.ParentFolder(pluginpath);
        candidate = parent.empty() ? std::string() : JoinPath(parent, "docs/");
        if (!IsDocumentationFolder(system, candidate)) {
            // A notice: filters then show no help link, nothing else changes.
            messages.Message("Notice: no AviSynth documentation found");
            return {};
        }
    }
    messages.Message("Using " + candidate);
    ini.PutString("Documentation", candidate);
    // Help paths are joined to the root directly, so it must end with a separator.
    std::string root = candidate.back() == '/' ? candidate : candidate + "/";
    languages.SetAviSynthDocuRoot(root);
    return root;
}

} // namespace tov
