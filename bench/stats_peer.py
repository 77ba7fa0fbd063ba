#!/usr/bin/python3
"""What a user would pick instead of the program's loader: pandas read_csv of a statistics file
plus the same Gaussian smoothing with numpy. Prints its own time and a checksum of the result."""

import sys
import time

import numpy as np
import pandas as pd


def load(path):
    frames = pd.read_csv(path, sep=" ", header=None, skiprows=3,
                         names=["type", "quant", "kblocks", "mblocks", "ublocks", "length", "hlength"],
                         dtype={"type": "S1", "quant": np.int32, "kblocks": np.int32, "mblocks": np.int32,
                                "ublocks": np.int32, "length": np.int32, "hlength": np.int32})
    lengths = frames["length"].to_numpy(dtype=np.float64)
    # The normal density of sigma 5 over offsets -15 ... 15, normalised by the weights that lie
    # inside the file, as the program does at both ends.
    offsets = np.arange(-15, 16, dtype=np.float64)
    weights = np.exp(-offsets * offsets / 50.0) / (5.0 * np.sqrt(2.0 * np.pi))
    sums = np.convolve(lengths, weights, mode="same")
    weight_sums = np.convolve(np.ones_like(lengths), weights, mode="same")
    smoothed = np.rint(sums / weight_sums).astype(np.int64)
    return frames, smoothed


def main():
    path = sys.argv[1]
    start = time.perf_counter()
    frames, smoothed = load(path)
    seconds = time.perf_counter() - start
    print(f"peer_seconds={seconds:.6f}")
    print(f"peer_frames={len(frames)}")
    print(f"peer_length_sum={int(frames['length'].sum())}")
    print(f"peer_smoothed_sum={int(smoothed.sum())}")


if __name__ == "__main__":
    main()
