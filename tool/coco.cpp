#include "coco.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "numbers.h"

namespace deopt::tool {

namespace {

constexpr int kTargetsPerDecade = 20;        // .dat targets 10^(k/20)
constexpr double kTargetPrecision = 1e-8;    // gaps below it count as it
constexpr double kLinearPrecision = 1e5;     // above 1e5 targets every 1e5
constexpr int kEvaluationsPerDecade = 20;    // .tdat at floor(10^(k/20))
constexpr long long kBaseEvaluations[] = {1, 2, 5};  // .tdat at D {1, 2, 5} 10^k
constexpr int kMostCoordinatesShown = 6;     // rows show x when D < 7
constexpr double kNanForLogging = 2e21;
constexpr double kInfinityForLogging = 3e21;
const char* const kCocoVersion = "2.8.3+deopt";  // the COCO release whose format is written

std::string headerLine(double fopt)
{
    return formatted("%% f evaluations | g evaluations | best noise-free fitness - Fopt (%13.12e) + sum g_i+ | "
                     "measured fitness | best measured fitness or single-digit g-values | x1 | x2...\n",
                     fopt);
}

long long powerTrigger(int exponent)
{
    return static_cast<long long>(std::floor(std::pow(10, static_cast<double>(exponent) / kEvaluationsPerDecade)));
}

std::string dataName(int function, int dimension)
{
    return "data_f" + std::to_string(function) + "/bbobexp_f" + std::to_string(function) + "_DIM" +
           std::to_string(dimension);
}

void makeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        throw std::invalid_argument("--coco: cannot make the folder " + path);
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush())
        throw std::invalid_argument("--coco: cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::invalid_argument("cannot read " + path + "; accepted: folders written by deopt bbob --coco");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A data file's runs: each starts at a header line.
std::vector<std::string> splitRuns(const std::string& text, const std::string& path)
{
    std::vector<std::string> runs;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\n%", at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text[at] != '%')
            throw std::invalid_argument(path + ": a run does not start with its header line");
        runs.push_back(text.substr(at, end - at));
        at = end;
    }
    return runs;
}

}  // namespace

CocoRunLog::CocoRunLog(int n, double optimum, bool restarts)
    : dimension(n), restarting(restarts), fopt(optimum), header(headerLine(optimum)), nextMultiple(n)
{
    text.dat = text.tdat = text.rdat = text.mdat = header;
}

std::string CocoRunLog::row(long long evaluation, const Vector& x, double value, double bestValue) const
{
    std::string line = formatted("%lld 0 %+10.9e %+10.9e %+10.9e", evaluation, bestValue - fopt, value, bestValue);
    if (dimension <= kMostCoordinatesShown)
        for (double xi : x)
            line += formatted(" %+5.4e", xi);
    return line + "\n";
}

void CocoRunLog::evaluation(const Vector& x, double value)
{
    ++evaluations;
    const double logged = std::isnan(value) ? kNanForLogging : std::isinf(value) ? kInfinityForLogging : value;
    // The best is clamped at f_opt, so that its gap is never negative.
    const double clamped = std::max(logged, fopt);
    if (evaluations == 1 || clamped < best) {
        best = clamped;
        bestPoint = x;
        const double gap = best - fopt;
        bool passed = evaluations == 1;
        if (!passed) {
            // A bin ceil(20 log10 gap) below the last, gaps under 1e-8 as 1e-8 and 0 as 1e-9.
            const double verified = gap == 0 ? kTargetPrecision / 10.0 : gap < kTargetPrecision ? kTargetPrecision : gap;
            const int bin = static_cast<int>(std::ceil(std::log10(verified) * kTargetsPerDecade));
            const bool logPassed = !targetPassed || bin < targetBin;
            if (logPassed)
                targetBin = bin;
            // Every 1e5 above 1e5: ceil(gap / 1e5) 1e5 below the last.
            const double linear = std::ceil(gap / kLinearPrecision) * kLinearPrecision;
            const bool linearPassed = !targetPassed || linear < linearTarget;
            if (linearPassed)
                linearTarget = linear;
            targetPassed = true;
            passed = logPassed || linearPassed;
        }
        if (passed) {
            text.dat += row(evaluations, x, logged, best);
            lastDat = evaluations;
        }
    }
    if (restarting)
        kept.push_back({logged, best, dimension <= kMostCoordinatesShown ? x : Vector()});
    // The evaluation triggers: floor(10^(k/20)) and D {1, 2, 5} 10^k, each advanced once reached.
    bool triggered = false;
    if (evaluations >= nextPower) {
        while (powerTrigger(powerExponent) <= nextPower)
            ++powerExponent;
        nextPower = powerTrigger(powerExponent);
        triggered = true;
    }
    if (evaluations >= nextMultiple) {
        if (++multipleIndex == static_cast<int>(std::size(kBaseEvaluations))) {
            multipleIndex = 0;
            ++multipleExponent;
        }
        nextMultiple = static_cast<long long>(std::pow(10, static_cast<double>(multipleExponent)) * dimension *
                                              static_cast<double>(kBaseEvaluations[multipleIndex]));
        triggered = true;
    }
    if (triggered) {
        text.tdat += row(evaluations, x, logged, best);
        lastTdat = evaluations;
    }
}

CocoRun CocoRunLog::finish(const std::vector<long long>& restartEvaluations) const
{
    CocoRun run = text;
    for (long long before : restartEvaluations)
        if (before < static_cast<long long>(kept.size()))
            run.rdat += row(before + 1, kept[before].shown, kept[before].value, kept[before].best);
    if (evaluations != lastDat)
        run.dat += row(evaluations, bestPoint, best, best);
    if (evaluations != lastTdat)
        run.tdat += row(evaluations, bestPoint, best, best);
    run.summary = formatted("%lld|%.1e", evaluations, best - fopt);
    return run;
}

std::string cocoInfoHeader(const CocoAlgorithm& a, int function, int dimension)
{
    return formatted("suite = 'bbob', funcId = %d, DIM = %d, Precision = %.3e, algId = '%s', coco_version = '%s', "
                     "logger = 'bbob', data_format = 'bbob-new2', settings = '%s'",
                     function, dimension, kTargetPrecision, a.name.c_str(), kCocoVersion, a.settings.c_str());
}

CocoData::CocoData(CocoAlgorithm algorithm) : algo(std::move(algorithm)) {}

void CocoData::add(int function, int dimension, int instance, CocoRun run)
{
    if (!runs.emplace(std::make_tuple(function, dimension, instance), std::move(run)).second)
        throw std::invalid_argument("f" + std::to_string(function) + " in " + std::to_string(dimension) +
                                    "-D instance " + std::to_string(instance) +
                                    " is there twice: the shards overlap; accepted: shards of disjoint runs");
}

void CocoData::write(const std::string& dir) const
{
    makeFolder(dir);
    auto run = runs.begin();
    while (run != runs.end()) {
        const int function = std::get<0>(run->first);
        makeFolder(dir + "/data_f" + std::to_string(function));
        std::string info;
        while (run != runs.end() && std::get<0>(run->first) == function) {
            const int dimension = std::get<1>(run->first);
            const std::string name = dataName(function, dimension);
            CocoRun files;
            info += (info.empty() ? "" : "\n") + cocoInfoHeader(algo, function, dimension) + "\n% " + algo.comment +
                    "\n" + name + ".dat";
            for (; run != runs.end() && std::get<0>(run->first) == function && std::get<1>(run->first) == dimension;
                 ++run) {
                info += ", " + std::to_string(std::get<2>(run->first)) + ":" + run->second.summary;
                files.dat += run->second.dat;
                files.tdat += run->second.tdat;
                files.rdat += run->second.rdat;
                files.mdat += run->second.mdat;
            }
            writeFile(dir + "/" + name + ".dat", files.dat);
            writeFile(dir + "/" + name + ".tdat", files.tdat);
            writeFile(dir + "/" + name + ".rdat", files.rdat);
            writeFile(dir + "/" + name + ".mdat", files.mdat);
        }
        writeFile(dir + "/bbobexp_f" + std::to_string(function) + ".info", info);
    }
}

void CocoData::read(const std::string& dir)
{
    for (int function = 1; function <= 24; ++function) {
        const std::string infoPath = dir + "/bbobexp_f" + std::to_string(function) + ".info";
        std::ifstream probe(infoPath);
        if (!probe)
            continue;
        std::istringstream info(readFile(infoPath));
        std::string header, comment, data;
        while (std::getline(info, header) && std::getline(info, comment) && std::getline(info, data)) {
            int dimension = 0;
            if (std::sscanf(header.c_str(), "suite = 'bbob', funcId = %*d, DIM = %d,", &dimension) != 1)
                throw std::invalid_argument(infoPath + ": not an .info file of deopt bbob --coco");
            CocoAlgorithm found = algo;
            const size_t nameAt = header.find("algId = '") + 9;
            found.name = header.substr(nameAt, header.find('\'', nameAt) - nameAt);
            const size_t settingsAt = header.find("settings = '") + 12;
            found.settings = header.substr(settingsAt, header.find('\'', settingsAt) - settingsAt);
            found.comment = comment.substr(std::min<size_t>(2, comment.size()));
            if (algo.name.empty() && runs.empty())
                algo = found;
            if (cocoInfoHeader(found, function, dimension) != header || found.name != algo.name ||
                found.settings != algo.settings || found.comment != algo.comment)
                throw std::invalid_argument(infoPath + ": its algorithm or settings differ from those of the "
                                            "first folder; accepted: shards of one experiment");
            const std::string name = dataName(function, dimension);
            std::vector<std::vector<std::string>> files;
            for (const char* extension : {".dat", ".tdat", ".rdat", ".mdat"})
                files.push_back(splitRuns(readFile(dir + "/" + name + extension), dir + "/" + name + extension));
            std::istringstream entries(data.substr(data.find(',') + 1));
            size_t index = 0;
            for (std::string entry; std::getline(entries, entry, ',');) {
                int instance = 0;
                if (std::sscanf(entry.c_str(), " %d:", &instance) != 1)
                    throw std::invalid_argument(infoPath + ": an instance entry is not I:E|gap");
                for (const auto& file : files)
                    if (index >= file.size())
                        throw std::invalid_argument(dir + "/" + name + ": fewer runs than the .info file lists");
                add(function, dimension, instance,
                    {entry.substr(entry.find(':') + 1), files[0][index], files[1][index], files[2][index],
                     files[3][index]});
                ++index;
            }
        }
    }
}

}  // namespace deopt::tool
