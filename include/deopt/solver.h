#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <vector>

#include "minimise.h"

namespace deopt {

/// The values of a batch of points: values[k] = f(points[k]). values arrives
/// sized to the points.
using BatchObjective = std::function<void(const std::vector<Vector>& points, std::vector<double>& values)>;


/// The method turned inside out: the run asks for the points whose values it
/// needs and is told them, so the caller evaluates them wherever it likes, on
/// many cores, a cluster or a job queue, in its own loop:
///
///     Solver solver(lower, upper, options);
///     while (!solver.done()) {
///         const std::vector<Vector>& points = solver.ask();
///         std::vector<double> values(points.size());
///         for (size_t k = 0; k < points.size(); ++k) values[k] = f(points[k]);
///         solver.tell(values);
///     }
///     Result result = solver.result();
///
/// With Immediate updating an ask returns up to Options::batch points (as many
/// as Options::workers when batch is 0): the next point the run needs and
/// those it would need after it if the values told were no better. Told
/// values are used only where the run reaches exactly the same point, bit for
/// bit, so the result is the serial run's for any batch; the others are
/// counted in Result::unusedEvaluations. With Deferred updating a generation's
/// trials do not depend on each other's values, and one ask can hold all of them.
///
/// The polish takes its gradient by central differences, their 2n points asked
/// together. The objective must give the same value for the same point.
///
/// The values told ahead that the run does not use are calls of the
/// objective too: Options::maxCalls bounds the run's evaluations and those
/// together, and no ask holds a point beyond it.
class Solver {
public:
    /// A run over the box [lower, upper]. Validates the options and the box as
    /// minimise does (std::invalid_argument).
    Solver(const Vector& lower, const Vector& upper, const Options& options = {});
    /// A run over a problem's box (or without one, when it set none) whose
    /// polish takes the problem's gradient (a FunctionProblem without one:
    /// central differences, asked like any other point), and which takes at
    /// most the problem's evaluation limit of evaluations. The problem is asked for
    /// gradients only, during ask(), and must outlive the Solver; its own
    /// bookkeeping is left as it was.
    Solver(Problem& problem, const Options& options = {});
    ~Solver();
    Solver(Solver&&) noexcept;             ///< a run moves with its state
    Solver& operator=(Solver&&) noexcept;  ///< likewise

    /// The points whose values the run needs next; never empty before done().
    const std::vector<Vector>& ask();
    /// Called before each point while an ask makes its batch by looking
    /// ahead, and before each told value a tell feeds the run; it may throw
    /// to end the ask or tell: a batch of a large population takes long to
    /// make. An ask it ends leaves the run as it was, and the next ask makes
    /// the batch again; a tell it ends leaves the run part-way through the
    /// values told, to be dropped, as run's does. None by default.
    void setInterrupted(std::function<void()> interrupted);
    /// Their values, in the order asked. Throws std::invalid_argument when
    /// their number is not that of the points asked, or nothing was asked.
    void tell(const std::vector<double>& values);
    /// Whether the run has ended.
    bool done() const;
    /// The whole loop: asks and tells until the run ends, each batch's values
    /// from `evaluate`, and returns result(). Throws std::invalid_argument
    /// when `evaluate` gives other than one value per point. `interrupted`,
    /// when given, is called before each point while a batch is made and each
    /// value while a batch's values are taken, and may throw to end the run
    /// (the Solver is then to be dropped), as setInterrupted's does.
    Result run(const BatchObjective& evaluate, const std::function<void()>& interrupted = nullptr);
    /// What minimise returns for the same run; the run so far before done().
    Result result() const;
    /// The run's settings (a loaded run's from its document, without an observer).
    const Options& options() const;

    /// Shown every generation (and during the polish, as GenerationObserver says), as
    /// Options::observer; a loaded run has none until one is set.
    void setObserver(GenerationObserver observer);

    /// Where a checkpoint document ends, as save or append wrote it or load
    /// read it: the checksum of its last part, and the values the run had
    /// taken there. The next block appended to the document goes on from it.
    struct DocumentEnd {
        std::uint64_t checksum = 0;  ///< of the whole save, or of the last block
        long long taken = 0;         ///< the values the run had taken
    };

    /// Writes the run, between a tell and the next ask, as a versioned text
    /// document: the options but their callables, the box, and every value
    /// the run has been told, in order (doubles as hexadecimal floats), with
    /// the values told ahead and not yet used; returns where it ends. Throws
    /// std::logic_error when points are asked and not told.
    DocumentEnd save(std::ostream& out) const;
    /// Writes a block to be appended to a document of this run that ends at
    /// `after` (a save's, or an append's since): the values the run took
    /// after it, the values told ahead that wait now, the count given up,
    /// and a checksum of the block, whose first line names `after`'s. Its
    /// cost is that of the values told since, where save's grows with the
    /// whole run. Returns where the document ends with it. Throws where save
    /// does, and std::invalid_argument when `after` holds more values than
    /// the run has taken.
    DocumentEnd append(std::ostream& out, const DocumentEnd& after) const;
    /// A run as save wrote it, and the blocks append wrote after it,
    /// continuing so that it ends exactly as the run saved would have. A
    /// last block that ends before its checksum line is whole, as a crash
    /// while it was written leaves it, is left out: the run is the one of
    /// the part before. Throws std::invalid_argument, naming what is wrong
    /// and its line, for a document that is cut, corrupted, or of another
    /// version, and for a block that is changed, cut before another, or
    /// follows another document or block.
    static Solver load(std::istream& in);
    /// The same, and where the document ends: nothing when its last block
    /// was torn, since a block appended after the torn one could not be
    /// read (save the run whole again, to a new document, instead).
    static Solver load(std::istream& in, std::optional<DocumentEnd>& end);

private:
    struct State;
    Solver();
    /// Feeds the run every told value that it needs next, in its order.
    void consume();

    std::unique_ptr<State> state;  ///< the run, what was told ahead, and the checkpoint's values
};

}  // namespace deopt
