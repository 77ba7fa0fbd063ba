#!/usr/bin/python3
"""What a user would pick instead of the graph window: matplotlib (Agg) redrawing the same view of
the same statistics file. Per pixel column the truncated means of the column's frame lengths and
smoothed lengths as two one-pixel vertical bars from the baseline, the horizontal gridlines every
10000 bytes, the frame-number lines, the threshold and the average line, on a canvas of the
plot's size. Only fig.canvas.draw() after each update of the bars is timed; the update is timed
apart.

Usage: graph_peer.py FILE WIDTH HEIGHT ZOOM:SCROLLPOS:STEP:BASELINE:PLOT_HEIGHT ...
It loads the file, prints "ready load=SECONDS", then draws one view per line read from its
standard input (the view's zoom) and answers each with one line of key=value pairs, so that
the caller can pair every draw with its own repaint, turn by turn. An empty line ends it.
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

POINTS_PER_PIXEL = 72.0 / 100.0  # a one-pixel line at 100 dpi

COLORS = {"background": "#ffffff", "gridlines": "#c0c0c0", "threshold": "#ff0000",
          "average": "#ffff00", "filtered": "#008080", "data": "#000000"}


def column_means(values, first, columns, zoom):
    """Truncated means of zoom values per column, columns from frame first on."""
    block = values[first:first + columns * zoom].reshape(columns, zoom)
    return block.sum(axis=1) // zoom


# Agg without antialiasing fills the pixels of both end points of a one-pixel line given in
# whole pixel coordinates, so every segment below names its first and its last pixel.

def bar_stairs(bars, means, baseline, plot_height, max_size):
    """The same bars as one filled step path (matplotlib's fastest way to fill many bars):
    column x from x to x + 1, rows baseline - h + 1 ... baseline, so that without antialiasing
    Agg fills exactly the pixels whose centres lie inside."""
    heights = means * plot_height // max_size
    bars.set_data(values=(baseline + 1 - heights).astype(np.float64),
                  edges=np.arange(len(means) + 1, dtype=np.float64), baseline=baseline + 1)


def horizontal(y, right):
    """Row y from column 0 up to, not including, column right."""
    return [[(0, y), (right - 1, y)]] if right > 0 else []


def main():
    path = sys.argv[1]
    width, height = int(sys.argv[2]), int(sys.argv[3])
    views = [tuple(int(v) for v in arg.split(":")) for arg in sys.argv[4:]]
    pictures = os.environ.get("GRAPH_PEER_PICTURES")

    started = time.perf_counter()
    frames, smoothed = load(path)
    load_seconds = time.perf_counter() - started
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
    # Filled step paths draw the bars 2-2.5 times faster than line collections do.
    stairs_style = {"fill": True, "antialiased": False, "linewidth": 0}
    filtered_bars = ax.stairs([0.0], [0.0, 1.0], baseline=0, color=COLORS["filtered"], zorder=2, **stairs_style)
    data_bars = ax.stairs([0.0], [0.0, 1.0], baseline=0, color=COLORS["data"], zorder=3, **stairs_style)
    threshold_line = LineCollection([], colors=COLORS["threshold"], zorder=4, **common)
    average_line = LineCollection([], colors=COLORS["average"], zorder=5, **common)
    for artist in (grid, frame_lines, threshold_line, average_line):
        ax.add_collection(artist)

    def prepare(zoom, scroll_pos, step, baseline, plot_height):
        top = baseline - plot_height

        def value_to_y(value):
            return baseline - value * plot_height // max_size

        columns = min(width, count // zoom)
        first = scroll_pos * zoom
        end = min((scroll_pos + width) * zoom, count)
        grid_segments = [line for v in range(0, max_size + 1, 10000) for line in horizontal(value_to_y(v), columns)]
        frame_segments = [[(f // zoom - scroll_pos, baseline - 1), (f // zoom - scroll_pos, top + 1)]
                          for f in range(first // step * step, end, step)]

        def draw():
            grid.set_segments(grid_segments)
            frame_lines.set_segments(frame_segments)
            threshold_line.set_segments(horizontal(value_to_y(threshold), columns))
            average_line.set_segments(horizontal(value_to_y(average), columns))
            start = time.perf_counter()
            data = column_means(lengths, first, columns, zoom)
            filtered = column_means(smoothed, first, columns, zoom)
            bar_stairs(filtered_bars, filtered, baseline, plot_height, max_size)
            bar_stairs(data_bars, data, baseline, plot_height, max_size)
            middle = time.perf_counter()
            fig.canvas.draw()
            return middle - start, time.perf_counter() - middle, data, filtered

        return draw

    draws = {view[0]: prepare(*view) for view in views}
    for zoom, draw in draws.items():
        draw()  # the first draw of a view warms caches; not timed
        if pictures:
            fig.savefig(os.path.join(pictures, f"peer_zoom{zoom}.png"), dpi=100)
    print(f"ready load={load_seconds:.6f}", flush=True)
    for line in sys.stdin:
        if not line.strip():
            break
        zoom = int(line)
        update, drawn, data, filtered = draws[zoom]()
        print(f"zoom={zoom} draw={drawn:.6f} update={update:.6f} "
              f"length_sum={int(data.sum())} filtered_sum={int(filtered.sum())}", flush=True)


if __name__ == "__main__":
    main()
