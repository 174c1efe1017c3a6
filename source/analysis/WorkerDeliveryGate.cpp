/*
 * Clears a shared flag on the worker's exit signal; token holders can still read it after the gate
 * is destroyed.
 */
#include "analysis/WorkerDeliveryGate.h"

WorkerDeliveryGate::WorkerDeliveryGate(juce::Thread& w)
    : worker(w), open(std::make_shared<std::atomic<bool>>(true))
{
    worker.addListener(this);
}

WorkerDeliveryGate::~WorkerDeliveryGate()
{
    worker.removeListener(this);
}

void WorkerDeliveryGate::exitSignalSent()
{
    open->store(false);
}
