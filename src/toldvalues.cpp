#include "toldvalues.h"

#include <cstring>

namespace deopt::detail {

namespace {
bool samePoint(const Vector& a, const Vector& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}
}  // namespace

std::uint64_t ToldValues::hashOf(const Vector& point)
{
    // FNV-1a over the coordinates' bits, with a final mix: cheap, and the
    // points of a batch differ in many bits.
    std::uint64_t hash = 14695981039346656037ULL;
    for (double coordinate : point) {
        std::uint64_t bits;
        std::memcpy(&bits, &coordinate, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ULL;
    }
    return hash ^ (hash >> 29);
}

void ToldValues::add(const Vector& point, double value)
{
    at.emplace(hashOf(point), told.size());
    told.push_back({{point, value}, State::Waiting});
    ++waiting;
}

std::optional<size_t> ToldValues::find(const Vector& point, State state) const
{
    std::optional<size_t> first;
    const auto [begin, end] = at.equal_range(hashOf(point));
    for (auto k = begin; k != end; ++k) {
        const Told& candidate = told[k->second];
        if (candidate.state == state && (!first || k->second < *first) && samePoint(candidate.entry.point, point))
            first = k->second;
    }
    return first;
}

std::optional<double> ToldValues::claim(const Vector& point, State state)
{
    const std::optional<size_t> k = find(point, State::Waiting);
    if (!k)
        return std::nullopt;
    told[*k].state = state;
    return told[*k].entry.value;
}

std::optional<double> ToldValues::take(const Vector& point)
{
    const std::optional<double> value = claim(point, State::Taken);
    if (value && --waiting == 0)
        clear();
    return value;
}

std::optional<double> ToldValues::reserve(const Vector& point) { return claim(point, State::Reserved); }

size_t ToldValues::keepReserved()
{
    size_t kept = 0;
    for (Told& value : told) {
        if (value.state == State::Reserved)
            told[kept++] = {std::move(value.entry), State::Waiting};
    }
    const size_t givenUp = waiting - kept;
    told.resize(kept);
    waiting = kept;
    index();
    return givenUp;
}

size_t ToldValues::clear()
{
    const size_t givenUp = waiting;
    told.clear();
    at.clear();
    waiting = 0;
    return givenUp;
}

std::vector<ToldValues::Entry> ToldValues::waitingValues() const
{
    std::vector<Entry> values;
    for (const Told& value : told) {
        if (value.state != State::Taken)
            values.push_back(value.entry);
    }
    return values;
}

void ToldValues::index()
{
    at.clear();
    for (size_t k = 0; k < told.size(); ++k)
        at.emplace(hashOf(told[k].entry.point), k);
}

}  // namespace deopt::detail
