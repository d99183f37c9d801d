// Resident memory of this process, from /proc/self (Linux).
#ifndef ARTMAP_BENCH_RSS_H
#define ARTMAP_BENCH_RSS_H

namespace bench {

// Current resident set size in MB; -1 when /proc/self/status cannot be read.
double residentMb();
// Peak resident set size in MB since the start or the last resetPeakResident; -1 when unknown.
double peakResidentMb();
// Sets the peak to the current resident size; false when the system refuses.
bool resetPeakResident();

}  // namespace bench

#endif  // ARTMAP_BENCH_RSS_H
