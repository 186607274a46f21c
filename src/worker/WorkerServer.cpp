#include "worker/WorkerServer.h"

#include "base/Errors.h"
#include "base/InternalError.h"
#include "video/WorkerProtocol.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <thread>

namespace tov::worker {

namespace {

// The memfd the frames are copied into; replaced by a larger one when a frame does not fit.
class SharedFrameMemory {
public:
    SharedFrameMemory() = default;
    SharedFrameMemory(const SharedFrameMemory&) = delete;
    SharedFrameMemory& operator=(const SharedFrameMemory&) = delete;
    ~SharedFrameMemory() { Release(); }

    // Returns the new descriptor when the memory was replaced, else -1.
    int Reserve(std::size_t bytes) {
        if (bytes <= capacity_ && fd_ >= 0) {
            return -1;
        }
        Release();
        // An eighth more, so that a clip whose frames differ a little in size does not
        // replace it at every frame.
        std::size_t capacity = std::max<std::size_t>(bytes + bytes / 8, 4096);
        int fd = ::memfd_create("tovalis-frame", MFD_CLOEXEC);
        if (fd < 0) {
            throw Error(std::string("no shared memory for the frame: ") + std::strerror(errno));
        }
        if (::ftruncate(fd, static_cast<off_t>(capacity)) != 0) {
            int e = errno;
            ::close(fd);
            throw Error(std::string("no shared memory for the frame: ") + std::strerror(e));
        }
        void* map = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            int e = errno;
            ::close(fd);
            throw Error(std::string("no shared memory for the frame: ") + std::strerror(e));
        }
        fd_ = fd;
        map_ = static_cast<std::uint8_t*>(map);
        capacity_ = capacity;
        return fd_;
    }

    std::uint8_t* Data() { return map_; }
    std::size_t Capacity() const { return capacity_; }

private:
    void Release() {
        if (map_ != nullptr) {
            ::munmap(map_, capacity_);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
        map_ = nullptr;
        fd_ = -1;
        capacity_ = 0;
    }

    int fd_ = -1;
    std::uint8_t* map_ = nullptr;
    std::size_t capacity_ = 0;
};

void SendFailure(int socket, const std::string& text) {
    PacketWriter w(MessageType::FrameFailed);
    w.Text(text);
    SendPacket(socket, w.Bytes());
}

// Ends the worker when the process that started it is gone, even while a frame hangs.
void WatchParent() {
    pid_t parent = ::getppid();
    std::thread([parent] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (::getppid() != parent) {
                ::_exit(0);
            }
        }
    }).detach();
}

} // namespace

WorkerArguments ParseWorkerArguments(const std::vector<std::string>& args) {
    WorkerArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool known =
            a == "--backend" || a == "--cache-bytes" || a == "--index-folder" || a == "--avisynth";
        if (!known) {
            parsed.Rest.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) {
            throw Error(a + " needs a value");
        }
        const std::string& value = args[++i];
        if (a == "--backend") {
            parsed.Server.Choice = ParseBackend(value);
        } else if (a == "--cache-bytes") {
            try {
                parsed.Server.CacheBytes = static_cast<std::size_t>(std::stoull(value));
            } catch (const std::exception&) {
                throw Error("--cache-bytes needs a number, not '" + value + "'");
            }
        } else if (a == "--index-folder") {
            parsed.Server.IndexFolder = value;
        } else {
            parsed.Server.AviSynthCandidates.push_back(value);
        }
    }
    return parsed;
}

int ServeConnection(int socket, IFrameServer& server) {
    PacketWriter hello(MessageType::Hello);
    hello.U32(kProtocolVersion);
    SendPacket(socket, hello.Bytes());

    std::map<std::uint32_t, std::unique_ptr<FrameReader>> readers;
    SharedFrameMemory shared;
    std::vector<std::uint8_t> packet;
    for (;;) {
        int fd = -1;
        if (!ReceivePacket(socket, packet, fd)) {
            return 0;
        }
        if (fd >= 0) {
            ::close(fd); // the client never sends one
        }
        PacketReader r(packet.data(), packet.size());
        switch (r.Type()) {
        case MessageType::Open: {
            std::uint32_t id = r.U32();
            std::string path = r.Text();
            OpenResult opened;
            try {
                opened = server.Open(path);
            } catch (const std::bad_alloc&) {
                opened.Failure = OpenFailure::CantLoad;
                opened.Detail = "out of memory";
            } catch (const Error& e) {
                opened.Failure = OpenFailure::CantLoad;
                opened.Detail = e.what();
            } catch (const std::exception& e) {
                // A fault of the program: the window hears it as such, and the worker goes on.
                opened.Failure = OpenFailure::CantLoad;
                opened.Detail = InternalErrorText(e);
            }
            if (opened.Reader) {
                opened.Properties = opened.Reader->Properties();
                readers[id] = std::move(opened.Reader);
            }
            PacketWriter w(MessageType::Opened);
            w.U32(id)
                .U32(static_cast<std::uint32_t>(opened.Failure))
                .Text(opened.Detail)
                .U32(static_cast<std::uint32_t>(opened.UsedBackend));
            WriteProperties(w, opened.Properties);
            w.Text(opened.Notice);
            SendPacket(socket, w.Bytes());
            break;
        }
        case MessageType::Check: {
            std::string notice;
            try {
                notice = server.BackendNotice();
            } catch (const std::exception&) {
                // Nothing to tell then; an open says what is wrong.
            }
            PacketWriter w(MessageType::Checked);
            w.Text(notice);
            SendPacket(socket, w.Bytes());
            break;
        }
        case MessageType::Frame: {
            std::uint32_t id = r.U32();
            int n = r.I32();
            bool native = r.U32() != 0;
            auto it = readers.find(id);
            if (it == readers.end()) {
                SendFailure(socket, "the frame server has no such script open");
                break;
            }
            FrameImage image;
            int newFd = -1;
            try {
                image = native ? it->second->NativeFrame(n) : it->second->Frame(n);
                newFd = shared.Reserve(image.Data.size());
            } catch (const std::bad_alloc&) {
                SendFailure(socket, "frame " + std::to_string(n) + ": out of memory");
                break;
            } catch (const Error& e) {
                SendFailure(socket, e.what());
                break;
            } catch (const std::exception& e) {
                SendFailure(socket, InternalErrorText(e));
                break;
            }
            std::memcpy(shared.Data(), image.Data.data(), image.Data.size());
            SharedFrameLayout layout;
            layout.Format = image.Format;
            layout.Width = image.Width;
            layout.Height = image.Height;
            layout.PlaneCount = image.PlaneCount;
            layout.Planes = image.Planes;
            layout.Bytes = image.Data.size();
            PacketWriter w(MessageType::FrameReady);
            w.I64(static_cast<std::int64_t>(shared.Capacity()));
            WriteLayout(w, layout);
            SendPacket(socket, w.Bytes(), newFd);
            break;
        }
        case MessageType::Close:
            readers.erase(r.U32());
            break;
        default:
            throw ProtocolError("unexpected message " +
                                std::to_string(static_cast<std::uint32_t>(r.Type())));
        }
    }
}

int RunWorker(const std::vector<std::string>& args, const ServerWrapper& wrap) {
    const int socket = kWorkerSocketFd;
    int type = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET) {
        std::fputs("tovalis-worker: this program is started by Tovalis Workbench, not by hand\n",
                   stderr);
        return 1;
    }
    WatchParent();
    try {
        WorkerArguments parsed = ParseWorkerArguments(args);
        if (!parsed.Rest.empty() && !wrap) {
            throw Error("unknown argument '" + parsed.Rest.front() + "'");
        }
        // Index progress keeps the client from taking a long first open for a hang; a few
        // reports a second are plenty.
        auto last = std::chrono::steady_clock::time_point{};
        parsed.Server.IndexProgress = [last](const std::string& file, std::int64_t done,
                                             std::int64_t total) mutable {
            auto now = std::chrono::steady_clock::now();
            if (now - last < std::chrono::milliseconds(100) && done < total) {
                return;
            }
            last = now;
            PacketWriter w(MessageType::Progress);
            w.Text(file).I64(done).I64(total);
            SendPacket(socket, w.Bytes());
        };
        std::unique_ptr<IFrameServer> server = std::make_unique<FrameServer>(parsed.Server);
        if (wrap) {
            server = wrap(std::move(server));
        }
        return ServeConnection(socket, *server);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tovalis-worker: %s\n", e.what());
        return 2;
    }
}

} // namespace tov::worker
