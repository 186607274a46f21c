#pragma once
// A script that cannot be read: the line (0 for none), the column (from 0 as AviSynth+
// counts; -1 when not known) and whether the text is the generator's own error ("Graph not
// complete, ...", "Missing ...").
#include "base/Errors.h"

#include <string>

namespace tov::script {

class ScriptError : public FormatError {
public:
    ScriptError(int line, const std::string& text, bool scriptsOwn)
        : FormatError(text), line_(line), scriptsOwn_(scriptsOwn) {}
    ScriptError(int line, int column, const std::string& text)
        : FormatError(text), line_(line), column_(column), scriptsOwn_(false) {}
    int Line() const { return line_; }
    int Column() const { return column_; }
    bool ScriptsOwn() const { return scriptsOwn_; }

private:
    int line_;
    int column_ = -1;
    bool scriptsOwn_;
};

} // namespace tov::script
