// Small helpers shared by the benches.
#pragma once

#include <algorithm>
#include <vector>

namespace varnok::bench {

// The middle sample: one slow run (a cold cache, a busy disk) must not move the figure.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace varnok::bench
