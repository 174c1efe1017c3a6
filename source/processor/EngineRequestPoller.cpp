/*
 * Hands each raised request to its connected action, in a fixed order.
 */
#include "processor/EngineRequestPoller.h"

void EngineRequestPoller::poll()
{
    // The exchange comes first, so a request is used up even when no action is connected.
    if (requests.autoSliceRequested.exchange(false) && onAutoSlice)
        onAutoSlice();
    if (requests.evenSlicesRequested.exchange(false) && onEvenSlices)
        onEvenSlices();
    if (requests.fileNavigatorRequested.exchange(false) && onNavigate)
        onNavigate(static_cast<double>(requests.fileNavigatorValue.load()));
}
