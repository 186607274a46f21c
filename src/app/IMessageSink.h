#pragma once
// Where the start-up checks write their report, one line per message: the splash window
// in the program, a list in tests.
#include <string>

namespace tov {

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual void Message(const std::string& text) = 0;
};

} // namespace tov
