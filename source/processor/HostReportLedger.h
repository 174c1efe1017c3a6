#pragma once

#include "processor/ParameterIds.h"

#include <array>
#include <cmath>
#include <cstddef>

// The value the instance last reported to the host for each parameter. A host may keep a report
// and hand it back later, even after a restore that came after it (JUCE's VST3 host does so for
// reports from a thread other than its own). So a restore that leaves a reported parameter at
// another value makes it due: the host has to hear the restored value again, after the old one.
// Not thread-safe: the owner serialises every call.
class HostReportLedger
{
public:
    // Values this close are the same value, snapped by the parameter or not.
    static bool same(float a, float b) noexcept { return std::abs(a - b) <= 1.0e-6f; }

    void reported(int index, float normalisedValue) noexcept
    {
        if (index < 0 || index >= numParams)
            return;
        auto& e = entries[static_cast<size_t>(index)];
        e.lastReport = normalisedValue;
        e.reportedSinceRestore = true;
    }

    // At the end of a restore; valueOf(index) is the normalised value the restore left.
    template <typename ValueOf> void restoreEnded(ValueOf&& valueOf)
    {
        anyDue = false;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            auto& e = entries[i];
            if (e.reportedSinceRestore)
            {
                e.reportedSinceRestore = false;
                e.heldByHost = e.lastReport;
                e.due = true;
            }
            // Still due from an earlier restore: the old report may still be held.
            if (e.due)
            {
                e.restored = valueOf(static_cast<int>(i));
                e.due = !same(e.restored, e.heldByHost);
                anyDue = anyDue || e.due;
            }
        }
    }

    // Hands each due parameter over once: tell(index, restored value, the report the host may hold).
    template <typename Tell> void tellDue(Tell&& tell)
    {
        if (!anyDue)
            return;
        anyDue = false;
        for (size_t i = 0; i < entries.size(); ++i)
            if (auto& e = entries[i]; e.due)
            {
                e.due = false;
                tell(static_cast<int>(i), e.restored, e.heldByHost);
            }
    }

    // Every due parameter, left due: each(index, restored value, the report the host may hold).
    template <typename Each> void forEachDue(Each&& each) const
    {
        if (!anyDue)
            return;
        for (size_t i = 0; i < entries.size(); ++i)
            if (const auto& e = entries[i]; e.due)
                each(static_cast<int>(i), e.restored, e.heldByHost);
    }

private:
    struct Entry
    {
        float lastReport = 0.0f;
        float heldByHost = 0.0f;
        float restored = 0.0f;
        bool reportedSinceRestore = false;
        bool due = false;
    };

    std::array<Entry, numParams> entries{};
    bool anyDue = false;
};
