// Independent tasks spread over worker threads, and work run on a thread of its own.
#ifndef ARTMAP_CLI_TASK_POOL_H
#define ARTMAP_CLI_TASK_POOL_H

#include <cstddef>
#include <functional>

namespace cli {

// The thread count that --threads asks for: requested itself, or every hardware thread
// when requested is 0.
int threadCount(int requested);

// Runs task(0) to task(count - 1) on up to threads worker threads (0: every hardware thread),
// created for this call; tasks start in index order. When tasks throw, the tasks not yet
// started are skipped and the exception of the lowest-numbered failing task is rethrown,
// the same one for every thread count.
void runTasks(std::size_t count, int threads, const std::function<void(std::size_t)>& task);

// Runs work on a new thread and waits for it, rethrowing what it throws. The library's
// tie-breaking generator keeps one state per thread, so the network calls of work draw
// their ties from a generator that starts afresh, whatever the calling thread drew before.
void onFreshThread(const std::function<void()>& work);

}  // namespace cli

#endif
