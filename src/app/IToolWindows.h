#pragma once
// What the windows offer each other and the start-up, so that the drop handling, the
// gestures' save path and the start-up's second phase can run against fakes in tests.
#include <functional>
#include <string>
#include <utility>

namespace tov {

class clsFilter;
class clsObject;

// What the information panel is asked to show: a language key or other text, a workplace
// filter, or a catalogue object; which one depends on the action.
struct PanelItem {
    std::string Text;
    clsFilter* Filter = nullptr;
    const clsObject* Object = nullptr;

    static PanelItem Key(std::string text) { return PanelItem{std::move(text), nullptr, nullptr}; }
    static PanelItem Of(clsFilter& filter) { return PanelItem{{}, &filter, nullptr}; }
    static PanelItem Of(const clsObject& object) { return PanelItem{{}, nullptr, &object}; }
};

class IInformationPanel {
public:
    virtual ~IInformationPanel() = default;
    // Source ("workplace", "xml", "" ...), action ("Start", "error", "filter", "Script",
    // ...) and the item; replaces the whole content.
    virtual void UpdateContent(const std::string& source, const std::string& action,
                               const PanelItem& item) = 0;
};

class IPreviewWindow {
public:
    virtual ~IPreviewWindow() = default;
    virtual bool PreviewVisible() const = 0;
    // Opens the preview script afresh and shows the remembered frame.
    virtual void ShowVideoFrame() = 0;
    // Plays a script at its frame rate in the preview (Run on a desktop without a player for
    // AviSynth scripts); a window that cannot play ignores it.
    virtual void PlayScript(const std::string& /*scriptPath*/) {}
};

class IObjectChooser {
public:
    virtual ~IObjectChooser() = default;
    virtual void KillObject(const std::string& name) = 0;
    virtual void AddObject(const std::string& group, const std::string& name) = 0;
};

// The exchange values of the modal user-object dialog; set before it is shown, read after.
struct UserObjectDialogValues {
    std::string DialogHeading;
    std::string DialogName;
    std::string DialogDescription;
    std::string DialogPicture;
    bool DialogConfirmed = false;
    // Why a name may not be taken (empty when it may); OK refuses with that message. Null:
    // every sound file name may be taken.
    std::function<std::string(const std::string& name)> NameCheck;
};

class IUserObjectDialog {
public:
    virtual ~IUserObjectDialog() = default;
    // Shows the dialog modally; fills in the values the user confirmed.
    virtual void ShowDialog(UserObjectDialogValues& values) = 0;
};

} // namespace tov
