// The table of a record's figures: each name it gives stands for one figure
// where it is written. (The csv round trip of every figure is in writers_test.)
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "records.h"
#include "runrecord.h"

using namespace deopt;
using namespace deopt::tool;

namespace {

// The names that occur more than once in `names`.
std::set<std::string> repeated(const std::vector<std::string>& names)
{
    std::set<std::string> seen, twice;
    for (const std::string& name : names) {
        if (!seen.insert(name).second)
            twice.insert(name);
    }
    return twice;
}

std::vector<std::string> namesOf(const char* Figure::*name)
{
    std::vector<std::string> names;
    for (const Figure& figure : recordFigures()) {
        if (figure.*name != nullptr)
            names.push_back(figure.*name);
    }
    return names;
}

// A suite's header, with every method setting a column: the widest there is.
std::vector<std::string> widestHeader()
{
    Columns method = settingsOf(SettingGroup::method);
    for (const Setting* setting : settingsOf(SettingGroup::methodWhenSet))
        method.push_back(setting);
    std::vector<std::string> columns;
    std::istringstream header(recordHeader(3, true, method));
    for (std::string column; std::getline(header, column, ',');)
        columns.push_back(column);
    return columns;
}

TEST(RunRecord, EachNameOfAFigureIsOneFiguresWhereItIsWritten)
{
    // A json run starts with its problem and dimension; a Python result gives
    // the stop's words beside its status.
    std::vector<std::string> json = namesOf(&Figure::key), python = namesOf(&Figure::python);
    json.insert(json.begin(), {"problem", "dimension"});
    python.insert(python.end(), {kPythonMessage, kPythonSuccess});
    const struct {
        const char* where;
        std::vector<std::string> names;
    } places[] = {{"csv", widestHeader()}, {"json", json}, {"python", python}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        EXPECT_GT(place.names.size(), 5u);
        EXPECT_EQ(repeated(place.names), std::set<std::string>());
    }
}

}  // namespace
