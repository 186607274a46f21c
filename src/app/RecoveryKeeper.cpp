/*
 * Keeps the workplace in a recovery file and places it again on a later start. Changed asks the
 * event loop, through schedule_, to run WriteDue no sooner than a second after the last write.
 * WriteDue puts the graph into text there and leaves it in next_, from which WriterLoop, on its
 * own thread, writes the file. dirty_, scheduled_, ended_ and lastWrite_ are used without the
 * mutex. next_, busy_, stop_, lastError_ and writes_ are read and changed only under mutex_.
 */
#include "app/RecoveryKeeper.h"

#include "base/Errors.h"
#include "base/FileIo.h"
#include "base/Text.h"
#include "catalogue/UserObjectFiles.h"
#include "catalogue/clsManDefs.h"
#include "graph/clsWorkplace.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

namespace tov {

namespace {

constexpr auto kLeastBetweenWrites = std::chrono::seconds(1);

// pugixml writes into any stream; a string is all the writer thread needs.
class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

} // namespace

RecoveryKeeper::RecoveryKeeper(clsWorkplace& workplace, std::string programFolder,
                               Schedule schedule, std::function<Clock::time_point()> now)
    : wp_(workplace), programFolder_(std::move(programFolder)), path_(PathIn(programFolder_)),
      schedule_(std::move(schedule)), now_(now ? std::move(now) : [] { return Clock::now(); }),
      writer_([this] { WriterLoop(); }) {}

// The writer ends at its next wake even if a text still waits in next_; join blocks until a write
// in progress is done.
RecoveryKeeper::~RecoveryKeeper() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

std::string RecoveryKeeper::PathIn(const std::string& programFolder) {
    return JoinPath(programFolder, RecoveryFileName);
}

void RecoveryKeeper::Changed() {
    dirty_ = true;
    // Only the first change after a write schedules anything; later ones just set dirty_, and the
    // single WriteDue takes the graph as it then stands.
    if (scheduled_ || ended_) {
        return;
    }
    scheduled_ = true;
    auto wait = std::chrono::milliseconds(0);
    if (lastWrite_) {
        const auto since = now_() - *lastWrite_;
        // For example, a change 400 ms after the last write waits ceil(1000 - 400) = 600 ms; after
        // a second or more it is scheduled at once.
        if (since < kLeastBetweenWrites) {
            wait = std::chrono::ceil<std::chrono::milliseconds>(kLeastBetweenWrites - since);
        }
    }
    schedule_(static_cast<int>(wait.count()), [this] { WriteDue(); });
}

void RecoveryKeeper::WriteDue() {
    scheduled_ = false;
    if (!dirty_ || ended_) {
        return;
    }
    dirty_ = false;
    lastWrite_ = now_();
    std::string text;
    try {
        pugi::xml_document doc;
        wp_.WriteWorkplaceGraph(doc, "Recovery");
        StringWriter out;
        doc.save(out, "", pugi::format_raw);
        text = std::move(out.text);
    } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        lastError_ = e.what();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        next_ = std::move(text); // an older text not yet written is no longer wanted
    }
    wake_.notify_all();
}

void RecoveryKeeper::WriterLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || next_.has_value(); });
        if (stop_) {
            return;
        }
        std::string text = std::move(*next_);
        next_.reset();
        busy_ = true;
        // The lock is dropped for the disk write, so WriteDue can hand over a newer text
        // meanwhile; the loop takes it on the next round.
        lock.unlock();
        std::string error;
        try {
            WriteFileAtomic(path_, text);
        } catch (const std::exception& e) {
            error = e.what();
        }
        lock.lock();
        busy_ = false;
        // Each attempt replaces lastError_, so a good write clears an earlier failure; writes_
        // also counts failed attempts.
        lastError_ = error;
        ++writes_;
        done_.notify_all();
    }
}

void RecoveryKeeper::Flush() {
    // A write still waiting for its scheduled time is done now; the scheduled call later finds
    // dirty_ cleared and returns.
    if (scheduled_ && dirty_) {
        WriteDue();
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return stop_ || (!busy_ && !next_.has_value()); });
}

void RecoveryKeeper::CleanEnd() {
    // Set first, so neither Changed nor a scheduled WriteDue hands over another text; the wait
    // lets a running write finish before the file is removed, and a failed removal is ignored.
    ended_ = true;
    {
        std::unique_lock lock(mutex_);
        next_.reset();
        done_.wait(lock, [this] { return !busy_; });
    }
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

std::string RecoveryKeeper::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

int RecoveryKeeper::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

bool RecoveryKeeper::Found() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(path_, ec);
}

int RecoveryKeeper::Restore(int x, int y) {
    try {
        // Read as the catalogue reads a saved graph, but kept out of the catalogue.
        clsManDefs scratch;
        const std::string name = scratch.LoadUserGraph(path_);
        // A result of "0" or empty is taken as a failed load, and the parse error goes out as
        // FormatError.
        if (name == "0" || name.empty()) {
            throw FormatError(scratch.LastParseError());
        }
        const clsObject& entry = *scratch.Objects().Item(name);
        std::vector<pugi::xml_node> elements;
        std::set<int> numbers;
        for (pugi::xml_node e : entry.xmlNode.children()) {
            if (e.type() != pugi::node_element) {
                continue;
            }
            elements.push_back(e);
            const std::string variable = e.attribute("variable").value();
            if (variable.size() > 1 && (variable[0] == 'v' || variable[0] == 'V')) {
                numbers.insert(std::atoi(variable.c_str() + 1));
            }
        }
        // Each filter takes its old number again: every number up to the highest is held
        // first, those of the kept filters are let go, and placing fills them in order.
        std::vector<clsFilter*> holders;
        if (!elements.empty() && !numbers.empty() && *numbers.rbegin() <= 32767) {
            clsObject holder;
            holder.ObjectName = elements.front().attribute("objectname").value();
            holder.ObjectType = elements.front().name();
            holder.xmlNode = elements.front();
            holder.TakeChildrenOf(elements.front());
            for (int n = 0; n < *numbers.rbegin(); ++n) {
                clsFilter* h = wp_.NewObject(holder, 0, 0);
                if (numbers.count(h->Index()) != 0) {
                    wp_.DeleteFilter(*h);
                } else {
                    holders.push_back(h);
                }
            }
        }
        const std::size_t before = wp_.Filters().Count();
        try {
            // If placing fails, the placeholders are removed before the error goes on, so none
            // stays in the workplace.
            wp_.NewObject(entry, x, y);
        } catch (...) {
            for (clsFilter* h : holders) {
                wp_.DeleteFilter(*h);
            }
            throw;
        }
        std::vector<clsFilter*> made;
        std::size_t k = 0;
        // The filters past the earlier count are the ones just placed; they are paired with the
        // file's elements by position, in the order Filters lists them.
        for (auto& f : wp_.Filters()) {
            if (k++ >= before) {
                made.push_back(f.get());
            }
        }
        for (clsFilter* h : holders) {
            wp_.DeleteFilter(*h);
        }
        const std::string root = entry.xmlNode.attribute("root").value();
        for (std::size_t i = 0; i < made.size() && i < elements.size(); ++i) {
            if (elements[i].attribute("left") && elements[i].attribute("top")) {
                made[i]->Move(elements[i].attribute("left").as_int(),
                              elements[i].attribute("top").as_int());
            }
            // The element whose variable equals the graph's root attribute, ignoring case, is
            // wired to the output filter's first input.
            if (!root.empty() && EqualsNoCase(root, elements[i].attribute("variable").value())) {
                wp_.NewConnection(*made[i]->ParentConnector(),
                                  *wp_.OutputFilter().InputList().front());
            }
        }
        return static_cast<int>(made.size());
    } catch (const Error&) {
        try {
            KeepAside();
        } catch (const Error&) {
            // The file stays where it is; the next start asks again.
        }
        throw;
    }
}

std::string RecoveryKeeper::KeepAside() {
    // The date in the name as files sort and file systems allow it: no colons.
    std::string date = LocalDateTimeText();
    std::replace(date.begin(), date.end(), ':', '-');
    std::string aside = JoinPath(programFolder_, "tov - Recovery (" + date + ").xml");
    // A taken name gets a counter: the next try is "tov - Recovery (date 2).xml", then 3, and so
    // on.
    for (int n = 2; std::filesystem::exists(aside); ++n) {
        aside =
            JoinPath(programFolder_, "tov - Recovery (" + date + " " + std::to_string(n) + ").xml");
    }
    std::error_code ec;
    std::filesystem::rename(path_, aside, ec);
    if (ec) {
        throw FileError("cannot keep '" + path_ + "' aside as '" + aside + "': " + ec.message());
    }
    return aside;
}

} // namespace tov
