/*
 * Gives after minus before as doubles, with nulls counting as zero: null to 5 gives 5.
 */
#include "column_sums.h"

namespace zentra::grid {

double SumDelta(const data::Value& before, const data::Value& after) {
    const double b = before.isNull() ? 0.0 : before.toDouble();
    const double a = after.isNull() ? 0.0 : after.toDouble();
    return a - b;
}

}  // namespace zentra::grid
