#include "workers.h"

namespace deopt::detail {

Workers::Workers(int count)
{
    for (int t = 1; t < count; ++t)
        threads.emplace_back([this] { serve(); });
}

Workers::~Workers()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        ending = true;
    }
    started.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

void Workers::run(size_t count, const std::function<void(size_t)>& work)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        task = &work;
        items = count;
        next = 0;
        done = 0;
        failure = nullptr;
        ++batchNumber;
    }
    started.notify_all();
    share();
    std::unique_lock<std::mutex> guard(lock);
    finished.wait(guard, [this] { return done == items; });
    task = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

void Workers::serve()
{
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock);
            started.wait(guard, [&] { return ending || batchNumber != seen; });
            if (ending)
                return;
            seen = batchNumber;
        }
        share();
    }
}

void Workers::share()
{
    std::unique_lock<std::mutex> guard(lock);
    while (task != nullptr && next < items) {
        const size_t item = next++;
        const std::function<void(size_t)>& work = *task;
        guard.unlock();
        std::exception_ptr thrown;
        try {
            work(item);
        } catch (...) {
            thrown = std::current_exception();
        }
        guard.lock();
        if (thrown && (!failure || item < failedItem)) {
            failure = thrown;
            failedItem = item;
        }
        if (++done == items)
            finished.notify_all();
    }
}

}  // namespace deopt::detail
