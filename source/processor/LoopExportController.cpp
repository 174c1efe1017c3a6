/*
 * Runs one loop export at a time: the message thread captures the live settings into a request, a
 * worker thread renders and writes the files, and an Outcome posted back to the message thread
 * becomes `last`. Tickets tie the steps together, so callers ask about a render by number and
 * never touch the worker.
 */
#include "processor/LoopExportController.h"

#include "analysis/WorkerDeliveryGate.h"
#include "processor/LoopFileWriter.h"
#include "processor/NewFiles.h"
#include "processor/VorloAudioProcessor.h"

class LoopExportController::Worker final : public juce::Thread
{
public:
    Worker(int ticketIn, LoopRenderer::Request requestIn, juce::File folderIn, juce::String stemIn,
           juce::WeakReference<LoopExportController> ownerIn)
        : juce::Thread("LoopRenderThread"), ticket(ticketIn), request(std::move(requestIn)),
          folder(std::move(folderIn)), stem(std::move(stemIn)), owner(std::move(ownerIn)),
          twin(std::make_unique<VorloAudioProcessor>(VorloAudioProcessor::Offline{}))
    {
    }

    // run() reads the members, so the thread has to end before they are destroyed; the wait lasts
    // up to four seconds.
    ~Worker() override { stopThread(4000); }

    void run() override
    {
        Outcome outcome;
        outcome.ticket = ticket;
        const auto render = LoopRenderer::render(request, *twin, [this] { return !threadShouldExit(); });
        // A render that was given up writes no file and posts nothing, so neither callback hears
        // of its ticket.
        if (!render.complete)
            return;

        const auto audio = LoopFileWriter::writeNewFile(NewFiles::wav24(render.audio, render.sampleRate),
                                                        folder, stem, ".wav");
        if (!audio.ok())
            outcome.error = "The loop was not saved. " + audio.error;
        else
        {
            outcome.audio = audio.file;
            // The MIDI file takes the name the WAV really got, so a numbered WAV is matched by its
            // MIDI file. If only this write fails, the outcome carries both the audio file and an
            // error.
            const auto midi = LoopFileWriter::writeNewFile(LoopFileWriter::encodeMidi(render), folder,
                                                           audio.file.getFileNameWithoutExtension(), ".mid");
            if (midi.ok())
                outcome.midi = midi.file;
            else
                outcome.error = "The loop's MIDI file was not saved. " + midi.error;
        }

        juce::MessageManager::callAsync(
            [target = owner, open = gate.token(), delivered = std::move(outcome)]() mutable
            {
                if (open->load() && target != nullptr)
                    target->finished(std::move(delivered));
            });
    }

    const int ticket;

private:
    LoopRenderer::Request request;
    juce::File folder;
    juce::String stem;
    juce::WeakReference<LoopExportController> owner;
    // Made here on the message thread and freed with the worker, on it too.
    std::unique_ptr<VorloAudioProcessor> twin;
    WorkerDeliveryGate gate{*this};
};

LoopExportController::LoopExportController(VorloAudioProcessor& p, std::function<juce::String()> name,
                                           std::function<void(const juce::String&)> failure)
    : processor(p), breakName(std::move(name)), onFailure(std::move(failure)),
      folder([] { return juce::File::getSpecialLocation(juce::File::tempDirectory); }),
      seed(juce::Random::getSystemRandom().nextInt64() & 0xffffffffu)
{
}

LoopExportController::~LoopExportController()
{
    stopWorker();
}

void LoopExportController::stopWorker()
{
    if (worker != nullptr)
    {
        worker->signalThreadShouldExit();
        worker.reset();
    }
}

int LoopExportController::startRender()
{
    // With nothing loaded this returns before stopWorker(), so a render already under way goes on.
    auto request = LoopRenderer::capture(processor, barsToRender, seed);
    if (!LoopRenderer::hasAudio(request))
    {
        if (onFailure)
            onFailure("There is no loop to render: no sample is loaded.");
        return 0;
    }

    stopWorker();
    auto name = breakName ? juce::File::createLegalFileName(breakName()) : juce::String();
    if (name.isEmpty())
        name = "vorlo";
    // Read before the request is moved into the worker. One bar gives "vorlo loop 1 bar", four
    // give "vorlo loop 4 bars".
    const auto bars = request.bars;
    const auto stem = name + " loop " + juce::String(bars) + (bars == 1 ? " bar" : " bars");

    const int ticket = nextTicket++;
    worker = std::make_unique<Worker>(ticket, std::move(request), folder(), stem, this);
    worker->startThread();
    return ticket;
}

bool LoopExportController::isRendering() const noexcept
{
    // A finished worker stays in place until the next start, so its existence alone does not mean
    // that it is still rendering.
    return worker != nullptr && !finishedTicket(worker->ticket);
}

juce::File LoopExportController::fileFor(int ticket, Format format) const
{
    // `last` starts out with ticket 0, so 0 needs its own test. Only the latest outcome is kept;
    // older tickets get no file.
    if (ticket == 0 || last.ticket != ticket)
        return {};
    const auto& file = format == Format::audio ? last.audio : last.midi;
    return file.existsAsFile() ? file : juce::File();
}

void LoopExportController::finished(Outcome outcome)
{
    // Stored before the callbacks, so fileFor() and isRendering() already answer for this ticket
    // inside them.
    last = std::move(outcome);
    if (last.error.isNotEmpty() && onFailure)
        onFailure(last.error);
    if (onFinished)
        onFinished(last.ticket);
}
