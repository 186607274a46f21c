// "export SCRIPT -o TARGET --codec NAME [--quality Q] [--frames A-B]": the script's video (or
// a segment of it) written through FFmpeg, with a progress bar on a terminal; Ctrl+C cancels
// and leaves no partial file. "join OUT SEGMENT...": segments put together again.
#include "cli/ExportCommand.h"

#include "cli/Failures.h"
#include "video/ExportEncoders.h"
#include "video/FrameServer.h"
#include "video/VideoExport.h"
#include "video/VideoJoin.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace tov::cli {

namespace {

// Written by the signal handler and read by the progress callbacks; each InterruptGuard clears it.
std::atomic<bool> gInterrupted{false};

// Only sets the flag, so the export or join sees the request at its next progress report.
extern "C" void OnInterrupt(int) {
    gInterrupted = true;
}

// Ctrl+C asks the export to stop instead of ending the process, for as long as it runs.
class InterruptGuard {
public:
    // Clearing the flag keeps an interrupt from an earlier run from cancelling this one. SIGTERM
    // is handled like Ctrl+C. The saved dispositions are restored by the destructor, which is why
    // the guard cannot be copied.
    InterruptGuard() {
        gInterrupted = false;
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInt_);
        sigaction(SIGTERM, &action, &previousTerm_);
    }
    ~InterruptGuard() {
        sigaction(SIGINT, &previousInt_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct sigaction previousInt_ = {};
    struct sigaction previousTerm_ = {};
};

// One line on the terminal, redrawn when the percentage changes.
class ProgressBar {
public:
    // Off when standard error is not a terminal, so redirected output gets no carriage returns.
    explicit ProgressBar(bool shown) : shown_(shown) {}
    void Show(int percent) {
        // last_ starts at -1, so the first report draws even at 0, while a repeated percentage
        // draws nothing.
        if (!shown_ || percent == last_) {
            return;
        }
        last_ = percent;
        constexpr int kWidth = 40;
        // At 40 columns, 50 percent gives 20 '#' and 20 spaces. resize also cuts a longer bar to
        // 40, and "\r" redraws over the previous bar.
        std::string bar(static_cast<std::size_t>(percent * kWidth / 100), '#');
        bar.resize(kWidth, ' ');
        std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), percent);
        std::fflush(stderr);
    }
    void End() {
        // Ends the bar's line only if a bar was drawn.
        if (shown_ && last_ >= 0) {
            std::fputs("\n", stderr);
        }
    }

private:
    bool shown_;
    int last_ = -1;
};

// Drops carriage returns and turns each newline into ": ", so "a\r\nb" reads "a: b". After an
// erase, i-- re-examines the character that moved into place; at 0 it wraps, and ++i brings it
// back to 0.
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

// Help footer: one line per encoder, its name padded to 14 columns with the indent, then title,
// quality range and default if any, then containers.
std::string EncoderList() {
    std::string text = "Encoders (quality range, default):\n";
    for (const ExportEncoder& e : AvailableEncoders()) {
        std::string line = "  " + e.Name;
        line.resize(14, ' ');
        line += e.Title;
        if (e.Quality) {
            line += " - " + e.Quality->Label + " " + std::to_string(e.Quality->Min) + "-" +
                    std::to_string(e.Quality->Max) + ", " + std::to_string(e.Quality->Default) +
                    (e.Quality->BestAtMin ? " (lower is better)" : "");
        }
        std::string containers;
        for (Container c : e.Containers) {
            containers +=
                std::string(containers.empty() ? "" : ", ") + (c == Container::Avi   ? ".avi"
                                                               : c == Container::Mkv ? ".mkv"
                                                                                     : ".mp4");
        }
        text += line + " [" + containers + "]\n";
    }
    return text;
}

// A whole number of frames, nothing else around it.
int FrameNumber(const std::string& text, const std::string& whole) {
    // Nine digits at most keeps the value below 1,000,000,000, within int, so stoi cannot
    // overflow. Signs, spaces and empty text fail, and the message quotes the whole argument.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        throw std::invalid_argument("--frames is FIRST-LAST, counted from 0 (FIRST- and -LAST "
                                    "run to the end or from the start), not '" +
                                    whole + "'");
    }
    return std::stoi(text);
}

} // namespace

void ParseFrameRange(const std::string& text, std::optional<int>& first, std::optional<int>& last) {
    const std::size_t dash = text.find('-');
    // No dash, or a lone "-", is rejected by passing empty text, which always throws. Only the
    // first dash splits, so "1-2-3" fails on "2-3".
    if (dash == std::string::npos || text == "-") {
        FrameNumber("", text);
    }
    const std::string a = text.substr(0, dash);
    const std::string b = text.substr(dash + 1);
    // An empty side leaves that end open: "100-" sets only first, "-99" only last. "5-5" is a
    // single frame.
    first = a.empty() ? std::nullopt : std::optional<int>(FrameNumber(a, text));
    last = b.empty() ? std::nullopt : std::optional<int>(FrameNumber(b, text));
    if (first && last && *first > *last) {
        throw std::invalid_argument("--frames " + text + " ends before it begins");
    }
}

// Options may come in any order after "export". Range and encoder are checked before a frame
// server is made. The status is 0 when written, 1 for usage, 130 when cancelled and 2 for bad
// input; a fault goes to InternalFailure.
int RunExport(const CliOptions& globals, const std::vector<std::string>& args) {
    CLI::App app{"Writes the script's video into TARGET (.avi, .mkv or .mp4) with an FFmpeg "
                 "encoder.",
                 "tovalis-cli export"};
    app.footer(EncoderList());
    std::string script;
    std::string target;
    std::string codec;
    int qualityValue = 0;
    // A copy, so --backend and --dir given here override the global options for this command only.
    CliOptions options = globals;
    app.add_option("SCRIPT", script, "the script to export")->required();
    app.add_option("-o,--output", target, "the file to write")->required();
    app.add_option("--codec", codec, "the encoder, as FFmpeg names it")->required();
    CLI::Option* qualityOption =
        app.add_option("--quality", qualityValue, "the encoder's quality setting");
    std::string frames;
    app.add_option("--frames", frames,
                   "only frames A to B (from 0, both included; A- to the end, -B from the "
                   "start), a segment for join");
    app.add_option("--backend", options.Backend, "auto, avisynth or builtin")
        ->check(CLI::IsMember({"auto", "avisynth", "builtin"}));
    app.add_option("--dir", options.Dir, "the program folder");
    // CLI11's vector overload of parse takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "tovalis-cli: export: %s\n", OneLine(e.what()).c_str());
        return 1;
    }
    std::optional<int> quality;
    // The count tells an explicit "--quality 0" from no option, which leaves quality unset.
    if (qualityOption->count() > 0) {
        quality = qualityValue;
    }
    ExportRequest request(target, codec, quality);
    if (!frames.empty()) {
        try {
            ParseFrameRange(frames, request.FirstFrame, request.LastFrame);
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "tovalis-cli: export: %s\n", e.what());
            return 1;
        }
    }
    // Status 1 with the names this FFmpeg offers, before any file is opened.
    if (FindEncoder(codec) == nullptr) {
        std::fprintf(stderr, "tovalis-cli: export: no encoder '%s'; this FFmpeg offers %s\n",
                     codec.c_str(), EncoderNames().c_str());
        return 1;
    }

    FrameServerOptions fso;
    fso.Choice = ParseBackend(options.Backend);
    FrameServer server(fso);
    ProgressBar bar(::isatty(STDERR_FILENO) != 0);
    ExportResult result;
    {
        // Scoped to the export, so afterwards Ctrl+C ends the process again. Returning false from
        // the callback asks ExportScript to stop.
        InterruptGuard guard;
        result = ExportScript(server, script, request, [&](int percent) {
            bar.Show(percent);
            return !gInterrupted;
        });
    }
    bar.End();
    switch (result.Outcome) {
    case ExportOutcome::Written:
        return 0;
    case ExportOutcome::Cancelled:
        std::fputs("tovalis-cli: export: cancelled, nothing written\n", stderr);
        // 128 + 2, the status a shell reports for a process ended by SIGINT.
        return 130;
    case ExportOutcome::Failed:
        break;
    }
    // Internal faults take InternalFailure's path; only bad input is reported as status 2 with the
    // file named.
    if (result.Internal) {
        return InternalFailure(result.Reason);
    }
    std::fprintf(stderr, "tovalis-cli: export: '%s': %s\n", result.FailedFile.c_str(),
                 OneLine(result.Reason).c_str());
    return 2;
}

// Same parsing, progress and cancellation as export; segments are joined in the order given.
int RunJoin(const std::vector<std::string>& args) {
    CLI::App app{"Joins segments exported with the same encoder and settings (export --frames) "
                 "into OUT (.avi, .mkv or .mp4), in the order given, copying their packets "
                 "without re-encoding.",
                 "tovalis-cli join"};
    std::string target;
    std::vector<std::string> segments;
    app.add_option("OUT", target, "the file to write")->required();
    app.add_option("SEGMENT", segments, "the segments, first frames first")->required();
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "tovalis-cli: join: %s\n", OneLine(e.what()).c_str());
        return 1;
    }
    ProgressBar bar(::isatty(STDERR_FILENO) != 0);
    JoinResult result;
    {
        InterruptGuard guard;
        result = JoinVideos(target, segments, [&](int percent) {
            bar.Show(percent);
            return !gInterrupted;
        });
    }
    bar.End();
    switch (result.Outcome) {
    case ExportOutcome::Written:
        // Printed on standard output, e.g. "300 frames from 3 segments".
        std::printf("%d frames from %zu segments\n", result.FramesWritten, segments.size());
        return 0;
    case ExportOutcome::Cancelled:
        std::fputs("tovalis-cli: join: cancelled, nothing written\n", stderr);
        return 130;
    case ExportOutcome::Failed:
        break;
    }
    std::fprintf(stderr, "tovalis-cli: join: '%s': %s\n", result.FailedFile.c_str(),
                 OneLine(result.Reason).c_str());
    return 2;
}

} // namespace tov::cli
