// Running column sums: how a stored or deleted row moves the sum of a column, so the sum line
// stays true between the aggregate queries without asking the database again.
#pragma once

#include "dataset.h"

namespace zentra::grid {

// The change a stored row makes to its column's sum: after - before, a Null counting as 0
// (a new row has no before; a field cleared to Null takes its old value out).
double SumDelta(const data::Value& before, const data::Value& after);

}  // namespace zentra::grid
