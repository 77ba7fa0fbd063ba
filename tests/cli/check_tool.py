#!/usr/bin/env python3
"""The command line as a user's script meets it: the CSV read back with the csv module, the JSON
against figures computed here from the file itself, the bitrate cap's exit statuses, the settings
store read but never written, and every bad input refused with status 1 and nothing written."""

import csv
import io
import json
import math
import os
import stat
import struct
import subprocess
import sys
import tempfile

binary, fixtures = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args, env=None):
    return subprocess.run([binary, *args], capture_output=True, env=env, timeout=120)


def read_pass(path):
    """The frame lines of a statistics file: three header lines, then type and six numbers."""
    frames = []
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")[3:]
    for line in lines:
        if not line.strip():
            continue
        t = chr(line[0])
        q, k, m, u, length, h = (int(x) for x in line[1:].split())
        frames.append(dict(type=t, quant=q, intra=k, inter=m, skipped=u, size=length, header=h))
    return frames


def klass(t):
    return {"i": "I", "p": "P", "b": "B"}.get(t.lower(), "other")


config = tempfile.mkdtemp(prefix="brevantis-cli-")
env = dict(os.environ, XDG_CONFIG_HOME=config)
env.pop("DISPLAY", None)
env.pop("WAYLAND_DISPLAY", None)
# No window system may be needed: a platform that does not exist would abort any Qt GUI start.
env["QT_QPA_PLATFORM"] = "brevantis-no-such-platform"

# --- CSV: every frame, in order, read back by the csv module.
source = os.path.join(fixtures, "bframes.pass")
frames = read_pass(source)
result = run("--csv", "--fps", "25", source, env=env)
check(result.returncode == 0, "--csv exits 0: %r" % result.stderr)
rows = list(csv.DictReader(io.StringIO(result.stdout.decode("utf-8"), newline="")))
check(len(rows) == len(frames), "--csv gives %d rows for %d frames" % (len(rows), len(frames)))
check(result.stdout.startswith(b"frame,type,class,quantizer,intra_blocks,inter_blocks,skipped_blocks,size,"
                               b"header_size,smoothed_size,kbps_1s\r\n"), "--csv header row")
window = 25
sizes = [f["size"] for f in frames]
for i, (row, f) in enumerate(zip(rows, frames)):
    expected = dict(frame=str(i), type=f["type"], **{"class": klass(f["type"])}, quantizer=str(f["quant"]),
                    intra_blocks=str(f["intra"]), inter_blocks=str(f["inter"]), skipped_blocks=str(f["skipped"]),
                    size=str(f["size"]), header_size=str(f["header"]))
    for key, value in expected.items():
        if row[key] != value:
            check(False, "row %d %s is %r, not %r" % (i, key, row[key], value))
            break
    # The window is held inside the file at both ends.
    lo = max(0, min(i - window // 2, len(frames) - window))
    hi = min(len(frames), lo + window)
    kbps = sum(sizes[lo:hi]) * 8 * 25 / (hi - lo) / 1000
    if abs(float(row["kbps_1s"]) - kbps) > 0.006:
        check(False, "row %d kbps_1s is %s, not %.2f" % (i, row["kbps_1s"], kbps))
    # The smoothed size: the Gaussian mean of the frames within 15 (sigma 5).
    weights = [(math.exp(-(d * d) / 50.0), i + d) for d in range(-15, 16) if 0 <= i + d < len(frames)]
    smooth = sum(w * sizes[j] for w, j in weights) / sum(w for w, _ in weights)
    if abs(int(row["smoothed_size"]) - smooth) > 1:
        check(False, "row %d smoothed_size is %s, not about %.1f" % (i, row["smoothed_size"], smooth))

# A type byte that needs quoting, and one beyond ASCII, survive the round trip.
odd = tempfile.mkdtemp(prefix="brevantis-csv-")
odd_file = os.path.join(odd, "odd.pass")
with open(odd_file, "wb") as f:
    f.write(b"h\nh\nh\n,  2 1 2 3 400 10\n\"  2 1 2 3 500 10\n\xe9  2 1 2 3 600 10\n")
result = run("--csv", "--fps", "25", odd_file, env=env)
rows = list(csv.reader(io.StringIO(result.stdout.decode("utf-8"), newline="")))
check([r[1] for r in rows[1:]] == [",", '"', "\u00e9"], "odd type bytes read back: %r" % rows[1:])

# --- JSON: the figures computed here.
result = run("--json", "--fps", "25", source, env=env)
check(result.returncode == 0, "--json exits 0")
j = json.loads(result.stdout)
total = sum(sizes)
check(j["format"] == "XviD", "format %r" % j["format"])
check(j["frames"] == len(frames), "frames")
check(j["total_bytes"] == total, "total bytes")
check(abs(j["duration_s"] - len(frames) / 25) < 1e-9, "duration")
check(abs(j["average_kbps"] - total * 8 * 25 / len(frames) / 1000) < 1e-6, "average kbps")
best = max(range(len(frames) - 24), key=lambda s: (sum(sizes[s:s + 25]), -s))
check(j["peak_start"] == best, "peak start %r, not %r" % (j["peak_start"], best))
check(abs(j["peak_kbps"] - sum(sizes[best:best + 25]) * 8 / 1000) < 1e-6, "peak kbps")
largest = max(range(len(frames)), key=lambda i: (sizes[i], -i))
check(j["largest_frame"] == {"frame": largest, "size": sizes[largest]}, "largest frame")
for name in ("I", "P", "B", "other"):
    members = [f for f in frames if klass(f["type"]) == name]
    c = j["classes"][name]
    check(c["count"] == len(members), "class %s count" % name)
    if members:
        check(c["bytes"] == sum(f["size"] for f in members), "class %s bytes" % name)
        check(abs(c["byte_share"] - sum(f["size"] for f in members) / total) < 1e-12, "class %s share" % name)
        check(c["min_size"] == min(f["size"] for f in members), "class %s min" % name)
        check(c["max_size"] == max(f["size"] for f in members), "class %s max" % name)
        check(abs(c["mean_quant"] - sum(f["quant"] for f in members) / len(members)) < 1e-9, "class %s quant" % name)
keys = [i for i, f in enumerate(frames) if klass(f["type"]) == "I"]
lengths = [b - a for a, b in zip(keys, keys[1:] + [len(frames)])]
check(j["keyframe_intervals"]["count"] == len(keys), "interval count")
check(j["keyframe_intervals"]["shortest"] == min(lengths), "shortest interval")
check(j["keyframe_intervals"]["longest"] == max(lengths), "longest interval")
blocks = [sum(f[k] for f in frames) for k in ("intra", "inter", "skipped")]
check(abs(j["blocks"]["intra"] - blocks[0] / sum(blocks)) < 1e-12, "intra share")

# The summary names the same figures as aligned text.
result = run("--summary", "--fps", "25", source, env=env)
text = result.stdout.decode("utf-8")
check(result.returncode == 0 and "Total bytes         %d\n" % total in text, "summary total: %r" % text[:400])
check("\nI " in text and "\nother " in text, "summary class rows")

# --- An x264 log: its format, the rate it states, its rows at their display numbers, the
# quantizer as written.
log = os.path.join(fixtures, "log_x264-0.log")
rows_by_in = {}
with open(log) as f:
    for line in f:
        if line.startswith("in:"):
            fields = dict(item.split(":", 1) for item in line.replace(";", " ").split())
            rows_by_in[int(fields["in"])] = fields
result = run("--json", log, env=env)
check(result.returncode == 0, "--json of an x264 log exits 0: %r" % result.stderr)
j = json.loads(result.stdout)
check(j["format"] == "x264" and j["fps"] == 25 and j["fps_source"] == "log" and j["frames"] == len(rows_by_in),
      "x264 log: %r" % {k: j[k] for k in ("format", "fps", "fps_source", "frames")})
total = sum(round((int(r["tex"]) + int(r["mv"]) + int(r["misc"])) / 8) for r in rows_by_in.values())
check(abs(j["total_bytes"] - total) <= len(rows_by_in), "x264 total bytes %d, rows say %d" % (j["total_bytes"], total))
result = run("--csv", log, env=env)
rows = list(csv.DictReader(io.StringIO(result.stdout.decode("utf-8"), newline="")))
check(len(rows) == len(rows_by_in), "x264 csv rows")
for n in (0, 1, 2, len(rows) - 1):
    want = rows_by_in[n]
    got = rows[n]
    check(got["type"] == want["type"] and float(got["quantizer"]) == float(want["q"]) and got["intra_blocks"] == want["imb"]
          and got["skipped_blocks"] == want["smb"], "x264 csv frame %d: %r against %r" % (n, got, want))
# The columns beyond the records, named after their keys and as the rows wrote them (the
# reference counts without their trailing blank).
check(result.stdout.split(b"\r\n")[0].endswith(b",kbps_1s,out,aq,ref"), "x264 csv kept columns: %r" % result.stdout[:200])
with open(log) as f:
    refs = {int(line.split()[0][3:]): line.split(" ref:")[1].split(";")[0].strip() for line in f if line.startswith("in:")}
for n, got in enumerate(rows):
    check(got["aq"] == rows_by_in[n]["aq"] and got["out"] == rows_by_in[n]["out"] and got["ref"] == refs[n],
          "x264 csv frame %d kept columns: %r" % (n, got))

# --- The cap: a file whose peak is known. 100 frames of 1000 bytes, 50 ... 74 of 5000.
cap_file = os.path.join(odd, "cap.pass")
with open(cap_file, "w") as f:
    f.write("h\nh\nh\n")
    for i in range(100):
        f.write("%s 2 1 2 3 %d 10\n" % ("i" if i == 0 else "p", 5000 if 50 <= i < 75 else 1000))
for args, status, named in [
    (["--max-kbps", "999"], 3, "from frame 50 "),
    (["--max-kbps", "1000"], 0, "from frame 50,"),
    (["--max-kbps", "500"], 3, "from frame 35 "),
    (["--max-kbps", "500", "--window", "2"], 3, "from frame 19 "),
    (["--max-kbps", "600", "--window", "2"], 0, "from frame 25,"),
    (["--max-kbps", "199"], 3, "from frame 0 "),
]:
    result = run(*args, "--fps", "25", cap_file, env=env)
    out = result.stdout.decode()
    check(result.returncode == status and named in out, "%s: status %d, %r" % (args, result.returncode, out))

# A window is measured only where it holds at least one frame and at most the file (4 s at
# 25 fps): beyond either bound it is refused with status 2, not measured as one frame or the file.
for window, status in [("4", 0), ("0.04", 0), ("4.1", 2), ("1e10", 2), ("1e308", 2), ("0.01", 2)]:
    result = run("--max-kbps", "100000", "--window", window, "--fps", "25", cap_file, env=env)
    err = result.stderr.decode()
    check(result.returncode == status and (status == 0 or ("--window needs" in err and not result.stdout)),
          "--window %s: status %d, %r" % (window, result.returncode, err))
# --fps past 1000 is refused; JSON never holds a figure that is not finite.
for fps in ("1e308", "1000.5"):
    result = run("--json", "--fps", fps, cap_file, env=env)
    check(result.returncode == 2 and b"at most 1000" in result.stderr and not result.stdout,
          "--fps %s: status %d" % (fps, result.returncode))
result = run("--json", "--fps", "1000", cap_file, env=env)
check(result.returncode == 0 and json.loads(result.stdout, parse_constant=lambda c: 1 / 0)["fps"] == 1000,
      "--fps 1000 gives JSON")

# --- The stored frame rate is read, the store is never written.
store_dir = os.path.join(config, "Tamberlow")
os.makedirs(store_dir, exist_ok=True)
store = os.path.join(store_dir, "Brevantis.reg")
rate = ",".join("%02x" % b for b in struct.pack("<d", 50.0))
content = ("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis\\Graph]\r\n"
           "\"FPS\"=hex:%s\r\n" % rate).encode()
with open(store, "wb") as f:
    f.write(content)
os.utime(store, (1000000000, 1000000000))
result = run("--json", cap_file, env=env)
check(json.loads(result.stdout)["fps"] == 50.0 and json.loads(result.stdout)["fps_source"] == "settings",
      "the stored rate is used")
result = run("--json", "--fps", "30", cap_file, env=env)
check(json.loads(result.stdout)["fps"] == 30.0 and json.loads(result.stdout)["fps_source"] == "option",
      "--fps wins over the stored rate")
# A log that states no usable rate says where the rate in use comes from.
with open(log, "rb") as f:
    log_lines = f.read().split(b"\n")
for stated in (b"", b" fps=0/0", b" fps=25/0"):
    no_rate = os.path.join(odd, "no-rate.log")
    with open(no_rate, "wb") as f:
        f.write(b"#options: 320x240" + stated + b"\n" + b"\n".join(log_lines[1:]))
    result = run("--summary", no_rate, env=env)
    check(result.returncode == 0 and b"Frame rate          50.000 fps (from the settings)\n" in result.stdout,
          "no rate stated (%r): %r" % (stated, result.stdout[:300]))
    result = run("--summary", "--fps", "24", no_rate, env=env)
    check(b"Frame rate          24.000 fps (from --fps)\n" in result.stdout, "--fps: %r" % result.stdout[:300])
result = run("--summary", log, env=env)
check(b"Frame rate          25.000 fps (stated by the log)\n" in result.stdout, "stated: %r" % result.stdout[:300])
with open(store, "rb") as f:
    check(f.read() == content, "the store is unchanged")
check(os.stat(store).st_mtime == 1000000000, "the store's time is unchanged")
check(sorted(os.listdir(store_dir)) == ["Brevantis.reg"], "nothing beside the store: %r" % os.listdir(store_dir))

# --- Bad input: status 1, the program's message on standard error, nothing on standard output.
bad = tempfile.mkdtemp(prefix="brevantis-bad-")
fifo = os.path.join(bad, "fifo.pass")
os.mkfifo(fifo)
binary_file = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "stats-binary.pass")
cut = os.path.join(bad, "cut.pass")
with open(cut, "wb") as f:
    f.write(b"h\nh\nh\np 2 1 2 3 400 10\np 2 1 2 x")
cut_log = os.path.join(bad, "cut.log")
with open(log, "rb") as f:
    head = f.read().split(b"\n")
with open(cut_log, "wb") as f:
    f.write(b"\n".join(head[:2]) + b"\n" + head[2][: len(head[2]) // 2])
for path, message in [
    (os.path.join(bad, "missing.pass"), "File not found"),
    (bad, "File access denied"),
    (fifo, "File access denied"),
    (binary_file, "Invalid numeric input"),
    (cut, "Invalid numeric input"),
    (cut_log, "Line 3 of the x264 log: the row is cut short"),
]:
    for option in ("--summary", "--json", "--csv"):
        before = sorted(os.listdir(bad))
        result = run(option, path, env=env)
        err = result.stderr.decode()
        check(result.returncode == 1 and message in err and path in err and not result.stdout,
              "%s %s: status %d, stdout %r, stderr %r" % (option, path, result.returncode, result.stdout[:80], err))
        check(sorted(os.listdir(bad)) == before, "%s %s wrote nothing" % (option, path))

# A log of current FFmpeg (no skipcount) tells no block mix: null in JSON, a dash in the text,
# empty inter and skipped columns; the older form of the same encode tells all three.
for name, told in (("log_mpeg4_bf-current.log", False), ("log_mpeg4_bf-0.log", True)):
    path = os.path.join(fixtures, name)
    blocks = json.loads(run("--json", path, env=env).stdout)["blocks"]
    check((None not in blocks.values()) == told and (set(blocks.values()) == {None}) != told, "%s: %r" % (name, blocks))
    summary = run("--summary", path, env=env).stdout.decode()
    check(("Blocks              \u2014\n" in summary) != told, "%s summary: %r" % (name, summary))
    rows = list(csv.DictReader(io.StringIO(run("--csv", path, env=env).stdout.decode("utf-8"), newline="")))
    check(all((r["inter_blocks"] != "" and r["skipped_blocks"] != "") == told and r["intra_blocks"] != "" for r in rows),
          "%s csv blocks" % name)

# Output that cannot be written names the system's reason.
with open("/dev/full", "wb") as full_out:
    for option in ("--summary", "--json", "--csv"):
        result = subprocess.run([binary, option, source], stdout=full_out, stderr=subprocess.PIPE, env=env, timeout=60)
        check(result.returncode == 1 and b"the output could not be written: No space left on device" in result.stderr,
              "%s onto a full device: %d %r" % (option, result.returncode, result.stderr))

# Bad options: the usage on standard error, status 2.
for args in (["--summary"], ["--summary", "--fps", "0", cap_file], ["--csv", "--summary", cap_file],
             ["--summary", "--bogus", cap_file], ["--bogus", cap_file], ["-x", cap_file]):
    result = run(*args, env=env)
    check(result.returncode == 2 and b"Usage: brevantis" in result.stderr and not result.stdout,
          "%s: status %d" % (args, result.returncode))

# --- A picture written onto a full disk: the message, and the old file whole, nothing beside
# it. The disk is a small file system in a mount namespace of the child's own (root, or user
# namespaces); where neither is allowed this part is skipped.
full_script = r"""
set -e
mount -t tmpfs -o size=256k tmpfs "$1"
printf 'old bytes' > "$1/graph.png"
dd if=/dev/zero of="$1/filler" bs=4096 2>/dev/null || true
truncate -s $(( $(stat -c %s "$1/filler") - 4096 )) "$1/filler"
set +e
"$2" --png "$1/graph.png" --size 1200x800 "$3"
echo "status $?"
cat "$1/graph.png"; echo
ls "$1"
"""
# --- The second pass predicted from an x264 log: its columns, its peak against the CSV's own
# sizes, the cap checked on the predicted frames, and a log it cannot plan from.
log = os.path.join(fixtures, "plan_x264_mbtree-0.log")
result = run("--csv", "--predict", "300", log, env=env)
rows = list(csv.DictReader(io.StringIO(result.stdout.decode("utf-8"))))
check(result.returncode == 0 and result.stdout.split(b"\r\n")[0].endswith(b",predicted_quantizer,predicted_size,confidence"),
      "--csv --predict header: %r" % result.stdout[:300])
planned = [int(r["predicted_size"]) for r in rows]
check(len(rows) == 200 and all(r["confidence"] in ("low", "high") for r in rows), "--predict rows")
check(abs(sum(planned) * 8 / 8.0 / 1000 / 300 - 1) < 0.05, "the predicted sizes spend the target: %d" % sum(planned))
windows = [sum(planned[i:i + 25]) for i in range(len(planned) - 24)]
best = windows.index(max(windows))
result = run("--json", "--predict", "300", log, env=env)
predicted = json.loads(result.stdout)["predicted"]
check(predicted["peak_start"] == best and abs(predicted["peak_kbps"] - max(windows) * 8 / 1000) < 1e-6,
      "predicted peak %r against the CSV's window %d" % (predicted, best))
for klass_name in ("I", "P", "B"):
    members = [float(r["predicted_quantizer"]) for r in rows if r["class"] == klass_name]
    check(abs(predicted["mean_quant"][klass_name] - sum(members) / len(members)) < 0.006, "mean planned quantizer " + klass_name)
first_peak = max(sum(int(r["size"]) for r in rows[i:i + 25]) for i in range(len(rows) - 24)) * 8 / 1000
cap = (first_peak + max(windows) * 8 / 1000) / 2
check(run("--max-kbps", "%.2f" % cap, log, env=env).returncode == (3 if first_peak > cap else 0) and
      run("--max-kbps", "%.2f" % cap, "--predict", "300", log, env=env).returncode == (3 if max(windows) * 8 / 1000 > cap else 0),
      "--max-kbps --predict checks the predicted frames (first pass %.2f, predicted %.2f kbps)" % (first_peak, max(windows) * 8 / 1000))
result = run("--summary", "--predict", "300", source, env=env)
check(result.returncode == 1 and b"only from an x264 or x265 log; this is an XviD file" in result.stderr,
      "--predict on an XviD file: %r" % result.stderr)
result = run("--predict", "300", log, env=env)
check(result.returncode == 2 and b"go with" in result.stderr, "--predict alone: %r" % result.stderr[:200])

# --- The buffer of a rate cap against an independent run of the model over the rows in their
# file order (coding order), with each frame's size as the CSV gives it; and the keyframe
# intervals against the CSV's own frames.
def coding_order(path):
    return [int(line.split()[0][3:]) for line in open(path, encoding="utf-8") if line.startswith("in:")]


for name in ("vbv_x264-0.log", "vbv_x265.log"):
    path = os.path.join(fixtures, name)
    sizes = {int(r["frame"]): int(r["size"]) for r in csv.DictReader(io.StringIO(run("--csv", path, env=env).stdout.decode()))}
    coded = [(frame, sizes[frame]) for frame in coding_order(path)]
    for rate, size in ((400, 800), (200, 100)):
        fill, fills, first, deficit, count = 0.9 * size, {}, None, 0, 0
        for frame, length in coded:
            fills[frame] = fill
            after = fill - length * 8 / 1000
            if after < 0:
                count += 1
                if first is None:
                    first, deficit = frame, -after * 1000 / 8
            fill = min(size, after + rate / 25)
        result = run("--csv", "--vbv", "%d:%d" % (rate, size), path, env=env)
        rows = list(csv.DictReader(io.StringIO(result.stdout.decode("utf-8"))))
        check(len(rows) == len(coded) and all(abs(float(r["vbv_fill"]) - fills[int(r["frame"])]) < 2e-3 for r in rows),
              "%s %d:%d: the fill of every frame" % (name, rate, size))
        check(result.returncode == (3 if first is not None else 0), "%s %d:%d: status %d" % (name, rate, size, result.returncode))
        if first is not None:
            expected = "frame %d (at %.3f s) underflows the buffer of %d:%d:%d by %d bytes; %d frames underflow it" % (
                first, first / 25, rate, size, round(0.9 * size), round(deficit), count)
            check(expected.encode() in result.stderr, "%s: %r, not %r" % (name, result.stderr, expected))
    check(first is not None, "%s underflows the smaller buffer" % name)

source_csv = list(csv.DictReader(io.StringIO(run("--csv", os.path.join(fixtures, "vbv_x264-0.log"), env=env).stdout.decode())))
result = run("--gops", os.path.join(fixtures, "vbv_x264-0.log"), env=env)
gops = list(csv.DictReader(io.StringIO(result.stdout.decode())))
starts = [int(r["frame"]) for r in source_csv if r["class"] == "I"]
check(result.returncode == 0 and [int(g["start"]) for g in gops] == starts, "--gops starts %r" % [g["start"] for g in gops])
for g, start, end in zip(gops, starts, starts[1:] + [len(source_csv)]):
    members = source_csv[start:end]
    check(int(g["frames"]) == end - start and int(g["bytes"]) == sum(int(r["size"]) for r in members)
          and int(g["p"]) == sum(r["class"] == "P" for r in members)
          and abs(float(g["mean_quantizer"]) - sum(float(r["quantizer"]) for r in members) / len(members)) < 0.006,
          "--gops interval from %d" % start)

# --- The encode's settings as the options line states them, in --json and --summary.
path = os.path.join(fixtures, "vbv_x264-0.log")
line = dict(t.split("=", 1) for t in open(path, encoding="utf-8").readline().split()[1:] if "=" in t)
settings = json.loads(run("--json", path, env=env).stdout).get("settings", {})
check(settings.get("rate_control") == line["rc"] and settings.get("bitrate_kbps") == int(line["bitrate"])
      and settings.get("keyint") == int(line["keyint"]) and settings.get("min_keyint") == int(line["keyint_min"])
      and settings.get("bframes") == int(line["bframes"]) and settings.get("vbv_maxrate_kbps") == 400
      and settings.get("vbv_bufsize_kbits") == 800 and settings.get("mbtree") is (line["mbtree"] == "1")
      and settings.get("fps") == 25 and settings.get("resolution") == "320x240", "settings in --json: %r" % settings)
text = run("--summary", path, env=env).stdout.decode()
check("\nEncode settings\n" in text and "Rate control               abr, 300 kbps\n" in text, "settings in --summary: %r" % text[-600:])
check("settings" not in json.loads(run("--json", source, env=env).stdout), "an XviD file states no settings")

full = tempfile.mkdtemp(prefix="brevantis-full-")
for unshare in (["unshare", "--mount"], ["unshare", "--user", "--map-root-user", "--mount"]):
    try:
        result = subprocess.run(unshare + ["sh", "-c", full_script, "sh", full, binary, source],
                                capture_output=True, env=env, timeout=120)
    except FileNotFoundError:
        break
    if b"status " in result.stdout:
        out = result.stdout.decode("utf-8", "replace")
        check("status 1\n" in out and "old bytes\n" in out and out.rstrip().endswith("filler\ngraph.png")
              and b"No space left on device" in result.stderr,
              "export onto a full disk: %r %r" % (out, result.stderr))
        break
else:
    print("skipped: no file system of its own can be mounted here")

if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("command line checked")
