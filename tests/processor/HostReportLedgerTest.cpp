/*
 * Replays short scripts against a HostReportLedger and checks which parameters it hands over as
 * due. A script mixes reports of values to the host, restores that leave the parameters at given
 * values, and tells that drain what is due. Whatever the tells hand over is gathered in order and
 * compared with the expected list at the end, so a missing, extra, repeated or misplaced entry
 * fails the case.
 */
#include "processor/HostReportLedger.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

namespace
{
// One action in a script. Which members count depends on `kind`: a report uses `index` and
// `value`, a restore uses `values` alone, so the zeros written before its map are just fillers,
// and a tell uses none of them.
struct Step
{
    enum Kind
    {
        report,  // the host hears `value` for `index`
        restore, // a restore ends, leaving `values`
        tell,    // the drain hands over what is due
    };
    Kind kind;
    int index = 0;
    float value = 0.0f;
    std::map<int, float> values{}; // what a restore leaves; parameters not named are at 0
};

using Told = std::tuple<int, float, float>; // index, restored value, report the host may hold

struct LedgerCase
{
    const char* name;
    std::vector<Step> steps;
    std::vector<Told> told; // everything the tells handed over, in order
};
} // namespace

TEST(HostReportLedger, MakesDueExactlyTheReportsARestoreLeftBehind)
{
    // The ledger has to compare with a tolerance: 0.25f + 1.0e-7f is a different float from 0.25f,
    // a few steps above it, yet must not become due. Index 2 reported at 0.0f shows that a report
    // of zero still differs from no report.
    const std::vector<LedgerCase> cases{
        {"a report the restore moved away from is due once",
         {{Step::report, 3, 0.5f}, {Step::restore, 0, 0, {{3, 0.25f}}}, {Step::tell}, {Step::tell}},
         {{3, 0.25f, 0.5f}}},
        {"a report the restore kept is not due",
         {{Step::report, 3, 0.25f}, {Step::restore, 0, 0, {{3, 0.25f}}}, {Step::tell}},
         {}},
        {"the same value snapped by the parameter is not due",
         {{Step::report, 3, 0.25f + 1.0e-7f}, {Step::restore, 0, 0, {{3, 0.25f}}}, {Step::tell}},
         {}},
        {"a parameter never reported is never due", {{Step::restore, 0, 0, {{3, 0.25f}}}, {Step::tell}}, {}},
        {"the last of several reports is what the host holds",
         {{Step::report, 3, 0.5f},
          {Step::report, 3, 0.75f},
          {Step::restore, 0, 0, {{3, 0.25f}}},
          {Step::tell}},
         {{3, 0.25f, 0.75f}}},
        {"a second restore before the tell keeps the old report and takes the newer value",
         {{Step::report, 3, 0.5f},
          {Step::restore, 0, 0, {{3, 0.25f}}},
          {Step::restore, 0, 0, {{3, 0.125f}}},
          {Step::tell}},
         {{3, 0.125f, 0.5f}}},
        {"a second restore back to the reported value ends the debt",
         {{Step::report, 3, 0.5f},
          {Step::restore, 0, 0, {{3, 0.25f}}},
          {Step::restore, 0, 0, {{3, 0.5f}}},
          {Step::tell}},
         {}},
        {"reports before an earlier, told restore do not count again",
         {{Step::report, 3, 0.5f},
          {Step::restore, 0, 0, {{3, 0.25f}}},
          {Step::tell},
          {Step::restore, 0, 0, {{3, 0.125f}}},
          {Step::tell}},
         {{3, 0.25f, 0.5f}}},
        {"several parameters come in index order",
         {{Step::report, 7, 1.0f},
          {Step::report, 2, 0.0f},
          {Step::report, 5, 0.3f},
          {Step::restore, 0, 0, {{7, 0.5f}, {2, 0.5f}, {5, 0.3f}}},
          {Step::tell}},
         {{2, 0.5f, 0.0f}, {7, 0.5f, 1.0f}}},
        {"indices outside the parameters are ignored",
         {{Step::report, -1, 0.5f}, {Step::report, numParams, 0.5f}, {Step::restore}, {Step::tell}},
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new ledger for each case keeps reports and debts of one script out of the next.
        HostReportLedger ledger;
        std::vector<Told> told;
        for (const auto& step : c.steps)
            switch (step.kind)
            {
                case Step::report:
                    ledger.reported(step.index, step.value);
                    break;
                case Step::restore:
                    // The ledger is given a lookup rather than a list of changes, so it decides
                    // itself which indices to ask about.
                    ledger.restoreEnded(
                        [&step](int index)
                        {
                            const auto it = step.values.find(index);
                            return it != step.values.end() ? it->second : 0.0f;
                        });
                    break;
                case Step::tell:
                    ledger.tellDue([&told](int index, float restored, float held)
                                   { told.emplace_back(index, restored, held); });
                    break;
            }
        // The tuples compare floats exactly, so restored and held values must come back unrounded.
        EXPECT_EQ(told, c.told);
    }
}
