#!/usr/bin/env python3
"""Checks audio Ardour exported from the check's sessions. Prints its figures; exits 1 on a failure.

  check_exports.py grid <export.wav> <bpm> <label>    steps sound on the host's eighth-note grid
  check_exports.py same <a.wav> <b.wav> <label> <min correlation>
  check_exports.py notes <export.wav> <bpm> <label>   the MIDI region's notes play their slices
Lines starting "figure:" carry the measured figures.
"""

import array
import math
import os
import sys
import wave

# No bytecode cache next to the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_files  # noqa: E402

ONSET_LEVEL = 0.05  # an attack reaches this...
QUIET_LEVEL = 0.01  # ...after at least QUIET_SECONDS below this
QUIET_SECONDS = 0.010
TOLERANCE_SECONDS = 0.001


def read(path):
    with wave.open(path, "rb") as f:
        if f.getsampwidth() != 2:
            sys.exit("%s: expected 16-bit samples" % path)
        channels, rate = f.getnchannels(), f.getframerate()
        data = array.array("h", f.readframes(f.getnframes()))
    if sys.byteorder != "little":
        data.byteswap()
    frames = len(data) // channels
    # The louder channel of each frame: onsets and silence read the same in either channel.
    level = [max(abs(data[i * channels + c]) for c in range(channels)) / 32768.0 for i in range(frames)]
    mono = [sum(data[i * channels + c] for c in range(channels)) / (32768.0 * channels) for i in range(frames)]
    return rate, level, mono


def onsets(level, rate):
    """Samples where sound starts after a quiet stretch: the first sample at QUIET_LEVEL or more,
    where ONSET_LEVEL follows within 2 ms. The file's start counts as quiet unless sound is already
    there on its first sample: that began before the file, at no time the file can tell."""
    quiet_needed = int(QUIET_SECONDS * rate)
    rise = int(0.002 * rate)
    found = []
    quiet_run = quiet_needed
    # Last sample of the latest long enough quiet stretch, or None once an attack used it.
    quiet_end = -1 if level and level[0] < QUIET_LEVEL else None
    for n, a in enumerate(level):
        if a < QUIET_LEVEL:
            quiet_run += 1
            if quiet_run >= quiet_needed:
                quiet_end = n
            continue
        quiet_run = 0
        if a >= ONSET_LEVEL and quiet_end is not None:
            if n - quiet_end <= rise:
                found.append(quiet_end + 1)
            quiet_end = None
    return found


def peak(level, start, end):
    start, end = max(0, start), min(len(level), end)
    return max(level[start:end]) if end > start else 0.0


def grid(path, bpm, label):
    rate, level, _ = read(path)
    step = 60.0 / bpm / 2.0 * rate
    hits = onsets(level, rate)
    # Every eighth whose attack fits in the export, the first at the session start. Each claims the
    # nearest onset within half a step; onsets no step claims are sound starting off the grid.
    points = [k * step for k in range(int((len(level) - 0.05 * rate) / step) + 1)]
    claimed = {}
    for k, p in enumerate(points):
        near = [h for h in hits if abs(h - p) < step / 2]
        if near:
            claimed[k] = min(near, key=lambda h: abs(h - p))
    missing = [k for k in range(len(points)) if k not in claimed]
    strays = sorted(set(hits) - set(claimed.values()))
    errors_ms = {k: (h - points[k]) / rate * 1000.0 for k, h in claimed.items()}
    silent = [k for k, p in enumerate(points) if peak(level, int(p), int(p + step)) < ONSET_LEVEL]
    worst_ms = max((abs(e) for e in errors_ms.values()), default=float("inf"))
    print("  %d steps in %.2f s, %d onsets; %d steps without an onset, %d silent steps, %d onsets off the grid"
          % (len(points), len(level) / rate, len(hits), len(missing), len(silent), len(strays)))
    if errors_ms:
        print("  step timing errors: %+.3f to %+.3f ms (onset minus the host's eighth note)"
              % (min(errors_ms.values()), max(errors_ms.values())))
    print("  first onsets (ms): %s" % " ".join("%.2f" % (h / rate * 1000.0) for h in hits[:8]))
    ok = True
    if level and level[0] >= QUIET_LEVEL:
        # Ardour rolls a latency pre-roll before the session start, and what the plug-in played in it
        # still sounds at the first sample: no attack can rise out of quiet there, so step 0 is not
        # asked for one. Every later step still is, within 1 ms.
        print("  sound is already playing on the export's first sample (the host's pre-roll): "
              "step 0's attack cannot be seen")
        missing = [k for k in missing if k != 0]
    if silent:
        print("  FAIL: no sound in steps %s (of %d)" % (silent[:10], len(points)))
        ok = False
    if missing:
        print("  FAIL: no attack near steps %s (of %d)" % (missing[:10], len(points)))
        ok = False
    late = sorted(k for k, e in errors_ms.items() if abs(e) > TOLERANCE_SECONDS * 1000.0)
    if late:
        print("  FAIL: steps %s start more than 1 ms off the host's eighth notes" % late[:10])
        ok = False
    if strays:
        print("  FAIL: sound starts off the grid at (ms) %s" % [round(h / rate * 1000.0, 2) for h in strays[:10]])
        ok = False
    print("figure: %s worst step timing error = %.3f ms over %d steps with an onset, %d of %d steps without"
          % (label, worst_ms, len(errors_ms), len(missing), len(points)))
    return ok


def envelope(mono, rate, seconds=0.005):
    size = int(seconds * rate)
    return [math.sqrt(sum(x * x for x in mono[i : i + size]) / size) for i in range(0, len(mono) - size + 1, size)]


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    return cov / math.sqrt(va * vb) if va > 0 and vb > 0 else 0.0


def same(path_a, path_b, label, minimum):
    rate_a, _, mono_a = read(path_a)
    rate_b, _, mono_b = read(path_b)
    if rate_a != rate_b:
        print("  FAIL: %s: sample rates differ (%d, %d)" % (label, rate_a, rate_b))
        return False
    r = correlation(envelope(mono_a, rate_a), envelope(mono_b, rate_b))
    n = min(len(mono_a), len(mono_b))
    largest = max(abs(x - y) for x, y in zip(mono_a[:n], mono_b[:n]))
    print("  %s: largest sample difference %.4f, lengths %d / %d" % (label, largest, len(mono_a), len(mono_b)))
    print("figure: %s envelope correlation = %.4f" % (label, r))
    if len(mono_a) != len(mono_b):
        print("  FAIL: %s: the exports differ in length" % label)
        return False
    if not r >= minimum:
        print("  FAIL: %s: envelope correlation %.4f is below %.2f" % (label, r, minimum))
        return False
    return True


def frequency(mono, rate, start, seconds=0.025):
    """Zero-crossing frequency of the stretch after an attack, interpolated between samples."""
    part = mono[start : start + int(seconds * rate)]
    crossings = []
    for i in range(1, len(part)):
        if (part[i - 1] < 0.0) != (part[i] < 0.0) and part[i] != part[i - 1]:
            crossings.append(i - 1 + part[i - 1] / (part[i - 1] - part[i]))
    if len(crossings) < 3:
        return 0.0
    return (len(crossings) - 1) / 2.0 / ((crossings[-1] - crossings[0]) / rate)


def notes(path, bpm, label):
    rate, level, mono = read(path)
    hits = onsets(level, rate)
    expected = [(beat * 60.0 / bpm * rate, note) for beat, _, note in session_files.NOTES]
    ok = True
    before = peak(level, 0, int(expected[0][0] - 0.002 * rate))
    print("  peak before the first note %.4f; onsets (ms): %s"
          % (before, " ".join("%.2f" % (h / rate * 1000.0) for h in hits)))
    if before >= QUIET_LEVEL:
        print("  FAIL: sound before the first note")
        ok = False
    ratios = []
    worst = 0.0
    for at, note in expected:
        nearest = min(hits, key=lambda h: abs(h - at)) if hits else None
        error_ms = abs(nearest - at) / rate * 1000.0 if nearest is not None else float("inf")
        worst = max(worst, error_ms)
        if error_ms > TOLERANCE_SECONDS * 1000.0:
            print("  FAIL: note %d at %.2f ms: nearest onset %.3f ms away" % (note, at / rate * 1000.0, error_ms))
            ok = False
            continue
        slice_index = note % session_files.EIGHTHS
        heard = frequency(mono, rate, nearest + int(0.001 * rate))
        ratios.append(heard / session_files.click_frequency(slice_index))
        print("  note %d at %.2f ms: onset %+.3f ms, slice %d, %.1f Hz heard, %.1f Hz in the break"
              % (note, at / rate * 1000.0, (nearest - at) / rate * 1000.0, slice_index, heard,
                 session_files.click_frequency(slice_index)))
    strays = [h for h in hits if min(abs(h - at) for at, _ in expected) > 0.005 * rate]
    if strays:
        print("  FAIL: sound starts where no note is, at (ms) %s" % [round(h / rate * 1000.0, 2) for h in strays])
        ok = False
    # Each note plays its own slice: the pitch heard over the pitch in the break is the same for all
    # (the player may resample every slice alike); a wrong slice is at least 12 % off.
    if ratios and (min(ratios) <= 0.0 or max(ratios) / min(ratios) > 1.04):
        print("  FAIL: the notes do not play their slices (pitch ratios %s)" % ["%.3f" % r for r in ratios])
        ok = False
    print("figure: %s worst note timing error = %.3f ms" % (label, worst))
    return ok


def main(argv):
    if len(argv) == 4 and argv[0] == "grid":
        ok = grid(argv[1], float(argv[2]), argv[3])
    elif len(argv) == 5 and argv[0] == "same":
        ok = same(argv[1], argv[2], argv[3], float(argv[4]))
    elif len(argv) == 4 and argv[0] == "notes":
        ok = notes(argv[1], float(argv[2]), argv[3])
    else:
        sys.exit(__doc__)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main(sys.argv[1:])
