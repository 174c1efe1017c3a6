"""Writes the host checks' synthetic breaks: 16-bit stereo WAV, the same signal on both channels."""
import struct
import wave


def write_stereo16(path, samples, rate):
    frames = bytearray()
    for s in samples:
        v = int(round(max(-1.0, min(1.0, s)) * 32767))
        frames += struct.pack("<hh", v, v)
    with wave.open(path, "wb") as f:
        f.setnchannels(2)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(bytes(frames))
