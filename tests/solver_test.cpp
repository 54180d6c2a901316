#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "deopt/functionproblem.h"
#include "deopt/problemtable.h"
#include "deopt/solver.h"
#include "deopt/version.h"
#include "deopt/detail/statistics.h"
#include "deopt/detail/testproblems.h"
#include "test_support.h"

using namespace deopt;

namespace {

// Every field of two results, the figures bit for bit.
void expectSameRun(const Result& a, const Result& b)
{
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(std::isnan(a.fun), std::isnan(b.fun));
    if (!std::isnan(a.fun)) {
        EXPECT_EQ(a.fun, b.fun);
    }
    EXPECT_EQ(a.evaluations, b.evaluations);
    EXPECT_EQ(a.gradientEvaluations, b.gradientEvaluations);
    EXPECT_EQ(a.generations, b.generations);
    EXPECT_EQ(a.polishMoves, b.polishMoves);
    EXPECT_EQ(a.polishEnd, b.polishEnd);
    EXPECT_EQ(a.stop, b.stop);
    ASSERT_EQ(a.history.size(), b.history.size());
    for (size_t k = 0; k < a.history.size(); ++k) {
        EXPECT_EQ(a.history[k].evaluation, b.history[k].evaluation);
        EXPECT_EQ(a.history[k].value, b.history[k].value);
    }
}

// The run of an ask-tell loop, saving and loading the solver after the tells
// numbered in `saveAfter`.
Result askTell(const ProblemEntry& entry, int n, const Options& options, std::vector<int> saveAfter = {},
               long long* batches = nullptr)
{
    Solver solver(entry.lower(n), entry.upper(n), options);
    int tells = 0;
    size_t nextSave = 0;
    while (!solver.done()) {
        const std::vector<Vector>& points = solver.ask();
        std::vector<double> values;
        for (const Vector& x : points)
            values.push_back(entry.objective(x));
        solver.tell(values);
        if (batches != nullptr && points.size() > 1)
            ++*batches;
        ++tells;
        if (nextSave < saveAfter.size() && tells == saveAfter[nextSave]) {
            ++nextSave;
            std::stringstream document;
            solver.save(document);
            solver = Solver::load(document);
        }
    }
    return solver.result();
}

// Tells the run of two variables x0^2 + x1^2 at the points it asks, `tells` times.
void tellSquares(Solver& solver, int tells)
{
    for (int t = 0; t < tells; ++t) {
        std::vector<double> values;
        for (const Vector& x : solver.ask())
            values.push_back(x[0] * x[0] + x[1] * x[1]);
        solver.tell(values);
    }
}

Result minimiseWithout(const ProblemEntry& entry, int n, const Options& options)
{
    return minimise(entry.objective, entry.lower(n), entry.upper(n), options);
}

// The report of the reference experiment, the lines after the progress lines.
std::string referenceReport()
{
    std::ifstream in(DEOPT_EXPECTED_OUTPUT);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.substr(all.find("Executions:"));
}

TEST(SolverReference, AnyBatchAndWorkerCountPrintsThePinnedReport)
{
    const std::string expected = referenceReport();
    for (int batch : {1, 2, 8, 70}) {
        for (int workers : {1, 2}) {
            SCOPED_TRACE("batch " + std::to_string(batch) + ", workers " + std::to_string(workers));
            Statistics statistics;
            long long unused = 0;
            for (unsigned seed = 1; seed <= 30; ++seed) {
                Options options = referenceOptions();
                options.seed = seed;
                options.batch = batch;
                options.workers = workers;
                const Result r = minimise([](const Vector& x) { return styblinskiTang(x, 7); },
                                          [](const Vector& x) { return styblinskiTangGradient(x, 7); },
                                          Vector(7, -5.0), Vector(7, 5.0), options);
                statistics.addRun(r.fun, static_cast<int>(r.evaluations));
                unused += r.unusedEvaluations;
            }
            EXPECT_EQ(statistics.report(), expected);
            if (batch == 1)
                EXPECT_EQ(unused, 0);
            else
                EXPECT_GT(unused, 0);  // it did look ahead
        }
    }
}

TEST(SolverAskTell, ALoopOverTheSolverIsMinimiseWithoutAGradient)
{
    const ProblemEntry& entry = *findProblem("rastrigin");
    for (unsigned seed : {1u, 2u, 3u}) {
        Options options;
        options.seed = seed;
        expectSameRun(askTell(entry, 5, options), minimiseWithout(entry, 5, options));
    }
}

TEST(SolverBatches, SuiteProblemsGiveTheSerialRunForEveryBatchAndWorkerCount)
{
    struct Case {
        const char* problem;
        Polish polish;
        Method method = Method::Tournament;
        long long budget = 0;
    } cases[] = {{"styblinski-tang", Polish::Armijo}, {"cosine2", Polish::Golden}, {"branin", Polish::Fibonacci},
                 {"rastrigin", Polish::Armijo},      {"ackley", Polish::Armijo},  {"camel6", Polish::Armijo},
                 {"rosenbrock", Polish::Lbfgsb},     {"hartman6", Polish::Lbfgsb},
                 {"rastrigin", Polish::Lbfgsb, Method::Lshade, 2500},
                 {"rosenbrock", Polish::Armijo, Method::Jso, 2500},
                 {"ackley", Polish::Lbfgsb, Method::Lsrtde, 2500}};
    for (const Case& c : cases) {
        const ProblemEntry& entry = *findProblem(c.problem);
        const int n = entry.anyDimension ? 3 : entry.defaultDimension;
        Options options;
        options.seed = 7;
        options.polish = c.polish;
        options.polishMoves = 300;
        options.method = c.method;
        options.maxEvaluations = c.budget;
        const Result serial = minimiseWithout(entry, n, options);
        EXPECT_EQ(serial.unusedEvaluations, 0);
        for (int batch = 2; batch <= 16; batch += 3) {
            for (int workers : {1, 3, 8}) {
                SCOPED_TRACE(std::string(c.problem) + " batch " + std::to_string(batch) + " workers " +
                             std::to_string(workers));
                options.batch = batch;
                options.workers = workers;
                expectSameRun(minimiseWithout(entry, n, options), serial);
            }
        }
        options.batch = 5;
        options.workers = 1;
        long long batches = 0;
        expectSameRun(askTell(entry, n, options, {}, &batches), serial);
        EXPECT_GT(batches, 0);
    }
}

TEST(SolverBatches, TheBudgetCountsTheSerialRunsEvaluations)
{
    const ProblemEntry& entry = *findProblem("rastrigin");
    Options options;
    options.maxEvaluations = 777;
    options.polish = Polish::None;  // which would keep a share of the budget
    const Result serial = minimiseWithout(entry, 4, options);
    EXPECT_EQ(serial.evaluations, 777);
    EXPECT_EQ(serial.stop, StopReason::EvaluationBudget);
    options.batch = 9;
    const Result batched = minimiseWithout(entry, 4, options);
    expectSameRun(batched, serial);
}

// The serial run without a call limit, stopped after its first `evaluations`
// values: what a run that its call limit ended must be.
Result serialAfter(const ProblemEntry& entry, int n, Options options, long long evaluations)
{
    options.maxCalls = 0;
    options.batch = 1;
    options.workers = 1;
    Solver solver(entry.lower(n), entry.upper(n), options);
    for (long long k = 0; k < evaluations; ++k) {
        EXPECT_FALSE(solver.done()) << "the serial run ended after " << k << " evaluations";
        if (solver.done())
            break;
        solver.tell({entry.objective(solver.ask().front())});
    }
    return solver.result();
}

// A budget bounds the run's evaluations, not the calls made ahead of it
// (maxfev = 500 made 523 calls); the call limit bounds every call, whatever
// the batch and the workers. Where it does not end the run, the run is the
// serial one; where it does, the run is the serial one cut where its calls ran out.
TEST(SolverCalls, TheCallLimitBoundsEveryCallForEveryBatchAndWorkerCount)
{
    const struct Case {
        const char* name;
        const char* problem;
        long long budget;
        long long calls;
        Method method = Method::Tournament;
        Updating updating = Updating::Immediate;
    } cases[] = {
        {"the limit at the budget", "rastrigin", 500, 500},
        {"a limit in the evolution, no budget", "hartman6", 0, 300},
        {"a limit in the polish", "branin", 0, 310},
        {"a limit the run never meets", "camel6", 0, 100000},
        {"an adaptive method", "ackley", 2500, 1999, Method::Lshade},
        {"deferred updating", "shekel5", 0, 333, Method::Tournament, Updating::Deferred},
    };
    int cut = 0, whole = 0;
    for (const Case& c : cases) {
        const ProblemEntry& entry = *findProblem(c.problem);
        const int n = entry.anyDimension ? 4 : entry.defaultDimension;
        Options options;
        options.seed = 11;
        options.method = c.method;
        options.updating = c.updating;
        options.maxEvaluations = c.budget;
        const Result serial = minimiseWithout(entry, n, options);
        options.maxCalls = c.calls;
        for (int batch : {1, 2, 8, 70}) {
            for (int workers : {1, 2}) {
                SCOPED_TRACE(std::string(c.name) + ", batch " + std::to_string(batch) + ", workers " +
                             std::to_string(workers));
                options.batch = batch;
                options.workers = workers;
                std::atomic<long long> calls{0};
                const Result r = minimise(
                    [&](const Vector& x) {
                        ++calls;
                        return entry.objective(x);
                    },
                    entry.lower(n), entry.upper(n), options);
                EXPECT_LE(calls, c.calls);
                EXPECT_EQ(calls, r.evaluations + r.unusedEvaluations);
                if (r.stop != StopReason::CallLimit) {
                    ++whole;
                    expectSameRun(r, serial);
                    continue;
                }
                ++cut;
                EXPECT_EQ(calls, c.calls);
                Result expected = serialAfter(entry, n, options, r.evaluations);
                expected.stop = StopReason::CallLimit;
                expectSameRun(r, expected);
                EXPECT_EQ(r.restartEvaluations, expected.restartEvaluations);
            }
        }
    }
    EXPECT_GT(cut, 0);
    EXPECT_GT(whole, 0);
}

TEST(SolverCalls, WithoutACallLimitTheCallsMadeAheadPassTheBudget)
{
    const ProblemEntry& entry = *findProblem("rastrigin");
    Options options;
    options.maxEvaluations = 500;
    options.polish = Polish::None;  // the evolution spends the budget
    options.batch = 8;
    long long calls = 0;
    const Result r = minimise(
        [&](const Vector& x) {
            ++calls;
            return entry.objective(x);
        },
        entry.lower(4), entry.upper(4), options);
    EXPECT_EQ(r.evaluations, 500);
    EXPECT_GT(calls, 500);  // what the call limit is for
}

TEST(SolverDeferred, TheVariantGivesOneResultForEveryBatchAndWorkerCount)
{
    const ProblemEntry& entry = *findProblem("styblinski-tang");
    Options options;
    options.updating = Updating::Deferred;
    const Result one = minimiseWithout(entry, 5, options);
    options.updating = Updating::Immediate;
    const Result immediate = minimiseWithout(entry, 5, options);
    EXPECT_NE(one.evaluations, immediate.evaluations);  // another method, with results of its own
    options.updating = Updating::Deferred;
    for (int both : {3, 8}) {
        options.batch = both;
        options.workers = both;
        expectSameRun(minimiseWithout(entry, 5, options), one);
    }
    // The machine makes a generation's trials at its start; the method makes
    // them one at a time, between evaluations. The draws, and so the runs, agree.
    const Polish polish = options.polish;
    options.polish = Polish::None;
    options.batch = 0;
    options.workers = 1;
    const Result machine = minimiseWithout(entry, 5, options);
    seedDraws(options.seed);
    FunctionProblem problem(entry.lower(5), entry.upper(5), entry.objective);
    DeMethod method(&problem);
    method.setObserver([](const GenerationReport&) { return false; });
    method.setUpdating(Updating::Deferred);
    method.setPolish(Polish::None);
    method.Solve();
    EXPECT_EQ(machine.x, method.getBestx());
    EXPECT_EQ(machine.fun, method.getBesty());
    EXPECT_EQ(machine.evaluations, problem.getFunctionCalls());
    EXPECT_EQ(machine.generations, method.getGenerations());
    options.polish = polish;
    // A whole generation in one ask: nothing it asks goes unused in the evolution.
    options.batch = 50;
    options.workers = 1;
    long long batches = 0;
    expectSameRun(askTell(entry, 5, options, {}, &batches), one);
}

TEST(SolverCheckpoint, ARunSavedAtAnyTellEndsAsTheUninterruptedOne)
{
    const ProblemEntry& entry = *findProblem("rastrigin");
    std::mt19937 pick(2026);
    // Deferred batches of 7 end inside generations of 30 trials: some asks are
    // a generation's known trials, others a look-ahead across its end.
    const struct {
        int batch;
        Updating updating;
        Polish polish = Polish::Armijo;
        Method method = Method::Tournament;
        long long budget = 0;
        long long calls = 0;
        int restarts = 0;
    } cases[] = {{1, Updating::Immediate}, {4, Updating::Immediate}, {7, Updating::Deferred},
                 {5, Updating::Immediate, Polish::Lbfgsb}, {6, Updating::Immediate, Polish::Lbfgsb, Method::Jso, 2000},
                 {8, Updating::Immediate, Polish::Armijo, Method::Tournament, 0, 700},
                 // A setting of a negative value: its option line once read back as none.
                 {3, Updating::Immediate, Polish::Armijo, Method::Tournament, 4000, 0, -1}};
    for (const auto& c : cases) {
        const int batch = c.batch;
        Options options;
        options.batch = batch;
        options.updating = c.updating;
        options.polishMoves = 50;
        options.polish = c.polish;
        options.method = c.method;
        options.maxEvaluations = c.budget;
        options.maxCalls = c.calls;
        options.restarts = c.restarts;
        long long tells = 0;
        const Result whole = askTell(entry, 3, options, {}, &tells);
        // Tells of the whole run, evolution and polish alike.
        int total = 0;
        {
            Solver counting(entry.lower(3), entry.upper(3), options);
            while (!counting.done()) {
                std::vector<double> values;
                for (const Vector& x : counting.ask())
                    values.push_back(entry.objective(x));
                counting.tell(values);
                ++total;
            }
        }
        for (int draw = 0; draw < 6; ++draw) {
            const int k = std::uniform_int_distribution<int>(1, total - 1)(pick);
            SCOPED_TRACE("batch " + std::to_string(batch) + ", saved after tell " + std::to_string(k) + " of " +
                         std::to_string(total));
            const Result resumed = askTell(entry, 3, options, {k, std::min(k + 3, total - 1)});
            expectSameRun(resumed, whole);
            EXPECT_EQ(resumed.unusedEvaluations, whole.unusedEvaluations);
        }
    }
}

// x0 changes the run: batches, workers and a checkpoint, which must carry it,
// give the serial run with it.
TEST(SolverStart, X0GivesTheSerialRunUnderBatchesWorkersAndACheckpoint)
{
    const ProblemEntry& entry = *findProblem("rastrigin");
    Options options;
    options.x0 = {0.5, -1.25, 2.0};
    const Result serial = minimiseWithout(entry, 3, options);
    Options plain = options;
    plain.x0.clear();
    EXPECT_NE(serial.history.at(0).value, minimiseWithout(entry, 3, plain).history.at(0).value);
    EXPECT_EQ(serial.history.at(0).value, entry.objective(options.x0));
    for (int batch : {1, 5, 30}) {
        for (int workers : {1, 3}) {
            SCOPED_TRACE("batch " + std::to_string(batch) + ", workers " + std::to_string(workers));
            Options parallel = options;
            parallel.batch = batch;
            parallel.workers = workers;
            expectSameRun(minimiseWithout(entry, 3, parallel), serial);
        }
        Options asked = options;
        asked.batch = batch;
        // Saved early (inside the first population) and late.
        expectSameRun(askTell(entry, 3, asked, {1, 2, 40}), serial);
    }
    // The document names it; loaded, it is the run's.
    Solver solver(entry.lower(3), entry.upper(3), options);
    std::stringstream document;
    solver.save(document);
    EXPECT_NE(document.str().find("\noption x0=0.5,-1.25,2\n"), std::string::npos) << document.str();
    Solver loaded = Solver::load(document);
    EXPECT_EQ(loaded.ask().at(0), options.x0);
}

// The state a document gives, as a whole save of it writes it.
std::string loadedState(const std::string& document)
{
    std::istringstream in(document);
    std::ostringstream again;
    Solver::load(in).save(again);
    return again.str();
}

// A document saved whole after the first tell and appended to every `every`
// tells, loaded again after the tells numbered in `loadAfter` and appended to
// on: each time, the document with its blocks gives the state of a whole
// save at that tell (of a twin of the run, whose own document that save
// starts). The run ends as the uninterrupted one.
Result appending(const ProblemEntry& entry, int n, const Options& options, int every, std::vector<int> loadAfter)
{
    Solver solver(entry.lower(n), entry.upper(n), options);
    Solver twin(entry.lower(n), entry.upper(n), options);
    std::string document;
    std::optional<Solver::DocumentEnd> end;
    int tells = 0;
    size_t nextLoad = 0;
    while (!solver.done()) {
        std::vector<double> values;
        for (const Vector& x : solver.ask())
            values.push_back(entry.objective(x));
        EXPECT_EQ(twin.ask().size(), values.size());
        solver.tell(values);
        twin.tell(values);
        ++tells;
        std::ostringstream out;
        if (tells == 1)
            end = solver.save(out);
        else if (tells % every == 0)
            end = solver.append(out, *end);
        else
            continue;
        document += out.str();
        std::ostringstream whole;
        twin.save(whole);
        EXPECT_EQ(loadedState(document), loadedState(whole.str())) << "after tell " << tells;
        if (nextLoad < loadAfter.size() && tells >= loadAfter[nextLoad]) {
            ++nextLoad;
            std::istringstream in(document);
            const Solver::DocumentEnd written = *end;
            solver = Solver::load(in, end);
            EXPECT_EQ(end->checksum, written.checksum);
            EXPECT_EQ(end->taken, written.taken);
        }
    }
    EXPECT_EQ(nextLoad, loadAfter.size());
    return solver.result();
}

TEST(SolverCheckpoint, ADocumentWithAppendedBlocksGivesTheRunOfAWholeSave)
{
    const ProblemEntry& entry = *findProblem("branin");
    const struct {
        int batch;
        Updating updating;
        int every;
    } cases[] = {{1, Updating::Immediate, 5}, {1, Updating::Immediate, 37}, {4, Updating::Immediate, 3},
                 {8, Updating::Immediate, 1}, {8, Updating::Immediate, 11}, {7, Updating::Deferred, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("batch " + std::to_string(c.batch) + ", appended every " + std::to_string(c.every) + " tells");
        Options options;
        options.batch = c.batch;
        options.updating = c.updating;
        const Result whole = askTell(entry, 2, options);
        const Result appended = appending(entry, 2, options, c.every, {10, 11, 30});
        expectSameRun(appended, whole);
        EXPECT_EQ(appended.unusedEvaluations, whole.unusedEvaluations);
    }
}

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(SolverCheckpoint, ACutCorruptedOrForeignDocumentIsRefused)
{
    Solver solver(Vector(2, -1.0), Vector(2, 1.0));
    tellSquares(solver, 5);
    std::stringstream saved;
    solver.save(saved);
    const std::string document = saved.str();
    const std::string valuesLine = document.substr(document.find("taken"));
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut", document.substr(0, document.size() / 2)},
        {"without its end", document.substr(0, document.rfind("end"))},
        {"another format", "deopt-solver-checkpoint 3" + document.substr(document.find('\n'))},
        {"a value that is no number",
         document.substr(0, document.find("taken")) + "taken 1 0x1.8p+1x" + valuesLine.substr(valuesLine.find('\n'))},
        {"more values than its run takes", [&] {
             std::string many = "taken 100000";
             for (int k = 0; k < 100000; ++k)
                 many += " 0x1p+0";
             return document.substr(0, document.find("taken")) + many + valuesLine.substr(valuesLine.find('\n'));
         }()},
        {"refused settings", replaced(document, "option np=0", "option np=2")},
        {"text after its end", document + "more\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        EXPECT_THROW(Solver::load(in), std::invalid_argument);
    }
    std::istringstream in(document);
    EXPECT_NO_THROW(Solver::load(in));
}

// Loading `text` is refused with a message that holds `says`.
void expectRefused(const std::string& text, const std::string& says)
{
    std::istringstream in(text);
    try {
        Solver::load(in);
        ADD_FAILURE() << "loaded";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find(says), std::string::npos) << error.what();
    }
}

// A document whose settings or values were changed would load and run on as
// another run: its checksum, its settings' names and its version refuse it,
// each naming the line.
TEST(SolverCheckpoint, AChangedDocumentIsRefusedNamingItsLine)
{
    Options options;
    options.seed = 5;
    options.updating = Updating::Deferred;
    Solver solver(Vector(2, -1.0), Vector(2, 1.0), options);
    tellSquares(solver, 5);
    std::stringstream saved;
    solver.save(saved);
    const std::string document = saved.str();
    const std::string taken = document.substr(document.find("taken"), 20);
    const std::string seedLine =
        "line " + std::to_string(1 + std::count(document.begin(), document.begin() + document.find("option seed="), '\n')) +
        ": no setting is named 'sed'";
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"a changed seed", replaced(document, "option seed=5", "option seed=6"), "checksum does not match"},
        {"deferred flipped to immediate", replaced(document, "updating=deferred", "updating=immediate"),
         "checksum does not match"},
        {"a changed value", replaced(document, taken, taken.substr(0, 10) + "7" + taken.substr(11)),
         "checksum does not match"},
        {"a setting of no name", replaced(document, "option seed=5", "option sed=5"), seedLine.c_str()},
        {"a setting twice", replaced(document, "option seed=5", "option f=0.5"), "'f' is set twice"},
        {"a value that is none", replaced(document, "option seed=5", "option seed=five"), "'five' is no value of seed"},
        {"a later library", replaced(document, "library 0.", "library 9."), "a version after this one"},
        {"no library version", replaced(document, "library 0.", "library x."), "is no library version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.text, c.says);
    }
}

// Before 0.7.0 a run with a budget and a polish budget kept no share of it
// for the polish: its values would be replayed onto other points, so such a
// document is refused before anything is replayed.
TEST(SolverCheckpoint, ADocumentOfARunWhosePolishNowKeepsAShareIsRefusedFromEarlierVersions)
{
    Options options;
    options.maxEvaluations = 100;
    Solver solver(Vector(2, -1.0), Vector(2, 1.0), options);
    tellSquares(solver, 5);
    std::stringstream saved;
    solver.save(saved);
    const std::string document = saved.str();
    const std::string library = "library " + std::string(kDeoptVersion);
    ASSERT_NE(document.find(library), std::string::npos);
    expectRefused(replaced(document, library, "library 0.6.0"), "line 2: written by deopt 0.6.0, whose runs");
    std::stringstream same(document);
    EXPECT_NO_THROW(Solver::load(same));
}

// A document of a whole save and three appended blocks, each written after
// five more tells of a run of batch 4, and what it held after each block.
struct Appended {
    std::string document;
    std::vector<size_t> ends;  // where the whole save and each block end
};
Appended appendedDocument(unsigned seed)
{
    Options options;
    options.seed = seed;
    options.batch = 4;
    Solver solver(Vector(2, -1.0), Vector(2, 1.0), options);
    Appended result;
    Solver::DocumentEnd end;
    for (int write = 0; write < 4; ++write) {
        tellSquares(solver, 5);
        std::ostringstream out;
        end = write == 0 ? solver.save(out) : solver.append(out, end);
        result.document += out.str();
        result.ends.push_back(result.document.size());
    }
    return result;
}

// The number of the line of `document` that holds its character `at`.
int lineAt(const std::string& document, size_t at)
{
    return 1 + static_cast<int>(std::count(document.begin(), document.begin() + static_cast<long>(at), '\n'));
}

// A block that was changed, cut before another, appended twice or to another
// run's document is refused naming its line; a last block torn anywhere, as a
// crash leaves it, is left out, and the run is the one of the blocks before.
TEST(SolverCheckpoint, AppendedBlocksAreRefusedWhenChangedAndLeftOutWhenTornAtTheEnd)
{
    const Appended a = appendedDocument(3);
    const std::string& d = a.document;
    const std::string thirdBlock = d.substr(a.ends[2]);
    const size_t takenInSecond = d.find("taken", a.ends[1]);
    const size_t valueAt = d.find("0x", takenInSecond);
    std::string changedValue = d;
    changedValue[valueAt + 2] = changedValue[valueAt + 2] == '1' ? '2' : '1';
    const Appended other = appendedDocument(4);
    const struct {
        const char* name;
        std::string text;
        std::string says;
    } refused[] = {
        {"a changed value in a block", changedValue,
         "line " + std::to_string(lineAt(d, a.ends[2] - 1)) + ": the checksum does not match"},
        {"a block cut before the next", d.substr(0, d.find("ahead", a.ends[1])) + thirdBlock,
         "line " + std::to_string(lineAt(d, d.find("ahead", a.ends[1]))) + ": expected 'ahead'"},
        {"a block appended twice", d + thirdBlock,
         "line " + std::to_string(lineAt(d, d.size())) + ": the block follows a checksum of"},
        {"blocks of another run", d.substr(0, a.ends[1]) + other.document.substr(other.ends[1]),
         "line " + std::to_string(lineAt(d, a.ends[1])) + ": the block follows a checksum of"},
        {"another run's document with this run's blocks",
         other.document.substr(0, other.ends[0]) + d.substr(a.ends[0]), "appended to another run's checkpoint"},
        {"text that is no block", d + "more", "expected 'append'"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        expectRefused(c.text, c.says);
    }
    // Torn in its first line, inside a value, after a whole line, inside its checksum.
    const std::string beforeThird = loadedState(d.substr(0, a.ends[2]));
    const size_t torn[] = {a.ends[2] + 3, d.find("0x", d.find("taken", a.ends[2])) + 4, d.find("ahead", a.ends[2]),
                           d.rfind("checksum") + 12, d.size() - 1};
    for (size_t at : torn) {
        SCOPED_TRACE("torn after " + std::to_string(at - a.ends[2]) + " of the last block's " +
                     std::to_string(d.size() - a.ends[2]) + " characters");
        std::istringstream in(d.substr(0, at));
        std::optional<Solver::DocumentEnd> end;
        Solver loaded = Solver::load(in, end);
        EXPECT_FALSE(end);  // nothing may follow a torn block
        std::ostringstream state;
        loaded.save(state);
        EXPECT_EQ(loadedState(state.str()), beforeThird);
    }
    std::istringstream whole(d + "\n");
    std::optional<Solver::DocumentEnd> end;
    Solver loaded = Solver::load(whole, end);
    ASSERT_TRUE(end);
    std::ostringstream block;
    // A document of more values than the run took is another run's.
    EXPECT_THROW(Solver(Vector(2, -1.0), Vector(2, 1.0)).append(block, *end), std::invalid_argument);
    const Solver::DocumentEnd after = loaded.append(block, *end);  // a whole document goes on
    std::istringstream longer(d + "\n" + block.str());
    std::optional<Solver::DocumentEnd> longerEnd;
    Solver::load(longer, longerEnd);
    ASSERT_TRUE(longerEnd);
    EXPECT_EQ(longerEnd->checksum, after.checksum);
}

// A run its observer stopped cannot be made again from its values: saving it
// is refused rather than writing a document that resumes as another run.
TEST(SolverCheckpoint, ARunItsObserverStoppedIsNotSaved)
{
    Options options;
    options.observer = [](const GenerationReport& report) { return report.generation == 2; };
    Solver solver(Vector(2, -1.0), Vector(2, 1.0), options);
    while (!solver.done()) {
        std::vector<double> values;
        for (const Vector& x : solver.ask())
            values.push_back(x[0] * x[0] + x[1] * x[1]);
        solver.tell(values);
    }
    ASSERT_EQ(solver.result().stop, StopReason::ObserverStop);
    std::stringstream saved;
    EXPECT_THROW(solver.save(saved), std::logic_error);
}

// A document of the first format, written by deopt 0.4.0 (its options on one
// positional line, no checksum), loads and ends as the uninterrupted run.
TEST(SolverCheckpoint, AFirstFormatDocumentLoadsAndEndsAsTheUninterruptedRun)
{
    std::ifstream file(std::string(DEOPT_TEST_DATA) + "/checkpoint-format1.txt");
    ASSERT_TRUE(file) << "the fixture is missing";
    Solver loaded = Solver::load(file);
    const auto sphere = [](const Vector& x) { return (x[0] - 0.25) * (x[0] - 0.25) + x[1] * x[1]; };
    const auto finish = [&sphere](Solver& solver) {
        while (!solver.done()) {
            std::vector<double> values;
            for (const Vector& x : solver.ask())
                values.push_back(sphere(x));
            solver.tell(values);
        }
        return solver.result();
    };
    Options options = referenceOptions();  // the settings the document was written with
    options.seed = 3;
    options.batch = 4;
    Solver whole(Vector(2, -1.0), Vector(2, 1.0), options);
    expectSameRun(finish(loaded), finish(whole));
}

TEST(SolverCheckpoint, AClaimedCountTakesNoMoreMemoryThanTheDocument)
{
    // Found by the checkpoint fuzzer: a count of 2^31 coordinates, or 2^40
    // values, once made the reader allocate that many before reading one;
    // the line numbers of messages were one short.
    const std::string head = "deopt-solver-checkpoint 1\nlibrary 0.3.0\noptions 5 0x1p-1 0x1p-1 3 0 -inf 0x1p-14 0 "
                             "0x1p-10 10000 7 1 4 0 0 0\n";
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"lower", head + "lower 2147483647\n", "line 4: 0 values for a count of 2147483647"},
        {"taken", head + "lower 2 -1 -1\nupper 2 1 1\ntaken 1099511627776\n", "line 6: 0 values"},
        {"options", "deopt-solver-checkpoint 1\nlibrary 0.3.0\noptions x\n", "line 3: np 'x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.text, c.message);
    }
    // The largest population takes memory only as its members come.
    Options huge;
    huge.np = 2147483647;
    EXPECT_NO_THROW(Solver(Vector(2, -1.0), Vector(2, 1.0), huge).ask());
}

// A front end ends an ask when Ctrl-C comes (the Python module's Optimizer):
// the run must go on after it as if nothing had happened. Each ask here is
// interrupted at its third look and asked again, beside a twin that is never
// interrupted: each batch must be the twin's.
TEST(SolverProtocol, AnAskItsInterruptionEndsLeavesTheRunToEndAsTheUninterruptedOne)
{
    struct Interrupted {};
    const ProblemEntry& entry = *findProblem("rastrigin");
    for (int batch : {6, 40}) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        Options options;
        options.batch = batch;
        options.polishMoves = 50;
        Solver solver(entry.lower(3), entry.upper(3), options), twin(entry.lower(3), entry.upper(3), options);
        int looks = 0;
        bool armed = false;
        solver.setInterrupted([&] {
            if (armed && ++looks == 3) {
                armed = false;
                throw Interrupted{};
            }
        });
        const auto arm = [&] {
            armed = true;
            looks = 0;
        };
        int interruptedAsks = 0;
        while (!solver.done()) {
            arm();
            const std::vector<Vector>* points = nullptr;
            try {
                points = &solver.ask();
            } catch (const Interrupted&) {
                ++interruptedAsks;
                points = &solver.ask();  // disarmed: the batch made again from its start
            }
            armed = false;
            ASSERT_EQ(*points, twin.ask());
            std::vector<double> values;
            for (const Vector& x : *points)
                values.push_back(entry.objective(x));
            twin.tell(values);
            solver.tell(values);
        }
        EXPECT_GT(interruptedAsks, 0);
        EXPECT_TRUE(twin.done());
        expectSameRun(solver.result(), twin.result());
        EXPECT_EQ(solver.result().unusedEvaluations, twin.result().unusedEvaluations);
    }
}

TEST(SolverProtocol, TellChecksItsValuesAgainstTheAsk)
{
    Options options;
    options.batch = 4;
    Solver solver(Vector(2, -1.0), Vector(2, 1.0), options);
    EXPECT_THROW(solver.tell({1.0}), std::invalid_argument);  // nothing asked
    const size_t asked = solver.ask().size();
    EXPECT_EQ(asked, 4u);
    EXPECT_EQ(&solver.ask(), &solver.ask());  // asking again before a tell gives the same points
    EXPECT_THROW(solver.tell(std::vector<double>(asked + 1, 0.0)), std::invalid_argument);
    std::stringstream document;
    EXPECT_THROW(solver.save(document), std::logic_error);
    EXPECT_NO_THROW(solver.tell(std::vector<double>(asked, 0.0)));
}

}  // namespace
