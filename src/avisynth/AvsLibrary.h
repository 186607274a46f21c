#pragma once
// The AviSynth+ library, loaded at run time from the first name or path that loads, and
// unloaded when the owner goes. A missing library or function is an Error that names it.
#include <string>
#include <vector>

namespace tov {

class AvsLibrary {
public:
    explicit AvsLibrary(const std::vector<std::string>& candidates);
    ~AvsLibrary();
    AvsLibrary(const AvsLibrary&) = delete;
    AvsLibrary& operator=(const AvsLibrary&) = delete;

    // The file that was loaded.
    const std::string& Path() const { return path_; }

    // The newest interface version the library serves, read from its soname
    // (libavisynth.so.12 serves 12); 0 when the soname does not tell.
    int InterfaceVersion() const { return interfaceVersion_; }

    // Throws Error naming the function when the library lacks it.
    void* Symbol(const char* name) const;
    template <class Fn> Fn Function(const char* name) const {
        return reinterpret_cast<Fn>(Symbol(name));
    }

private:
    void* handle_ = nullptr;
    std::string path_;
    int interfaceVersion_ = 0;
};

} // namespace tov
