#pragma once
// Hand-written trees for the command tests, without touching the disk. The
// scan core's own test fixture builds the walk's records, so these trees
// follow any change of the record format.

#include "../../scan-core/tests/tree_fixture.hpp"

namespace tallyroot::testing_support {

using FileSpec = tallyroot::testing::F;
using DirSpec = tallyroot::testing::D;
using tallyroot::testing::make_tree;

}  // namespace tallyroot::testing_support
