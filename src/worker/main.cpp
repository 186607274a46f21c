// tovalis-worker: the frame server's own process, started by the program for each preview and
// export connection.
#include "worker/WorkerServer.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return tov::worker::RunWorker(std::vector<std::string>(argv + 1, argv + argc));
}
