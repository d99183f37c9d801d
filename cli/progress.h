// A progress bar on standard error for long work, shown only on a terminal.
#ifndef ARTMAP_CLI_PROGRESS_H
#define ARTMAP_CLI_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <string>

namespace cli {

class Progress {
public:
    // Work that amounts to fewer rows than this finishes too soon for a bar.
    static constexpr std::size_t kShowFrom = 5000;

    // A bar for total rows of work labelled what; drawn only when standard error is a
    // terminal, quiet is off and total reaches kShowFrom.
    Progress(std::string what, std::size_t total, bool quiet);
    ~Progress();  // erases the bar
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // One more row done. Draws after the first 256 rows, then a few times a second, with the
    // committed nodes that countNodes() gives, asked only then.
    template <typename CountNodes>
    void advance(const CountNodes& countNodes) {
        ++done_;
        if (shown_ && (done_ & 255) == 0 && due()) draw(countNodes());
    }

private:
    bool due();  // true, and the time noted, when the last drawing is old enough
    void draw(int nodes);

    using Clock = std::chrono::steady_clock;
    std::string what_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool shown_;
    Clock::time_point start_;
    Clock::time_point drawn_;
};

}  // namespace cli

#endif
