#pragma once
// The frame-server worker: the process that opens scripts, runs AviSynth+, its plug-ins or the
// built-in engine, and hands frames to the window process through shared memory. Whatever
// goes wrong in here ends this process only.
#include "video/FrameServer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tov::worker {

struct WorkerArguments {
    FrameServerOptions Server;
    // Arguments this parser does not know, for a caller that adds its own.
    std::vector<std::string> Rest;
};

// --backend NAME, --cache-bytes N, --index-folder DIR, --avisynth PATH (repeatable).
WorkerArguments ParseWorkerArguments(const std::vector<std::string>& args);

// Lets a caller put something between the connection and the frame server (the tests' fault
// worker).
using ServerWrapper = std::function<std::unique_ptr<IFrameServer>(std::unique_ptr<IFrameServer>)>;

// Serves requests on the socket until the client closes its end; returns the exit status.
int ServeConnection(int socket, IFrameServer& server);

// The whole worker: its socket at kWorkerSocketFd, a watch that ends it when the window
// process is gone, the frame server made from the arguments.
int RunWorker(const std::vector<std::string>& args, const ServerWrapper& wrap = {});

} // namespace tov::worker
