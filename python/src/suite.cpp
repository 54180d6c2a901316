#include "suite.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>

#include "arrays.h"
#include "deopt/problemtable.h"
#include "minimize.h"
#include "names.h"
#include "runner.h"

namespace py = pybind11;

namespace deopt::python {

namespace {

// How often the calling thread looks for Ctrl-C while the runner runs.
constexpr auto kSignalPoll = std::chrono::milliseconds(50);

// ValueError naming the keyword argument: "maxiter: 0 is refused; accepted: an integer >= 1".
py::value_error refused(const tool::Setting& setting, const std::string& refusal)
{
    return py::value_error(std::string(keywordOf(setting)) + ": " + refusal);
}

// The experiment's settings: the program's defaults (the reference
// experiment's, with `reference`), the problem's own dimension, and what was
// given, each through its row of the setting table.
tool::ExperimentSettings settingsOf(const py::dict& given, bool reference)
{
    tool::ExperimentSettings settings = reference ? tool::referenceSettings() : tool::ExperimentSettings();
    const auto read = [&](const tool::Setting& setting) {
        const py::str keyword(keywordOf(setting));
        if (!given.contains(keyword))
            return;
        try {
            setting.read(settings, given[keyword].cast<std::string>());
        } catch (const std::invalid_argument& error) {
            throw refused(setting, error.what());
        }
    };
    for (const tool::Setting& setting : tool::settingTable()) {
        read(setting);
        if (std::string(setting.name) == "problem")
            settings.dimension = tool::defaultDimension(settings.problem);
    }
    if (const tool::Setting* setting = tool::firstRefused(settings))
        throw refused(*setting, setting->refusal(settings, setting->text(settings)));
    return tool::resolveDefaults(settings);
}

// The runner on a thread of its own, so that the calling thread can look for
// Ctrl-C while it runs; the records, without their logs, in seed order.
class RunnerThread {
public:
    RunnerThread() = default;
    // Abandons the runs under way, if any, and waits for their end.
    ~RunnerThread()
    {
        cancel();
        if (thread.joinable())
            thread.join();
    }
    RunnerThread(const RunnerThread&) = delete;
    RunnerThread& operator=(const RunnerThread&) = delete;

    void start(const tool::ExperimentSettings& settings, int jobs)
    {
        const auto runAll = [this, settings, jobs] {
            try {
                const auto emit = [this](tool::RunRecord& record) {
                    records.push_back(tool::figuresOf(std::move(record)));
                };
                tool::runInSeedOrder(settings, jobs, emit, stop);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            finished.notify_all();
        };
        try {
            thread = std::thread(runAll);
        } catch (const std::system_error&) {
            runAll();  // no thread to give: the runs go on here, and Ctrl-C waits for their end
        }
    }
    // True once the runner has returned; waits at most `period` for it.
    bool waitFor(std::chrono::milliseconds period)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return finished.wait_for(lock, period, [this] { return done; });
    }
    void cancel() { stop.request(SIGINT); }
    // The records, once the runner has returned; its error, if it threw.
    std::vector<tool::RunRecord> takeRecords()
    {
        if (failure)
            std::rethrow_exception(failure);
        return std::move(records);
    }

private:
    // On Ctrl-C the results are dropped, so the runs under way need not end.
    tool::StopToken stop{tool::StopToken::InFlight::abandon};
    std::vector<tool::RunRecord> records;  // those emitted, in seed order
    std::exception_ptr failure;            // what the runner threw
    std::mutex mutex;                      // guards done
    std::condition_variable finished;      // the runner returned
    bool done = false;
    std::thread thread;                    // the runner's, unless none could start
};

// Runs the experiment with the GIL released, looking for Ctrl-C now and then;
// true when it came, with KeyboardInterrupt set and the runs abandoned.
bool interruptedWhileRunning(RunnerThread& runner, const tool::ExperimentSettings& settings, int jobs)
{
    const py::gil_scoped_release released;
    runner.start(settings, jobs);
    while (!runner.waitFor(kSignalPoll)) {
        const py::gil_scoped_acquire held;
        if (PyErr_CheckSignals() != 0) {
            runner.cancel();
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

pybind11::list run(const pybind11::dict& given, std::optional<int> jobs, bool reference)
{
    const tool::ExperimentSettings settings = settingsOf(given, reference);
    std::vector<tool::RunRecord> records;
    {
        RunnerThread runner;
        if (interruptedWhileRunning(runner, settings, jobs.value_or(tool::availableCores())))
            throw py::error_already_set();
        try {
            records = runner.takeRecords();
        } catch (const std::invalid_argument& error) {
            throw py::value_error(error.what());  // "jobs: 0 is refused; ..."
        }
    }
    py::list list;
    for (tool::RunRecord& record : records)
        list.append(recordFields(std::move(record), settings.dimension, FiguresOf::experiment));
    return list;
}

pybind11::dict runDefaults()
{
    const tool::ExperimentSettings defaults;
    py::dict shown;
    for (const tool::Setting& setting : tool::settingTable())
        shown[keywordOf(setting)] = setting.defaultShown ? setting.defaultShown : setting.text(defaults);
    return shown;
}

}  // namespace deopt::python
