/*
 * Reads memory figures by scanning /proc/self/status, and resets the peak through clear_refs.
 */
#include "rss.h"

#include <fstream>
#include <string>

namespace bench {

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in MB.
double statusMb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    double kb = 0;
    while (status >> key) {
        if (key == name + ":" && status >> kb) return kb / 1024.0;
        // Drops the rest of an unwanted line, so the next read starts at a key.
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

}  // namespace

double residentMb() {
    return statusMb("VmRSS");
}

double peakResidentMb() {
    return statusMb("VmHWM");
}

bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5\n";
    // Forces the write now, so a refusal shows in the stream state.
    clear.flush();
    return static_cast<bool>(clear);
}

}  // namespace bench
