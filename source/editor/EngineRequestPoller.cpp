/*
 * Takes each request before testing its callback, so one raised while no action is connected is
 * dropped, not kept.
 */
#include "editor/EngineRequestPoller.h"

void EngineRequestPoller::poll()
{
    if (flags.autoSliceRequested.exchange(false) && onAutoSlice)
        onAutoSlice();
    if (flags.evenSlicesRequested.exchange(false) && onEvenSlices)
        onEvenSlices();
    if (flags.fileNavigatorRequested.exchange(false) && onNavigate)
        onNavigate(static_cast<double>(flags.fileNavigatorValue.load()));
}
