// A progress bar on standard error for long work, shown only on a terminal.
#ifndef ARTMAP_CLI_PROGRESS_H
#define ARTMAP_CLI_PROGRESS_H

#include <model/progress.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

#include "layers.h"

namespace cli {

class Progress : public artmap_model::ProgressSink {
public:
    // Work that amounts to fewer rows than this finishes too soon for a bar.
    static constexpr std::size_t kShowFrom = 5000;

    // A bar for total rows of work labelled what; drawn only when standard error is a
    // terminal, quiet is off and total reaches kShowFrom.
    Progress(std::string what, std::size_t total, bool quiet);
    ~Progress() override;  // erases the bar
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Rows of work done and nodes committed since the last report, from any thread. Draws a
    // few times a second; a thread that finds another drawing goes on without waiting.
    void advance(std::size_t rows, long nodes) override;

private:
    bool due();  // true, and the time noted, when the last drawing is old enough
    void draw(std::size_t done, long nodes);

    using Clock = std::chrono::steady_clock;
    std::string what_;
    std::size_t total_;
    bool shown_;
    std::atomic<std::size_t> done_{0};
    std::atomic<long> nodes_{0};
    std::mutex drawing_;  // held while the bar is drawn; guards drawn_
    Clock::time_point start_;
    Clock::time_point drawn_;
};

}  // namespace cli

#endif
