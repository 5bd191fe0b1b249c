// Moving the current cell: hidden columns and rows, joins, the edges of the sheet.
#include <gtest/gtest.h>

#include "document/kelvo_grid.h"
#include "document/view/sheet_navigation.h"

using namespace zentra::report;

namespace {

struct Step {
    TCellPos from;
    int dCol, dRow;
    TCellPos to;
};

TEST(Navigation, StepsSkipHiddenAndJoins) {
    TKelvoGrid g;
    g.CreateCell(2, 2).Text = "join";
    g.Join(2, 2, 4, 3);  // C3:E4
    g.SetColWidth(7, 1);
    g.SetRowHeight(8, 1);
    const Step steps[] = {
        {{1, 2}, 1, 0, {2, 2}},   // onto the join's master
        {{2, 2}, 1, 0, {5, 2}},   // from the join: past its far side
        {{5, 2}, -1, 0, {2, 2}},  // backwards into the interior: its master
        {{2, 1}, 0, 1, {2, 2}},  {{2, 2}, 0, 1, {2, 4}},
        {{3, 4}, 0, -1, {2, 2}},  // up into the join's interior: its master
        {{1, 3}, 1, 0, {5, 3}},   // into the interior of the join's second row: past it
        {{6, 0}, 1, 0, {8, 0}},   // a hidden column is stepped over
        {{0, 7}, 0, 1, {0, 9}},   // a hidden row too
        {{0, 0}, -1, 0, {0, 0}},  // the sheet's edges hold
        {{0, 0}, 0, -1, {0, 0}}, {{65534, 0}, 1, 0, {65534, 0}},
    };
    for (const Step& s : steps) {
        const TCellPos got = StepCell(g, s.from, s.dCol, s.dRow);
        EXPECT_EQ(got, s.to) << "from " << s.from.Col << "," << s.from.Row << " by " << s.dCol
                             << "," << s.dRow << " got " << got.Col << "," << got.Row;
    }
}

}  // namespace
