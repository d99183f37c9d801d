#include "task_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace artmap_model {

int threadCount(int requested) {
    if (requested > 0) return requested;
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void runTasks(std::size_t count, int threads, const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> lowestFailed{count};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto work = [&] {
        // A task runs unless a lower-numbered one has failed already; so every task below the
        // lowest failing one runs, and which exception comes back never depends on timing.
        for (std::size_t n = next++; n < count && n < lowestFailed; n = next++) {
            try {
                task(n);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failureLock);
                if (n < lowestFailed) {
                    lowestFailed = n;
                    failure = std::current_exception();
                }
            }
        }
    };
    const auto workers = std::min(count, static_cast<std::size_t>(threadCount(threads)));
    if (workers <= 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w) pool.emplace_back(work);
        for (std::thread& worker : pool) worker.join();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace artmap_model
