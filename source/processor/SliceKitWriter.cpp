/*
 * Renders a kit's slices to WAV files with short fades, describes them in an SFZ text that maps
 * one key to each slice, and puts the result on disk. Both writers check the audio and the slices,
 * make the target folder, and write under a temporary dotted name inside it. Only when the content
 * is complete is it moved to its final name, so a half-written kit or slice never appears under
 * that name. Failures come back as a message in the result.
 */
#include "processor/SliceKitWriter.h"

#include "engine/FadeCurve.h"
#include "engine/SliceMap.h"
#include "processor/MidiSequenceExporter.h"
#include "processor/NewFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace
{
using Written = SliceKitWriter::Written;

Written failure(const juce::String& message)
{
    return {juce::Result::fail(message), {}};
}

juce::String quoted(const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

juce::Result checkAudio(const SliceKitWriter::Kit& kit)
{
    // Written as a negated comparison so that a NaN sample rate is refused too.
    if (kit.audio == nullptr || kit.audio->getNumSamples() <= 0 || kit.audio->getNumChannels() <= 0 ||
        !(kit.sampleRate > 0.0))
        return juce::Result::fail("No sample is loaded.");
    return juce::Result::ok();
}

SliceMap::SampleRange sampleRangeOf(const SliceKitWriter::Kit& kit, int slice)
{
    // The slice must lie in 0 to numSlices - 1, because the boundary after it is read as well.
    const auto index = (size_t)slice;
    return SliceMap::sampleRange(kit.slicePositions[index], kit.slicePositions[index + 1],
                                 kit.audio->getNumSamples());
}

// Limits how many random temporary names a single slice tries when names are taken.
constexpr int nameAttempts = 16;

// Names the finished temporary (a folder or a file) with the first free name `choose` gives.
Written moveIntoPlace(const juce::File& temporary, const std::function<juce::File()>& choose,
                      const juce::String& what)
{
    juce::File placed;
    // The callback remembers the last name it offered, and on success that is the one returned to
    // the caller.
    const int error = NewFiles::moveIntoPlace(temporary,
                                              [&]
                                              {
                                                  placed = choose();
                                                  return placed;
                                              });
    if (error == 0)
        return {juce::Result::ok(), placed};
    return failure("Could not name " + what + ": " + NewFiles::describe(error));
}

juce::Result makeFolder(const juce::File& folder)
{
    // For a missing folder, the loop below climbs towards the root, which is its own parent and so
    // ends it, looking for a plain file in the path.
    if (folder.isDirectory())
        return juce::Result::ok();
    // The system would only say "exists" for a file on the way.
    for (auto above = folder; above.getFullPathName().isNotEmpty() && above != above.getParentDirectory();
         above = above.getParentDirectory())
        if (above.exists() && !above.isDirectory())
            return juce::Result::fail(quoted(above) + " is not a folder.");
    const auto made = folder.createDirectory();
    if (made.failed())
        return juce::Result::fail("Could not make the folder " + quoted(folder) + ": " +
                                  made.getErrorMessage());
    return juce::Result::ok();
}

juce::String decimals(double value)
{
    // Six decimals guarantee a point, so trimming zeros cannot eat into the whole part: 0.005000
    // becomes 0.005, and 10.000000 becomes 10.
    return juce::String(value, 6).trimCharactersAtEnd("0").trimCharactersAtEnd(".");
}
} // namespace

//==================================================================================================
// The kit's contents

int SliceKitWriter::numSlices(const Kit& kit) noexcept
{
    // Boundaries outnumber slices by one, so five positions make four slices; an empty list gives
    // 0 rather than -1.
    return juce::jmax(0, (int)kit.slicePositions.size() - 1);
}

int SliceKitWriter::keyForSlice(int slice) noexcept
{
    return slice + MidiSequenceExporter::baseNote;
}

int SliceKitWriter::fadeSamples(const Kit& kit, int sliceLength) noexcept
{
    // A fade that is not finite or is under 1 ms counts as 1 ms. The cap of 1.0e9 samples keeps
    // the rounding within int.
    const double ms = std::isfinite(kit.fadeMs) ? juce::jmax(1.0, kit.fadeMs) : 1.0;
    const auto requested = juce::roundToInt(juce::jmin(ms * kit.sampleRate / 1000.0, 1.0e9));
    // A quarter of the slice is the most a fade may take, so the two ends never overlap. At 48000
    // Hz, 5 ms asks for 240 samples; a slice of 400 gets 100, and one under 4 samples gets none.
    return juce::jlimit(0, juce::jmax(0, sliceLength / 4), requested);
}

juce::AudioBuffer<float> SliceKitWriter::sliceAudio(const Kit& kit, int slice)
{
    // The range's upper end is exclusive, so the length is the plain difference.
    const auto range = sampleRangeOf(kit, slice);
    const int length = range.hi - range.lo;
    const int channels = kit.audio->getNumChannels();
    juce::AudioBuffer<float> out(channels, length);
    for (int c = 0; c < channels; ++c)
        out.copyFrom(c, 0, *kit.audio, c, range.lo, length);

    const int fade = fadeSamples(kit, length);
    for (int k = 0; k < fade; ++k)
    {
        // One gain serves sample k and its mirror image from the end, which makes the fade-out the
        // fade-in reversed.
        const float gain = FadeCurve::rise((float)k / (float)fade);
        for (int c = 0; c < channels; ++c)
        {
            auto* samples = out.getWritePointer(c);
            samples[k] *= gain;
            samples[length - 1 - k] *= gain;
        }
    }
    return out;
}

juce::String SliceKitWriter::fileStem(const Kit& kit)
{
    // A leading dot would hide the files; the name may come from a file name of any kind.
    auto stem = juce::File::createLegalFileName(kit.name.trim()).trimCharactersAtStart(". ").trim();
    // A name made only of dots and spaces leaves nothing, hence the fallback.
    return stem.isEmpty() ? juce::String("break") : stem;
}

juce::String SliceKitWriter::sliceFileName(const Kit& kit, int slice)
{
    // The width comes from the highest index, with at least two digits, so names sort in slice
    // order: 8 slices run from 00 to 07, while 101 slices need three digits for 100.
    const int digits = juce::jmax(2, (int)juce::String(juce::jmax(0, numSlices(kit) - 1)).length());
    return fileStem(kit) + " " + juce::String(slice).paddedLeft('0', digits) + ".wav";
}

juce::String SliceKitWriter::sfzText(const Kit& kit)
{
    const int slices = numSlices(kit);
    juce::String text;
    text << "// " << fileStem(kit) << ": " << slices << (slices == 1 ? " slice" : " slices")
         << " from VORLO, each on the key that plays it there\n\n";

    // The instrument plays a slice alike at any velocity, and a note-off fades it over the crossfade.
    text << "<global>\namp_veltrack=0\n";
    // SFZ takes the release in seconds, so 5 ms is written as 0.005. The floor of 1 ms matches the
    // one in fadeSamples.
    text << "ampeg_release="
         << decimals(juce::jmax(1.0, std::isfinite(kit.fadeMs) ? kit.fadeMs : 1.0) / 1000.0) << "\n";
    // Looping modes ignore the note-off setting; it only decides between no_loop and one_shot for
    // the others.
    const bool loops = kit.mode == PlaybackMode::looping || kit.mode == PlaybackMode::pingPong;
    if (loops)
        text << "loop_mode=loop_continuous\n";
    else
        text << "loop_mode=" << (kit.noteOffReleases ? "no_loop" : "one_shot") << "\n";
    if (kit.mode == PlaybackMode::pingPong)
        text << "loop_type=alternate\n";

    for (int slice = 0; slice < slices; ++slice)
    {
        const int key = keyForSlice(slice);
        // A slice beyond the keyboard gets no region, though writeKit still writes its WAV file.
        if (key < 0 || key >= numKeys)
            continue;
        const auto range = sampleRangeOf(kit, slice);
        text << "\n<region>\nlokey=" << key << " hikey=" << key << " pitch_keycenter=" << key << "\n";
        // SFZ counts loop_end as the last sample played, so a slice of 400 samples ends its loop
        // at 399.
        if (loops)
            text << "loop_start=0 loop_end=" << (range.hi - range.lo - 1) << "\n";
        // Last on its line: a name may hold spaces.
        text << "sample=" << sliceFileName(kit, slice) << "\n";
    }
    return text;
}

//==================================================================================================
// Writing

juce::Result SliceKitWriter::writeNewFile(const juce::File& file, const void* data, size_t size)
{
    const int error = NewFiles::write(file, data, size);
    return error == 0 ? juce::Result::ok() : juce::Result::fail(NewFiles::describe(error));
}

SliceKitWriter::Written SliceKitWriter::writeKit(const Kit& kit, const juce::File& parent,
                                                 const FileWriter& customWriter)
{
    if (const auto checked = checkAudio(kit); checked.failed())
        return {checked, {}};
    if (numSlices(kit) < 1)
        return failure("The break has no slices.");
    if (const auto made = makeFolder(parent); made.failed())
        return {made, {}};
    // An empty writer means the default one, which creates real files.
    const FileWriter write = customWriter ? customWriter : FileWriter(&SliceKitWriter::writeNewFile);
    const auto cannotWrite = [&parent](const juce::String& cause)
    { return failure("Could not write the kit into " + quoted(parent) + ": " + cause); };

    // mkdtemp fills in the X characters in place, so the path has to live in a modifiable string.
    // The folder sits inside the parent, so the final move stays within one directory.
    auto pattern = parent.getChildFile(".vorlo-kit-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp(pattern.data()) == nullptr)
        return cannotWrite(NewFiles::describe(errno));
    const juce::File temporary(juce::String::fromUTF8(pattern.c_str()));
    const auto abandon = [&temporary, &cannotWrite](const juce::String& cause)
    {
        // Removes the slices written so far along with the folder, so a failed export leaves no
        // partial kit.
        temporary.deleteRecursively();
        return cannotWrite(cause);
    };

    for (int slice = 0; slice < numSlices(kit); ++slice)
    {
        // Slices are rendered and written one at a time, so only one encoded slice is held in
        // memory; an empty block means the encoding failed.
        const auto bytes = NewFiles::wav24(sliceAudio(kit, slice), kit.sampleRate);
        if (bytes.isEmpty())
            return abandon("the audio cannot be written as WAV");
        const auto result =
            write(temporary.getChildFile(sliceFileName(kit, slice)), bytes.getData(), bytes.getSize());
        if (result.failed())
            return abandon(result.getErrorMessage());
    }
    // The SFZ text comes last, once every sample it names has been written.
    const auto sfz = sfzText(kit).toStdString();
    const auto written = write(temporary.getChildFile(fileStem(kit) + ".sfz"), sfz.data(), sfz.size());
    if (written.failed())
        return abandon(written.getErrorMessage());

    ::chmod(temporary.getFullPathName().toRawUTF8(), 0755); // mkdtemp keeps it private
    const auto stem = fileStem(kit);
    // If the name is taken, a number in brackets is added, so an earlier export of the same break
    // is kept.
    return moveIntoPlace(
        temporary, [&parent, &stem] { return parent.getNonexistentChildFile(stem, "", true); }, "the kit");
}

SliceKitWriter::Written SliceKitWriter::writeSlice(const Kit& kit, int slice, const juce::File& folder,
                                                   const FileWriter& customWriter)
{
    if (const auto checked = checkAudio(kit); checked.failed())
        return {checked, {}};
    if (slice < 0 || slice >= numSlices(kit))
        return failure("There is no slice " + juce::String(slice) + ".");
    if (const auto made = makeFolder(folder); made.failed())
        return {made, {}};
    const FileWriter write = customWriter ? customWriter : FileWriter(&SliceKitWriter::writeNewFile);

    // Encoding comes before any file is created, so a failure here leaves nothing to tidy up.
    const auto bytes = NewFiles::wav24(sliceAudio(kit, slice), kit.sampleRate);
    if (bytes.isEmpty())
        return failure("The slice cannot be written as WAV.");

    const auto cannotWrite = [&folder](const juce::String& cause)
    { return failure("Could not write the slice into " + quoted(folder) + ": " + cause); };
    juce::File temporary;
    juce::Result result = juce::Result::ok();
    for (int attempt = 0; attempt < nameAttempts; ++attempt)
    {
        temporary = folder.getChildFile(
            ".vorlo-slice-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) +
            ".part");
        result = write(temporary, bytes.getData(), bytes.getSize());
        // Only a name that already exists is worth another try. It is recognised by its message
        // text, so a custom writer must report that case with the same description to get a retry.
        if (result.wasOk() || result.getErrorMessage() != NewFiles::describe(EEXIST))
            break;
    }
    // Reached with a failure either from another error at once or after all 16 names were taken.
    if (result.failed())
        return cannotWrite(result.getErrorMessage());

    // The extension is passed separately so that a number lands before it: a second "break 03.wav"
    // becomes "break 03 (2).wav".
    const auto stem = sliceFileName(kit, slice).dropLastCharacters(4); // without ".wav"
    return moveIntoPlace(
        temporary, [&folder, &stem] { return folder.getNonexistentChildFile(stem, ".wav", true); },
        "the slice");
}
