#include "runner.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace deopt::tool {

namespace {

constexpr long long kSeedsAheadPerJob = 2;  // how far workers may run ahead of the next record due

// The queue of seeds and the records finished out of order.
class SeedQueue {
public:
    SeedQueue(const ExperimentSettings& s, int threads, const std::function<void(RunRecord&)>& e,
              const StopToken& t)
        : settings(s), emit(e), stop(t), window(kSeedsAheadPerJob * threads)
    {
    }

    // A worker's life: take a seed, run it, hand the record over; until no seed is left.
    void work()
    {
        const bool abandoning = stop.inFlight() == StopToken::InFlight::abandon;
        const std::function<bool()> abandon = [this] { return stop.requested(); };
        for (int index; takeNext(index);) {
            try {
                RunRecord record = runOnce(settings, settings.firstSeed + index, abandoning ? abandon : nullptr);
                finish(index, std::move(record));
            } catch (const RunAbandoned&) {
                abandoned();
            } catch (...) {
                fail(std::current_exception());
            }
        }
    }

    void rethrowFailure() const
    {
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    bool takeNext(int& index)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A run in flight emits its record (or is abandoned) and wakes the waiters, even after a stop.
        const auto done = [&] { return failure || stop.requested() || nextToTake >= settings.runs; };
        ready.wait(lock, [&] { return done() || nextToTake < nextToEmit + window; });
        if (done())
            return false;
        index = nextToTake++;
        return true;
    }

    // Emits, in order, every record that no earlier run is still holding up.
    // A record leaves the queue before it is emitted, and a failed emission is
    // recorded before the lock is let go, so no record is emitted twice or
    // after a failure.
    void finish(int index, RunRecord record)
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished.emplace(index, std::move(record));
        try {
            while (!failure && !finished.empty() && finished.begin()->first == nextToEmit) {
                auto next = finished.extract(finished.begin());
                ++nextToEmit;
                emit(next.mapped());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        ready.notify_all();
    }

    // A run abandoned after a stop: its record and every later one are never
    // due, so the workers waiting for it are woken to end.
    void abandoned()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ready.notify_all();
    }

    void fail(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure)
            failure = error;
        ready.notify_all();
    }

    const ExperimentSettings& settings;
    const std::function<void(RunRecord&)>& emit;
    const StopToken& stop;
    const long long window;               // seeds a worker may start beyond the next record due
    std::mutex mutex;                     // guards everything below
    std::condition_variable ready;        // a record was emitted, or a run failed or was abandoned
    int nextToTake = 0;                   // index of the next seed to run
    int nextToEmit = 0;                   // index of the next record due
    std::map<int, RunRecord> finished;    // records waiting for an earlier run
    std::exception_ptr failure;           // the first error of any worker
};

}  // namespace

std::thread startThread(std::function<void()> work)
{
    return std::thread(std::move(work));
}

void runInSeedOrder(const ExperimentSettings& settings, int jobs, const std::function<void(RunRecord&)>& emit,
                    const StopToken& stop, const ThreadStart& start)
{
    settings.validate();
    if (jobs < 1)
        throw std::invalid_argument("jobs: " + std::to_string(jobs) + " is refused; accepted: an integer >= 1");
    const int threads = std::min(jobs, settings.runs);
    SeedQueue queue(settings, threads, emit, stop);
    std::vector<std::thread> workers;
    try {
        for (int t = 0; t < threads; ++t)
            workers.push_back(start([&queue] { queue.work(); }));
    } catch (const std::system_error&) {
        // No thread left: those that started share the runs.
    }
    if (workers.empty())
        queue.work();
    for (std::thread& worker : workers)
        worker.join();
    queue.rethrowFailure();
}

void checkMemory(const ExperimentSettings& settings, int jobs)
{
    // In doubles throughout: NP x n overflows any integer for the largest of each.
    const double pages = static_cast<double>(sysconf(_SC_PHYS_PAGES));
    const double pageSize = static_cast<double>(sysconf(_SC_PAGESIZE));
    const double populations = std::min(jobs, settings.runs);
    const double points = populations * settings.np * static_cast<double>(settings.dimension) * sizeof(double);
    if (pages > 0 && pageSize > 0 && points > pages * pageSize)
        throw std::bad_alloc();
}

int availableCores()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace deopt::tool
