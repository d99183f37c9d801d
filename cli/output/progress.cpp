/*
 * Counts finished rows and nodes from several threads and redraws one status line on standard
 * error. advance adds to atomic counters; then one thread at a time, holding drawing_, asks due()
 * whether enough time has passed and calls draw(), which measures speed up to the time due() has
 * just stored.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace cli {

// start_ is declared before drawn_ in the class, so it is already set when drawn_ is derived from
// it.
Progress::Progress(std::string what, std::size_t total, bool quiet)
    : what_(std::move(what)),
      total_(total),
      shown_(!quiet && total >= kShowFrom && isatty(STDERR_FILENO)),
      start_(Clock::now()),
      drawn_(start_ - std::chrono::seconds(1)) {}  // the first check draws at once

Progress::~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
}

void Progress::advance(std::size_t rows, long nodes) {
    done_ += rows;
    nodes_ += nodes;
    if (!shown_ || rows == 0) return;
    // The counts are read under the lock, so successive drawings never go back.
    std::unique_lock<std::mutex> hold(drawing_, std::try_to_lock);
    if (hold.owns_lock() && due()) draw(done_, nodes_);
}

bool Progress::due() {
    const auto now = Clock::now();
    if (now - drawn_ < std::chrono::milliseconds(100)) return false;
    drawn_ = now;
    return true;
}

void Progress::draw(std::size_t done, long nodes) {
    constexpr int kWidth = 24;
    const double seconds = std::chrono::duration<double>(drawn_ - start_).count();
    const double share = total_ > 0 ? double(done) / double(total_) : 1.0;
    // A quarter of the work fills 6 of the 24 cells.
    const int filled = static_cast<int>(share * kWidth);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
    bar[kWidth] = '\0';
    const long elapsed = static_cast<long>(seconds);
    // The leading codes return to the start of the line and clear it, so a shorter line leaves no
    // remains of a longer one. An elapsed time of 125 seconds reads 2:05.
    std::fprintf(stderr, "\r\033[K%s [%s] %zu/%zu rows  %.0f rows/s  %ld nodes  %ld:%02ld", what_.c_str(), bar, done,
                 total_, seconds > 0 ? double(done) / seconds : 0.0, nodes, elapsed / 60, elapsed % 60);
    std::fflush(stderr);
}

}  // namespace cli
