#pragma once

#include <functional>
#include <string>
#include <vector>

#include "deopt/common.h"
#include "deopt/demethod.h"
#include "deopt/functionproblem.h"
#include "deopt/minimise.h"
#include "runrecord.h"
#include "settings.h"

namespace deopt::tool {

// The settings with the method's defaults filled in: np becomes the
// population size the method takes for this problem.
ExperimentSettings resolveDefaults(const ExperimentSettings& settings);

// The dimension an experiment on `problem` has when none is given: the
// problem's own in the table (7 for styblinski-tang); 0 for a name the table
// does not have, which ExperimentSettings::validate refuses.
int defaultDimension(const std::string& problem);

// Thrown out of runOnce by a run that its `abandon` ended.
struct RunAbandoned {};

// One run of the experiment from `seed`. The settings must be valid (see
// ExperimentSettings::validate). `abandon`, when given, is asked after every
// generation; once it says true the run ends with RunAbandoned, since
// stopping its evolution early would give another run, not a shorter one.
RunRecord runOnce(const ExperimentSettings& settings, unsigned seed, const std::function<bool()>& abandon = nullptr);

// One run from `seed` on a problem of the caller's, whose known minimum is
// `minimum`; the settings' problem and dimension are only written, not read.
RunRecord runOn(FunctionProblem& problem, double minimum, const ExperimentSettings& settings, unsigned seed,
                const std::function<bool()>& abandon = nullptr);

// The library's options for one run of the experiment from `seed`, on a
// problem whose known minimum is `minimum`.
Options optionsFor(const ExperimentSettings& settings, double minimum, unsigned seed);

// One run with the library's `options` as they are (their seed the record's),
// for a caller that sets options the settings do not hold.
RunRecord runWith(FunctionProblem& problem, double minimum, const ExperimentSettings& settings, Options options,
                  const std::function<bool()>& abandon = nullptr);

// The problem name of a bbob run in records, "bbob-f{F}-i{I}", and back: whether
// `name` is one, setting `function` and `instance`.
std::string bbobProblemName(int function, int instance);
bool readBbobProblemName(const std::string& name, int& function, int& instance);

// The known minimum of the experiment's problem at its dimension; of a bbob run's
// problem (bbob-f{F}-i{I}), its f_opt.
double knownMinimum(const ExperimentSettings& settings);

}  // namespace deopt::tool
