#!/usr/bin/env python3
"""Test audio for transport-check.

  onsets.py break <out.wav> <bpm> <bars> <clicks>
      A 48 kHz stereo 16-bit break: <clicks> evenly spaced clicks over <bars> bars of 4/4, each an
      attack-free, exponentially decaying tone of its own pitch, so every even slice that starts
      on a click sounds different and has one sharp onset at its start.

  onsets.py grid <recording.wav> <bpm> <min steps>
      Finds the onsets in a recording and checks that they sit on the eighth-note grid of <bpm>.
      Exits 1 with the reason when they do not.
"""
import math
import os
import struct
import sys
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from wav16 import write_stereo16  # noqa: E402

RATE = 48000
TOLERANCE_MS = 1.0
BASE_HZ = 600.0
PITCH_STEP = 1.25  # far enough apart that a resampled slice keeps its own pitch class


def write_break(path, bpm, bars, clicks):
    length = round(bars * 4 * 60.0 / bpm * RATE)
    samples = [0.0] * length
    decay = 0.004 * RATE
    for k in range(clicks):
        start = round(k * length / clicks)
        hz = BASE_HZ * PITCH_STEP ** k
        for n in range(min(round(0.04 * RATE), length - start)):
            samples[start + n] = 0.8 * math.sin(2 * math.pi * hz * n / RATE) * math.exp(-n / decay)
    write_stereo16(path, samples, RATE)
    print(f"break: {length} frames, {clicks} clicks from {BASE_HZ:.0f} Hz, {bars} bars at {bpm:g} BPM")


def read_mono_peak(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise SystemExit(f"{path}: expected 16-bit samples, got {8 * w.getsampwidth()}-bit")
        channels, rate = w.getnchannels(), w.getframerate()
        raw = w.readframes(w.getnframes())
    values = struct.unpack(f"<{len(raw) // 2}h", raw)
    # The channel with the larger magnitude at each frame, keeping its sign for the pitch estimate.
    mono = []
    for i in range(0, len(values) - channels + 1, channels):
        frame = values[i:i + channels]
        mono.append(max(frame, key=abs) / 32768.0)
    return mono, rate


def find_onsets(x, rate, peak):
    """Onsets are threshold crossings after the signal has been quiet for a while, so one click's
    decaying cycles count once and a recording that starts inside a click does not count it."""
    high, low, floor = 0.3 * peak, 0.05 * peak, 0.01 * peak
    quiet_needed = round(0.010 * rate)
    release = math.exp(-1.0 / (0.002 * rate))
    env, quiet, armed, last_floor = 0.0, 0, False, -1
    onsets = []
    for n, v in enumerate(x):
        a = abs(v)
        env = max(a, env * release)
        if env < floor:
            last_floor = n
        if armed and a >= high:
            # The onset is where the sound left the floor, not where it crossed the threshold,
            # which would depend on the click's pitch and on any fade-in.
            onsets.append(last_floor + 1)
            armed, quiet = False, 0
        elif env < low:
            quiet += 1
            if quiet >= quiet_needed:
                armed = True
        else:
            quiet = 0
    return onsets


def pitch_at(x, rate, onset):
    """Frequency from the rising zero crossings in the first 6 ms after the onset."""
    begin, end = onset + round(0.0003 * rate), min(len(x), onset + round(0.006 * rate))
    crossings = []
    for n in range(begin, end - 1):
        if x[n] <= 0.0 < x[n + 1]:
            crossings.append(n + x[n] / (x[n] - x[n + 1]))
    if len(crossings) < 2:
        return None
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])


def pitch_classes(pitches):
    classes = []
    for p in sorted(pitches):
        if not classes or p > classes[-1] * 1.1:
            classes.append(p)
    return len(classes)


def check_grid(path, bpm, min_steps):
    x, rate = read_mono_peak(path)
    if rate != RATE:
        raise SystemExit(f"{path}: recorded at {rate} Hz, expected {RATE}")
    seconds = len(x) / rate
    peak = max((abs(v) for v in x), default=0.0)
    peak_db = 20 * math.log10(peak) if peak > 0 else float("-inf")
    print(f"recording: {seconds:.2f} s, peak {peak_db:.1f} dBFS")
    if peak < 10 ** (-60 / 20):
        print("FAIL: the recording is silent: the plug-in played nothing while the transport rolled")
        return 1

    eighth = 60.0 / bpm / 2 * rate
    tolerance = TOLERANCE_MS / 1000 * rate
    onsets = find_onsets(x, rate, peak)
    print(f"steps: {len(onsets)} onsets (eighth at {bpm:g} BPM = {eighth:.1f} samples)")
    failures = []
    if len(onsets) < min_steps:
        failures.append(f"{len(onsets)} onsets in {seconds:.1f} s, expected at least {min_steps}"
                        f" (one per eighth would be {seconds * rate / eighth:.0f})")
    if len(onsets) < 2:
        failures.append("too few onsets to measure intervals")
        for failure in failures:
            print(f"FAIL: {failure}")
        return 1

    intervals = [b - a for a, b in zip(onsets, onsets[1:])]
    errors = [abs(d - round(d / eighth) * eighth) if round(d / eighth) >= 1 else math.inf for d in intervals]
    worst_at = max(range(len(errors)), key=lambda i: errors[i])
    worst = errors[worst_at]
    print(f"intervals: worst error {worst / rate * 1000:.3f} ms, in eighths:"
          f" {' '.join(f'{d / eighth:.2f}' for d in intervals)}")
    if worst > tolerance:
        d = intervals[worst_at]
        if math.isinf(worst):
            failures.append(f"interval {worst_at + 1} is {d} samples, less than an eighth at {bpm:g} BPM")
        else:
            failures.append(f"interval {worst_at + 1} is {d} samples, {worst / rate * 1000:.3f} ms off"
                            f" a whole number of eighths at {bpm:g} BPM")

    # Intervals alone allow a slow drift; every onset must also sit on one common grid.
    residuals = []
    for t in onsets:
        offset = (t - onsets[0]) / eighth
        residuals.append((offset - round(offset)) * eighth)
    spread = (max(residuals) - min(residuals)) / 2
    print(f"grid: onsets within +-{spread / rate * 1000:.3f} ms of one eighth-note grid")
    if spread > tolerance:
        failures.append(f"the onsets drift off a single {bpm:g} BPM eighth-note grid by"
                        f" {spread / rate * 1000:.3f} ms")

    pitches = [p for p in (pitch_at(x, rate, t) for t in onsets) if p]
    distinct = pitch_classes(pitches)
    print(f"slices: {distinct} distinct pitch{'' if distinct == 1 else 'es'} among {len(onsets)} steps:"
          f" {' '.join(f'{p:.0f}' for p in pitches[:12])}{' ...' if len(pitches) > 12 else ''} Hz")
    if distinct < 4:
        failures.append(f"only {distinct} different slices sounded: the steps do not move through the slices")

    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


def main(argv):
    if len(argv) == 6 and argv[1] == "break":
        write_break(argv[2], float(argv[3]), int(argv[4]), int(argv[5]))
        return 0
    if len(argv) == 5 and argv[1] == "grid":
        return check_grid(argv[2], float(argv[3]), int(argv[4]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
