#pragma once

#include <functional>
#include <vector>

class VorloAudioProcessor;

// Applies slice edits (marker gestures, even slicing) to the player and keeps the "numSlices" parameter equal
// to the player's slice count, so the audio thread never re-divides an edited map evenly.
class SliceEditController
{
public:
    explicit SliceEditController(VorloAudioProcessor& processor);

    // A left click on a slice: plays it as the player's current state allows.
    void auditionSlice(int sliceIndex);

    // A dragged marker; the slice count stays.
    void moveMarker(int markerIndex, float position);

    // Each returns true when the slice map changed (and with it "numSlices").
    bool removeMarker(int markerIndex);
    bool addMarker(float position);

    // Slices evenly into the current "numSlices".
    void sliceEvenly();

    // The player's boundaries are those of an even division into its slice count.
    bool isEvenlySliced() const;
    static bool isEvenDivision(const std::vector<float>& positions, int numSlices);

    // While it returns true (an analysis is placing markers), adding and removing are refused.
    std::function<bool()> isAutoSliceRunning;
    // While it returns true, a moved or added marker lands on the nearest zero crossing of the
    // playing audio within 2 ms (or its quietest sample there).
    std::function<bool()> snapsToZeroCrossings;

private:
    bool install(const std::vector<float>& positions);
    // `position` snapped when snapping is on, kept strictly between the two neighbours.
    float placed(float position, float lowNeighbour, float highNeighbour) const;

    VorloAudioProcessor& processor;
};
