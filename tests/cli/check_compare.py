#!/usr/bin/env python3
"""--compare as a script meets it: the CSV's columns of the second file checked against that
file's own CSV joined here by display frame number and offset, and the JSON's difference
against figures computed here from the two files' own CSVs; a second file that cannot be read
is refused with status 1 and nothing on standard output."""

import csv
import io
import json
import os
import statistics
import subprocess
import sys
import tempfile

binary, fixtures = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


env = dict(os.environ, XDG_CONFIG_HOME=tempfile.mkdtemp(prefix="brevantis-compare-"))
env["QT_QPA_PLATFORM"] = "brevantis-no-such-platform"


def run(*args):
    return subprocess.run([binary, *args], capture_output=True, env=env, timeout=120)


def rows(*args):
    result = run("--csv", "--fps", "25", *args)
    check(result.returncode == 0, "%r exits 0: %r" % (args, result.stderr))
    return list(csv.DictReader(io.StringIO(result.stdout.decode())))


a_file = os.path.join(fixtures, "series_p1-0.log")
b_file = os.path.join(fixtures, "series_bf0-0.log")
a_rows, b_rows = rows(a_file), rows(b_file)

for offset in (0, 7, -5):
    joined = rows(a_file, "--compare", b_file, "--offset", str(offset))
    check(len(joined) == len(a_rows), "offset %d: one row per frame of the first file" % offset)
    for row, a in zip(joined, a_rows):
        k = int(row["frame"]) - offset
        own = {key: row[key] for key in a}
        check(own == a, "offset %d frame %s: the first file's columns unchanged" % (offset, row["frame"]))
        if not 0 <= k < len(b_rows):
            check(all(row[c] == "" for c in ("b_type", "b_class", "b_quantizer", "b_size", "size_diff", "size_ratio")),
                  "offset %d frame %s: empty where the second has no frame" % (offset, row["frame"]))
            continue
        b = b_rows[k]
        check((row["b_type"], row["b_class"], row["b_quantizer"], row["b_size"]) ==
              (b["type"], b["class"], b["quantizer"], b["size"]),
              "offset %d frame %s: the second file's frame %d" % (offset, row["frame"], k))
        check(int(row["size_diff"]) == int(b["size"]) - int(a["size"]), "size_diff of frame %s" % row["frame"])
        if int(a["size"]) > 0:
            check(abs(float(row["size_ratio"]) - int(b["size"]) / int(a["size"])) < 5e-5,
                  "size_ratio of frame %s" % row["frame"])

# The difference's figures from the two CSVs, at an offset of 3.
offset = 3
result = run("--json", "--fps", "25", a_file, "--compare", b_file, "--offset", str(offset))
check(result.returncode == 0, "--json --compare exits 0: %r" % result.stderr)
report = json.loads(result.stdout)
check(report["a"]["total_bytes"] == sum(int(r["size"]) for r in a_rows), "a's own figures")
check(report["b"]["total_bytes"] == sum(int(r["size"]) for r in b_rows), "b's own figures")
pairs = [(a_rows[i], b_rows[i - offset]) for i in range(len(a_rows)) if 0 <= i - offset < len(b_rows)]
d = report["difference"]
check(d["frames_compared"] == len(pairs) and d["first"] == offset, "the overlap")
bytes_a = sum(int(a["size"]) for a, _ in pairs)
bytes_b = sum(int(b["size"]) for _, b in pairs)
check((d["bytes_a"], d["bytes_b"], d["total_diff"]) == (bytes_a, bytes_b, bytes_b - bytes_a), "bytes of the overlap")
check(d["classes_differ"] == sum(a["class"] != b["class"] for a, b in pairs), "classes differ")
check(d["keyframes_moved"] == sum((a["class"] == "I") != (b["class"] == "I") for a, b in pairs), "keyframes moved")
diffs = [float(b["quantizer"]) - float(a["quantizer"]) for a, b in pairs]
check(abs(d["quant_diff"]["mean"] - sum(diffs) / len(diffs)) < 1e-9, "mean quantizer difference")
check(abs(d["quant_diff"]["min"] - min(diffs)) < 1e-9 and abs(d["quant_diff"]["max"] - max(diffs)) < 1e-9,
      "range of the quantizer difference")
ratios = []
for start in range(0, len(pairs), 25):
    part = pairs[start:start + 25]
    ratios.append(sum(int(b["size"]) for _, b in part) / sum(int(a["size"]) for a, _ in part))
check(d["second_ratio"]["seconds"] == len(ratios), "seconds")
for key, value in (("min", min(ratios)), ("median", statistics.median(ratios)), ("max", max(ratios))):
    check(abs(d["second_ratio"][key] - value) < 1e-12, "second ratio " + key)

# --summary prints both files' figures, then the difference's.
result = run("--summary", a_file, "--compare", b_file)
text = result.stdout.decode()
check(result.returncode == 0 and text.count("Total bytes") == 3 and "Classes differ" in text, "--summary --compare")

# A second file that cannot be read whole: status 1, its name and reason, nothing written.
damaged = os.path.join(tempfile.mkdtemp(prefix="brevantis-compare-"), "damaged.log")
with open(b_file, "rb") as f:
    lines = f.read().split(b"\n")
with open(damaged, "wb") as f:
    f.write(b"\n".join(lines[:40] + [lines[40][:15]] + lines[41:]))
for bad in (damaged, os.path.join(fixtures, "no-such.log"), os.path.join(fixtures, "no-such.mkv")):
    for command in ("--csv", "--json"):
        result = run(command, a_file, "--compare", bad)
        check(result.returncode == 1 and result.stdout == b"" and bad.encode() in result.stderr,
              "%s --compare %s refused: %r" % (command, os.path.basename(bad), result.stderr))

# A video's own frames: --csv VIDEO against ffprobe's frames in display order, and the second
# pass's video compared with its first pass (x264 codes the types its first pass chose).
video = os.path.join(fixtures, "series_p3.mkv")
result = run("--csv", video)
check(result.returncode == 0, "--csv VIDEO exits 0: %r" % result.stderr)
video_rows = list(csv.DictReader(io.StringIO(result.stdout.decode())))
with open(os.path.join(fixtures, "series_p3.frames")) as f:
    probed = [line.strip().split(",") for line in f if line.strip()]
check(len(video_rows) == len(probed), "--csv VIDEO: one row per frame")
for row, (size, kind, key) in zip(video_rows, probed):
    check((row["size"], row["type"], row["key"]) == (size, kind, key), "--csv VIDEO frame %s" % row["frame"])
result = run("--json", a_file, "--compare", video)
check(result.returncode == 0, "--compare VIDEO exits 0: %r" % result.stderr)
d = json.loads(result.stdout)["difference"]
check(d["classes_differ"] == 0 and d["keyframes_moved"] == 0 and d["quant_diff"] is None, "--compare VIDEO figures")
check(d["bytes_b"] == sum(int(p[0]) for p in probed), "--compare VIDEO bytes")
check(run("--summary", video).returncode == 2, "--summary VIDEO is refused")

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("all compare checks passed")
