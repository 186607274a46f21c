#pragma once
// Finding the AviSynth documentation at start-up: the folder the settings name, else the
// "docs" folder beside AviSynth's plug-in folder. A folder counts when it holds index.html
// and english/corefilters/blur.htm.
#include <string>

namespace tov {

class clsIniFile;
class clsManLanguages;
class clsSystem;
class IMessageSink;

// Whether the folder looks like the AviSynth documentation.
bool IsDocumentationFolder(const clsSystem& system, const std::string& folder);

// Tries the setting "Documentation", then the parent of pluginpath followed by "docs". The
// folder found is reported ("Using " and the folder), written back as the setting and given
// to languages as its documentation root, with a separator at its end; when none is found
// the report gives the notice "Notice: no AviSynth documentation found" and nothing changes.
// Returns the root, or empty.
std::string SearchDocumentation(const clsSystem& system, clsIniFile& ini,
                                const std::string& pluginpath, clsManLanguages& languages,
                                IMessageSink& messages);

} // namespace tov
