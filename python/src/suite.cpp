#include "suite.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "arrays.h"
#include "deopt/problemtable.h"
#include "deopt/statistics.h"
#include "minimize.h"
#include "names.h"

namespace py = pybind11;

namespace deopt::python {

namespace {

// How often the waiting thread looks for Ctrl-C while the workers run.
constexpr auto kSignalPoll = std::chrono::milliseconds(50);

// Thrown by a run's observer once the runs are cancelled: the run is
// abandoned, since stopping its evolution would give another result.
struct RunCancelled {};

// The seeds of an experiment, shared by the workers: each takes the next
// seed and leaves its run's result in the seed's place. Nothing else is
// shared, and nothing of Python is touched.
class SeedRuns {
public:
    SeedRuns(const ProblemEntry& e, const Experiment& x, int n)
        : entry(e), experiment(x), dimension(n), minimum(e.minimum(n)), results(x.runs), successes(x.runs)
    {
    }

    // A worker's life: take a seed, run it; until none is left or the runs are cancelled.
    void work()
    {
        try {
            for (int index; !cancelled.load() && (index = next++) < experiment.runs;)
                runAt(index);
        } catch (const RunCancelled&) {
        } catch (...) {
            fail(std::current_exception());
        }
        std::lock_guard<std::mutex> lock(mutex);
        --working;
        finished.notify_all();
    }

    // Counts a worker about to start, so that waitForWorkers waits for it too.
    void started()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++working;
    }
    // True once every started worker has ended; waits at most `period` for it.
    bool waitForWorkers(std::chrono::milliseconds period)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return finished.wait_for(lock, period, [this] { return working == 0; });
    }
    void cancel() { cancelled.store(true); }
    void rethrowFailure() const
    {
        if (failure)
            std::rethrow_exception(failure);
    }

    const Result& resultAt(int index) const { return results[index]; }
    bool succeededAt(int index) const { return successes[index]; }

private:
    void runAt(int index)
    {
        FunctionProblem problem = makeProblem(entry, dimension);
        Options options = experiment.options;
        options.seed = experiment.firstSeed + static_cast<unsigned>(index);
        options.observer = [this](const GenerationReport&) {
            if (cancelled.load(std::memory_order_relaxed))
                throw RunCancelled();
            return false;
        };
        results[index] = minimise(problem, options);
        successes[index] = reachesMinimum(results[index].fun, minimum, experiment.tolerance);
    }

    void fail(std::exception_ptr error)
    {
        cancel();
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure)
            failure = error;
    }

    const ProblemEntry& entry;
    const Experiment& experiment;
    const int dimension;
    const double minimum;              // the known minimum at that dimension
    std::vector<Result> results;       // by seed index; each written by one worker
    std::vector<char> successes;       // likewise: whether the run reached the minimum
    std::atomic<int> next{0};          // index of the next seed to run
    std::atomic<bool> cancelled{false};
    std::mutex mutex;                  // guards what follows
    std::condition_variable finished;  // a worker ended
    int working = 0;                   // workers started and not yet ended
    std::exception_ptr failure;        // the first error of any worker
};

// The worker threads of one experiment; whatever happens, even a thread that
// cannot be started, they are told to stop and joined before the runs go out
// of scope.
class Workers {
public:
    Workers(SeedRuns& r, int count) : runs(r)
    {
        try {
            for (int t = 0; t < count; ++t) {
                runs.started();
                threads.emplace_back([this] { runs.work(); });
            }
        } catch (...) {
            stop();
            throw;
        }
    }
    ~Workers() { stop(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

private:
    void stop()
    {
        runs.cancel();
        for (std::thread& thread : threads)
            thread.join();
    }

    SeedRuns& runs;
    std::vector<std::thread> threads;
};

const ProblemEntry& entryNamed(const std::string& name)
{
    if (const ProblemEntry* entry = findProblem(name))
        return *entry;
    std::string names;
    for (const ProblemEntry& entry : problemTable())
        names += (names.empty() ? "" : ", ") + entry.name;
    throw py::value_error("problem = '" + name + "': accepted: " + names);
}

int dimensionOf(const ProblemEntry& entry, int dimension)
{
    if (dimension == 0)
        return entry.defaultDimension;
    if (!entry.acceptsDimension(dimension))
        throw py::value_error("dim = " + std::to_string(dimension) + ": accepted for " + entry.name + ": " +
                              entry.dimensionRule());
    return dimension;
}

// Waits for the workers with the GIL released, looking for Ctrl-C now and
// then; true when it came, with KeyboardInterrupt set and the runs cancelled.
bool interruptedWhileWaiting(SeedRuns& runs)
{
    const py::gil_scoped_release released;
    while (!runs.waitForWorkers(kSignalPoll)) {
        const py::gil_scoped_acquire held;
        if (PyErr_CheckSignals() != 0) {
            runs.cancel();
            return true;
        }
    }
    return false;
}

}  // namespace

pybind11::list problems()
{
    py::list list;
    for (const ProblemEntry& entry : problemTable()) {
        const int n = entry.defaultDimension;
        py::dict problem;
        problem["name"] = entry.name;
        problem["title"] = entry.title;
        problem["dimension"] = entry.dimensionRule();
        problem["default_dimension"] = n;
        problem["lower"] = toArray(entry.lower(n));
        problem["upper"] = toArray(entry.upper(n));
        problem["minimum"] = entry.minimum(n);
        problem["minimiser"] = toArray(entry.minimiser(n));
        list.append(problem);
    }
    return list;
}

pybind11::list run(const Experiment& experiment)
{
    validate(experiment.options);
    const ProblemEntry& entry = entryNamed(experiment.problem);
    const int dimension = dimensionOf(entry, experiment.dimension);

    SeedRuns runs(entry, experiment, dimension);
    {
        const Workers workers(runs, std::min(experiment.jobs, experiment.runs));
        if (interruptedWhileWaiting(runs))
            throw py::error_already_set();
    }
    runs.rethrowFailure();

    py::list list;
    for (int index = 0; index < experiment.runs; ++index) {
        const Result& result = runs.resultAt(index);
        py::dict fields;
        fields["seed"] = experiment.firstSeed + static_cast<unsigned>(index);
        fields["x"] = toArray(result.x);
        fields["fun"] = result.fun;
        fields["nfev"] = result.evaluations;
        fields["njev"] = result.gradientEvaluations;
        fields["nit"] = result.generations;
        fields["status"] = static_cast<int>(result.stop);
        fields["message"] = result.message;
        fields["success"] = runs.succeededAt(index);
        list.append(fields);
    }
    return list;
}

}  // namespace deopt::python
