// Independent tasks spread over worker threads.
#ifndef ARTMAP_MODEL_TASK_POOL_H
#define ARTMAP_MODEL_TASK_POOL_H

#include <cstddef>
#include <functional>

namespace artmap_model {

// The thread count that --threads asks for: requested itself, or every hardware thread
// when requested is 0.
int threadCount(int requested);

// Runs task(0) to task(count - 1) on up to threads worker threads (0: every hardware thread),
// created for this call; tasks start in index order. When tasks throw, the tasks not yet
// started are skipped and the exception of the lowest-numbered failing task is rethrown,
// the same one for every thread count.
void runTasks(std::size_t count, int threads, const std::function<void(std::size_t)>& task);

}  // namespace artmap_model

#endif
