#pragma once
// A file written as a stream and put in place whole: the content goes into a temporary file
// beside the target, which Commit renames over it. Until then the old file stays as it was;
// a cancelled or failed write, or an object that goes without Commit, removes the temporary.
// A symbolic link is followed (the file it points to is replaced, the link stays) and a
// replaced file keeps its permissions; a new one follows the umask like any other.
#include "base/Errors.h"

#include <string>
#include <string_view>

namespace tov {

// A failure naming the file as the user gave it; Reason() is the cause alone, for callers
// that name the file their own way.
class AtomicFileError : public FileError {
public:
    AtomicFileError(const std::string& path, const std::string& reason)
        : FileError("cannot write '" + path + "': " + reason), reason_(reason) {}
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

class AtomicFile {
public:
    // Creates the temporary. Throws AtomicFileError when the target is a folder or no regular
    // file, or its folder cannot take a new file.
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends at the current position. Throws AtomicFileError.
    void Write(std::string_view bytes);

    // The temporary's descriptor and name, for writers that open or seek it themselves (a
    // muxer that goes back to fill in its header).
    int Descriptor() const { return fd_; }
    const std::string& TemporaryPath() const { return temp_; }
    // Where Commit puts the file: the end of the target's chain of links.
    const std::string& Target() const { return target_; }

    // Flushes the content to disk and renames it over the target. Throws AtomicFileError; the
    // temporary is removed then and the old file stays.
    void Commit();
    // Removes the temporary; the target stays as it was. Safe to call more than once.
    void Cancel();

private:
    [[noreturn]] void Fail(const std::string& reason);

    std::string path_;   // as given, for messages
    std::string target_; // the file that is replaced
    std::string temp_;
    int fd_ = -1;
    bool keepMode_ = false;
    unsigned mode_ = 0;
    bool done_ = false;
};

} // namespace tov
