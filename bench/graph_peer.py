#!/usr/bin/python3
"""What a user would pick instead of the graph window: matplotlib (Agg) redrawing the same view of
the same statistics file. Per pixel column the truncated means of the column's frame lengths and
smoothed lengths as two one-pixel vertical bars from the baseline, the horizontal gridlines every
10000 bytes, the frame-number lines, the threshold and the average line, on a canvas of the
plot's size. Only fig.canvas.draw() after each update of the bars is timed; the update is timed
apart.

Usage: graph_peer.py FILE WIDTH HEIGHT ZOOM:SCROLLPOS:STEP:BASELINE:PLOT_HEIGHT ...
With GRAPH_PEER_PICTURES set to a folder, the canvas of every zoom is saved there as a PNG."""

import os
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.collections import LineCollection  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stats_peer import load  # noqa: E402  (pandas read_csv and the same smoothing with numpy)

MIN_SECONDS = 1.0
MIN_DRAWS = 5
POINTS_PER_PIXEL = 72.0 / 100.0  # a one-pixel line at 100 dpi

COLORS = {"background": "#ffffff", "gridlines": "#c0c0c0", "threshold": "#ff0000",
          "average": "#ffff00", "filtered": "#008080", "data": "#000000"}


def column_means(values, first, columns, zoom):
    """Truncated means of zoom values per column, columns from frame first on."""
    block = values[first:first + columns * zoom].reshape(columns, zoom)
    return block.sum(axis=1) // zoom


# Agg without antialiasing fills the pixels of both end points of a one-pixel line given in
# whole pixel coordinates, so every segment below names its first and its last pixel.

def bar_segments(means, baseline, plot_height, max_size):
    """One vertical segment per column, covering rows baseline - h + 1 ... baseline; bars of
    height 0 are moved off the canvas."""
    heights = means * plot_height // max_size
    x = np.where(heights > 0, np.arange(len(means), dtype=np.float64), -10.0)
    segments = np.empty((len(means), 2, 2))
    segments[:, 0, 0] = x
    segments[:, 1, 0] = x
    segments[:, 0, 1] = baseline
    segments[:, 1, 1] = baseline + 1 - heights
    return segments


def horizontal(y, right):
    """Row y from column 0 up to, not including, column right."""
    return [[(0, y), (right - 1, y)]] if right > 0 else []


def main():
    path = sys.argv[1]
    width, height = int(sys.argv[2]), int(sys.argv[3])
    views = [tuple(int(v) for v in arg.split(":")) for arg in sys.argv[4:]]
    pictures = os.environ.get("GRAPH_PEER_PICTURES")

    frames, smoothed = load(path)
    lengths = frames["length"].to_numpy(dtype=np.int64)
    count = len(lengths)
    max_size = max(1, int(lengths.max()))
    total = int(lengths.sum())
    average = total // count
    threshold = int(np.rint(total * 1.5 / count))
    fig = plt.figure(figsize=(width / 100.0, height / 100.0), dpi=100, facecolor=COLORS["background"])
    ax = fig.add_axes((0, 0, 1, 1))
    ax.set_axis_off()
    ax.set_xlim(0, width)
    ax.set_ylim(height, 0)
    common = {"linewidths": POINTS_PER_PIXEL, "antialiaseds": False, "capstyle": "butt"}
    grid = LineCollection([], colors=COLORS["gridlines"], zorder=1, **common)
    frame_lines = LineCollection([], colors=COLORS["gridlines"], zorder=1, **common)
    filtered_bars = LineCollection([], colors=COLORS["filtered"], zorder=2, **common)
    data_bars = LineCollection([], colors=COLORS["data"], zorder=3, **common)
    threshold_line = LineCollection([], colors=COLORS["threshold"], zorder=4, **common)
    average_line = LineCollection([], colors=COLORS["average"], zorder=5, **common)
    for artist in (grid, frame_lines, filtered_bars, data_bars, threshold_line, average_line):
        ax.add_collection(artist)

    for zoom, scroll_pos, step, baseline, plot_height in views:
        top = baseline - plot_height

        def value_to_y(value):
            return baseline - value * plot_height // max_size

        columns = min(width, count // zoom)
        first = scroll_pos * zoom
        grid.set_segments([line for v in range(0, max_size + 1, 10000) for line in horizontal(value_to_y(v), columns)])
        end = min((scroll_pos + width) * zoom, count)
        frame_lines.set_segments([[(f // zoom - scroll_pos, baseline - 1), (f // zoom - scroll_pos, top + 1)]
                                  for f in range(first // step * step, end, step)])
        threshold_line.set_segments(horizontal(value_to_y(threshold), columns))
        average_line.set_segments(horizontal(value_to_y(average), columns))

        def update():
            data = column_means(lengths, first, columns, zoom)
            filtered = column_means(smoothed, first, columns, zoom)
            filtered_bars.set_segments(bar_segments(filtered, baseline, plot_height, max_size))
            data_bars.set_segments(bar_segments(data, baseline, plot_height, max_size))
            return data, filtered

        data, filtered = update()
        fig.canvas.draw()  # the first draw of a view warms caches; not timed
        draws, updates = [], []
        while len(draws) < MIN_DRAWS or sum(draws) + sum(updates) < MIN_SECONDS:
            start = time.perf_counter()
            update()
            middle = time.perf_counter()
            fig.canvas.draw()
            updates.append(middle - start)
            draws.append(time.perf_counter() - middle)
        if pictures:
            fig.savefig(os.path.join(pictures, f"peer_zoom{zoom}.png"), dpi=100)
        print(f"zoom={zoom} draw_mean={np.mean(draws):.6f} draw_min={min(draws):.6f} "
              f"update_mean={np.mean(updates):.6f} draws={len(draws)} "
              f"length_sum={int(data.sum())} filtered_sum={int(filtered.sum())}", flush=True)


if __name__ == "__main__":
    main()
