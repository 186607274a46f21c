// The frame-serving commands: "info SCRIPT" and "frame SCRIPT N -o OUT.png".
#include "cli/Commands.h"

#include "base/Errors.h"
#include "frames/PngEncoder.h"
#include "video/FrameServer.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace tov::cli {

namespace {

std::string OneLine(std::string text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            text.erase(i--, 1);
        } else if (text[i] == '\n') {
            text.replace(i, 1, ": ");
        }
    }
    return text;
}

int Fail(const std::string& command, const std::string& text) {
    std::fprintf(stderr, "tovalis-cli: %s: %s\n", command.c_str(), OneLine(text).c_str());
    return 2;
}

int UsageError(const std::string& command, const std::string& text) {
    std::fprintf(stderr, "tovalis-cli: %s: %s\n", command.c_str(), text.c_str());
    return 1;
}

const char* FailureText(OpenFailure f) {
    switch (f) {
    case OpenFailure::CantLoad:
        return "Can't load video";
    case OpenFailure::NoVideo:
        return "Filter outputs no video stream";
    case OpenFailure::NoPicture:
        return "Can't extract picture from stream";
    case OpenFailure::None:
        break;
    }
    return "";
}

// Opens the script or reports why not; the reader is null after a report.
OpenResult OpenScript(const CliOptions& options, const std::string& command,
                      const std::string& script, int& status) {
    FrameServerOptions fso;
    fso.Choice = ParseBackend(options.Backend);
    FrameServer server(fso);
    OpenResult r = server.Open(script);
    status = 0;
    if (!r.Notice.empty()) {
        std::fprintf(stderr, "tovalis-cli: note: %s\n", OneLine(r.Notice).c_str());
    }
    if (r.Failure != OpenFailure::None || !r.Reader) {
        status = Fail(command, "'" + script + "': " + FailureText(r.Failure) +
                                   (r.Detail.empty() ? "" : ": " + r.Detail));
    }
    return r;
}

} // namespace

int RunInfo(const CliOptions& options, const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return UsageError("info", "usage: info SCRIPT");
    }
    try {
        int status = 0;
        OpenResult r = OpenScript(options, "info", args[0], status);
        if (status != 0) {
            return status;
        }
        const VideoProperties& p = r.Reader->Properties();
        std::printf("width=%d height=%d frames=%d fps=%u/%u format=%s\n", p.Width, p.Height,
                    p.FrameCount, p.FpsNumerator, p.FpsDenominator, p.FormatName.c_str());
        return 0;
    } catch (const std::logic_error&) {
        throw; // a fault of the program, not of the script
    } catch (const std::exception& e) {
        return Fail("info", e.what());
    }
}

int RunFrame(const CliOptions& options, const std::vector<std::string>& args) {
    std::string script;
    std::string number;
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            if (i + 1 >= args.size()) {
                return UsageError("frame", "-o needs a file name");
            }
            out = args[++i];
        } else if (script.empty()) {
            script = args[i];
        } else if (number.empty()) {
            number = args[i];
        } else {
            return UsageError("frame", "unexpected argument '" + args[i] +
                                           "'; usage: frame SCRIPT N -o OUT.png");
        }
    }
    if (script.empty() || number.empty() || out.empty()) {
        return UsageError("frame", "usage: frame SCRIPT N -o OUT.png");
    }
    int n = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (ec != std::errc() || end != number.data() + number.size()) {
        return UsageError("frame", "the frame number must be a whole number, not '" + number + "'");
    }
    try {
        int status = 0;
        OpenResult r = OpenScript(options, "frame", script, status);
        if (status != 0) {
            return status;
        }
        FrameImage image = r.Reader->Frame(n);
        WritePng(image, out);
        return 0;
    } catch (const std::logic_error&) {
        throw; // a fault of the program, not of the script
    } catch (const std::exception& e) {
        return Fail("frame", e.what());
    }
}

} // namespace tov::cli
