#pragma once
// The start-up's splash window as the sequence sees it: shown first, then one line per
// message.
#include "app/IMessageSink.h"

namespace tov {

class ISplashWindow : public IMessageSink {
public:
    // Shows the window without making it modal.
    virtual void ShowSplash() = 0;
};

} // namespace tov
