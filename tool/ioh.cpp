#include "ioh.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "numbers.h"

namespace deopt {

namespace {

// Every run of every problem is the suite's first instance of it.
const char* const kInstance = "_i1";
const char* const kRunHeader = "\"function evaluation\" \"best-so-far f(x)\"\n";

std::string dataFile(const ExperimentSettings& s)
{
    const std::string id = std::to_string(problemNumber(s.problem));
    return "data_f" + id + "/IOHprofiler_f" + id + "_DIM" + std::to_string(s.dimension) + kInstance + ".dat";
}

// A setting as the info file's pairs hold it: numbers bare, words quoted.
std::string infoValue(const std::string& text)
{
    double number = 0.0;
    return readReal(text, number) ? text : "'" + text + "'";
}

std::string infoLine(const ExperimentSettings& s, const std::string& label)
{
    std::string line = "suite = 'deopt', funcId = " + std::to_string(problemNumber(s.problem)) +
                       ", DIM = " + std::to_string(s.dimension) + ", algId = '" + label + "', maximization = F";
    for (const Setting& setting : settingTable()) {
        if (setting.group == SettingGroup::method)
            line += ", " + std::string(setting.column) + " = " + infoValue(setting.text(s));
    }
    return line;
}

}  // namespace

IohWriter::IohWriter(const std::string& d, const std::string& l) : dir(d), label(l)
{
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (!std::filesystem::is_directory(dir) || access(dir.c_str(), W_OK | X_OK) != 0)
        throw std::invalid_argument("--ioh: cannot write in the folder " + dir +
                                    (error ? " (" + error.message() + ")" : ""));
}

void IohWriter::startProblem(const ExperimentSettings& settings)
{
    failed |= data.is_open() && !data.flush();
    data.close();
    blocks.push_back({settings, ""});
    const std::filesystem::path path = std::filesystem::path(dir) / dataFile(settings);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    data.open(path);
    failed |= !data;
}

void IohWriter::add(const ExperimentSettings& settings, const RunRecord& record)
{
    if (blocks.empty() || blocks.back().settings.problem != settings.problem ||
        blocks.back().settings.dimension != settings.dimension)
        startProblem(settings);
    data << kRunHeader;
    long long last = 0;
    for (const Improvement& improvement : record.history) {
        data << improvement.evaluation << " " << roundTrip(improvement.value) << "\n";
        last = improvement.evaluation;
    }
    // The run goes on to its last evaluation without improving.
    if (last != record.evaluations)
        data << record.evaluations << " " << roundTrip(record.bestValue) << "\n";
    blocks.back().runs += ", 1:" + std::to_string(record.evaluations) + "|" + roundTrip(record.bestValue);
}

bool IohWriter::finish()
{
    failed |= data.is_open() && !data.flush();
    data.close();
    // A problem's file holds a block per dimension; the blocks of one problem
    // go to its file together.
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string id = std::to_string(problemNumber(blocks[i].settings.problem));
        const auto earlier = std::find_if(blocks.begin(), blocks.begin() + i, [&](const Block& b) {
            return b.settings.problem == blocks[i].settings.problem;
        });
        if (earlier != blocks.begin() + i)
            continue;
        std::ofstream info(std::filesystem::path(dir) / ("IOHprofiler_f" + id + kInstance + ".info"));
        for (size_t j = i; j < blocks.size(); ++j) {
            if (blocks[j].settings.problem == blocks[i].settings.problem)
                info << infoLine(blocks[j].settings, label) << "\n%\n" << dataFile(blocks[j].settings)
                     << blocks[j].runs << "\n";
        }
        failed |= !info.flush();
    }
    if (failed)
        fprintf(stderr, "deopt: writing the IOHprofiler data to %s failed\n", dir.c_str());
    return !failed;
}

std::string defaultLabel(const std::vector<ExperimentSettings>& problems)
{
    const ExperimentSettings& first = problems.front();
    const bool oneSize = std::all_of(problems.begin(), problems.end(),
                                     [&first](const ExperimentSettings& s) { return s.np == first.np; });
    return "deopt-np" + (oneSize ? std::to_string(first.np) : std::string("10n")) + "-f" + roundTrip(first.f) +
           "-cr" + roundTrip(first.cr);
}

bool acceptableLabel(const std::string& label)
{
    return !label.empty() && std::all_of(label.begin(), label.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '+' || c == '-';
    });
}

}  // namespace deopt
