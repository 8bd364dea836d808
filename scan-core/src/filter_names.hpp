#pragma once
// The filter's name part: the pattern in lower case and the shape of a glob,
// read once for a pass (name_matches and the glob helpers are in filter.hpp).

#include "filter.hpp"

namespace tallyroot {

// Sets `glob`, `folded`, `shape` and `literal` from `state.spec.name`.
void read_name(FilterState& state);

}  // namespace tallyroot
