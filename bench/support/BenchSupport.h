// Small helpers shared by the benches.
#pragma once

#include <QString>
#include <algorithm>
#include <vector>

class QTemporaryDir;

namespace varnok::bench {

// The middle sample: one slow run (a cold cache, a busy disk) must not move the figure.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The folder of the big demo books: the one VARNOK_BENCH_DB names, else one made in tmp by
// `varnok-cli init` and `demo --big` (minutes; set VARNOK_BENCH_DB to a copy kept between runs).
QString bigDemoFolder(const QTemporaryDir &tmp);

// The machine's load average over the last minute (0 where it cannot be read): the benches
// print it with their figures, since a shared machine moves them.
double loadAverage();

} // namespace varnok::bench
