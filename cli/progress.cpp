/*
 * Draws a one-line progress bar on standard error. advance() counts rows, asks due() whether
 * enough time has passed and then calls draw(), which overwrites the line in place.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace cli {

Progress::Progress(std::string what, std::size_t total, bool quiet)
    : what_(std::move(what)),
      total_(total),
      shown_(!quiet && total >= kShowFrom && isatty(STDERR_FILENO)),
      start_(Clock::now()),
      drawn_(start_ - std::chrono::seconds(1)) {}  // the first check draws at once

Progress::~Progress() {
    // Returns to the start of the line and clears it, so later output starts on an empty line.
    if (shown_) std::fputs("\r\033[K", stderr);
}

bool Progress::due() {
    const auto now = Clock::now();
    if (now - drawn_ < std::chrono::milliseconds(100)) return false;
    drawn_ = now;
    return true;
}

void Progress::draw(int nodes) {
    constexpr int kWidth = 24;
    // due() has just set drawn_ to the current time, so it serves as now.
    const double seconds = std::chrono::duration<double>(drawn_ - start_).count();
    const double share = total_ > 0 ? double(done_) / double(total_) : 1.0;
    // Rounds down: 6000 of 10000 rows fill 14 of 24 cells.
    const int filled = static_cast<int>(share * kWidth);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
    bar[kWidth] = '\0';
    const long elapsed = static_cast<long>(seconds);
    std::fprintf(stderr, "\r\033[K%s [%s] %zu/%zu rows  %.0f rows/s  %d nodes  %ld:%02ld", what_.c_str(), bar, done_,
                 total_, seconds > 0 ? double(done_) / seconds : 0.0, nodes, elapsed / 60, elapsed % 60);
    std::fflush(stderr);
}

}  // namespace cli
