/*
 * Converts slice analyzer options to and from a ValueTree, and detection methods between names and
 * 1-based selector ids. toTree writes all nine properties, while applyTree overlays only those
 * present onto the options passed in, so a partial tree leaves the rest as they were. Unknown
 * names turn into a fixed default instead of an error.
 */
#include "presets/OnsetSettingsState.h"

#include "presets/StateNumbers.h"

namespace OnsetSettingsState
{
namespace
{
// These strings are the keys inside the trees; after a rename, applyTree would no longer find the
// value in a tree written earlier.
const juce::Identifier onsetSettingsType("OnsetSettings");
const juce::Identifier methodProperty("method");
const juce::Identifier optimizeProperty("optimize");
const juce::Identifier optimizeWindowProperty("optimizeWindowMs");
const juce::Identifier consensusClusterProperty("consensusCluster");
const juce::Identifier useMinimumSpacingProperty("useMinimumSpacing");
const juce::Identifier minimumSpacingProperty("minimumSpacingMs");
const juce::Identifier refinementProperty("refinement");
const juce::Identifier snapAutoSlicesProperty("snapAutoSlices");
const juce::Identifier snapMarkersProperty("snapMarkers");

// In selector order: item id n is entry n - 1.
const char* const methods[numMethods] = {"hfc",      "energy", "complex", "phase",    "wphase",
                                         "specdiff", "kl",     "mkl",     "specflux", "consensus"};
} // namespace

juce::String methodForId(int itemId)
{
    // An id outside 1 to numMethods, such as 0, gives "hfc"; the check also keeps the array index
    // in range.
    return itemId >= 1 && itemId <= numMethods ? methods[itemId - 1] : methods[0];
}

// The match is exact and case-sensitive: "energy" gives 2, while "Energy" or an empty string ends
// at 1, the id of "hfc".
int idForMethod(const juce::String& method)
{
    for (int i = 0; i < numMethods; ++i)
        if (method == methods[i])
            return i + 1;
    return 1;
}

juce::String refinementName(Onsets::Refinement refinement)
{
    return refinement == Onsets::Refinement::varianceSplit ? "variance" : "attack";
}

Onsets::Refinement refinementForName(const juce::String& name)
{
    // Everything but the exact "variance", an empty string included, reads as attackStart.
    return name == "variance" ? Onsets::Refinement::varianceSplit : Onsets::Refinement::attackStart;
}

juce::ValueTree toTree(const Onsets::SliceAnalyzerOptions& settings)
{
    juce::ValueTree tree(onsetSettingsType);
    // The round trip through the id lets only names from the table into the tree: an unknown
    // method is written as "hfc".
    tree.setProperty(methodProperty, methodForId(idForMethod(settings.method)), nullptr);
    tree.setProperty(optimizeProperty, settings.optimize, nullptr);
    tree.setProperty(optimizeWindowProperty, settings.optimizeWindowMs, nullptr);
    tree.setProperty(consensusClusterProperty, settings.consensusCluster, nullptr);
    tree.setProperty(useMinimumSpacingProperty, settings.useMinimumSpacing, nullptr);
    tree.setProperty(minimumSpacingProperty, settings.minimumSpacingMs, nullptr);
    tree.setProperty(refinementProperty, refinementName(settings.refinement), nullptr);
    // The last two keys differ from their fields: snapAutoSlices holds snapToZeroCrossings,
    // snapMarkers holds snapHandEdits. applyTree has to keep the same pairing.
    tree.setProperty(snapAutoSlicesProperty, settings.snapToZeroCrossings, nullptr);
    tree.setProperty(snapMarkersProperty, settings.snapHandEdits, nullptr);
    return tree;
}

Onsets::SliceAnalyzerOptions applyTree(const juce::ValueTree& tree, Onsets::SliceAnalyzerOptions current)
{
    if (!tree.isValid() || !tree.hasType(onsetSettingsType))
        return current;

    // A missing method keeps the current one, but a present, unknown one resets it to "hfc".
    if (tree.hasProperty(methodProperty))
        current.method = methodForId(idForMethod(tree[methodProperty].toString()));
    if (tree.hasProperty(optimizeProperty))
        current.optimize = static_cast<bool>(tree[optimizeProperty]);
    if (tree.hasProperty(optimizeWindowProperty))
        current.optimizeWindowMs = static_cast<double>(tree[optimizeWindowProperty]);
    if (tree.hasProperty(consensusClusterProperty))
        current.consensusCluster = StateNumbers::toInt(tree[consensusClusterProperty]);
    if (tree.hasProperty(useMinimumSpacingProperty))
        current.useMinimumSpacing = static_cast<bool>(tree[useMinimumSpacingProperty]);
    if (tree.hasProperty(minimumSpacingProperty))
        current.minimumSpacingMs = static_cast<double>(tree[minimumSpacingProperty]);
    if (tree.hasProperty(refinementProperty))
        current.refinement = refinementForName(tree[refinementProperty].toString());
    if (tree.hasProperty(snapAutoSlicesProperty))
        current.snapToZeroCrossings = static_cast<bool>(tree[snapAutoSlicesProperty]);
    if (tree.hasProperty(snapMarkersProperty))
        current.snapHandEdits = static_cast<bool>(tree[snapMarkersProperty]);
    return current;
}
} // namespace OnsetSettingsState
