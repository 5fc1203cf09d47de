#!/usr/bin/env python3
"""Runs two builds of the frame benchmark scene by scene and prints per scene the ratio of the second
build to the first: raw, and normalised by each run's own machine figure (the rate over the memset or
C transform the run measured itself, the clears' percentage of their memset of the same rounds).

The machine's speed moves between minutes. By default the two builds run at the same moment, one on
each of two processors, then again with the processors swapped: two runs of the same moment share
that speed, and the swap takes out what differs between the processors. Two runs at once also share
the memory's bandwidth, unevenly when one stores while the other computes: for the scenes bound by
it (the clears), --alternate runs the builds one after the other on the first processor instead,
in both orders.

A build is a host frame_bench program or an opengl32.dll, run under Wine by frame_bench.exe (--exe,
else the one beside the DLL when there is one, else build/windows's). Called by tools/run_paired_frame_bench.sh, which sets up
the Wine session and passes --wine and --work."""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The scenes outside the core-profile shaders, as --scene substrings: each run draws one of them.
SCENES = ["small triangles", "bilinear + blend", "glColor4f bilinear", "nearest + additive", "lit sphere", "trilinear",
          "clear colour", "new context"]
# target (6 columns), scene (34), rate, unit, then either "N% of <machine figure>" or "N MB resident".
REPORT = re.compile(r"^(\w+) *\s(.{34}) +(-?[\d.]+) (\S+(?: \S+)?) +(-?[\d.]+)(?:% of (.*?\S)  |( MB resident))")
MACHINE = re.compile(r"^machine: memset ([\d.]+) MB/s; C transform ([\d.]+) M vertices/s \(\d+ vertices\), ([\d.]+) M")


def side_command(path, args):
    """The command line that runs one build: a host program, or frame_bench.exe beside a DLL in a folder of its own."""
    if not path.endswith(".dll"):
        return [os.path.abspath(path)]
    folder = os.path.join(args.work, "side%d" % len(os.listdir(args.work)))
    os.makedirs(folder)
    beside = os.path.join(os.path.dirname(path), "frame_bench.exe")
    exe = args.exe or (beside if os.path.exists(beside) else os.path.join(ROOT, "build/windows/bench/frame/frame_bench.exe"))
    shutil.copy(path, os.path.join(folder, "opengl32.dll"))
    shutil.copy(exe, os.path.join(folder, "frame_bench.exe"))
    return [args.wine, os.path.join(folder, "frame_bench.exe")]


def normalised(rate, percent, of, scene, machine):
    """The rate over the run's machine figure, from the machine line's full digits where the figure is one
    of its (the printed percentage has one decimal): memset for fills, the C transform of the scene's
    vertex count for triangles; the printed percentage for the clears (their memset of the same rounds)."""
    if of.startswith("memset (") and machine:
        return rate / machine[0]
    if of.startswith("C transform") and machine:
        return rate / machine[2 if scene.startswith("lit sphere") else 1]
    return percent


def parse(text):
    """{(target, scene): (rate, machine-normalised figure or None)} and the run's machine figures
    (memset MB/s, C transform M vertices/s of the small triangles and of the sphere)."""
    scenes, machine = {}, None
    for line in text.splitlines():
        m = MACHINE.match(line)
        if m:
            machine = tuple(float(g) for g in m.groups())
        m = REPORT.match(line)
        if m and m.group(1) != "machine":
            scene, rate = m.group(2).rstrip(), float(m.group(3))
            norm = normalised(rate, float(m.group(5)), m.group(6), scene, machine) if m.group(6) else None
            scenes[(m.group(1), scene)] = (rate, norm)
    return scenes, machine


def finish(p, args):
    out, err = p.communicate(timeout=args.timeout)
    if p.returncode != 0:
        sys.exit("paired_frame_bench: %s failed (%d): %s" % (" ".join(p.args), p.returncode, err.strip()))
    if err.strip():
        print(err.strip(), file=sys.stderr)
    return parse(out)


def run_pair(commands, cpus, scene, args):
    """Both builds on one scene, build i on processor cpus[i], starting at the same moment; with
    --alternate, one after the other on cpus[0], in the order of the list."""
    extra = ["--scene", scene, "--seconds", str(args.seconds)]
    if args.target:
        extra += ["--target", args.target]
    launch = lambda cmd, cpu, more: subprocess.Popen(["taskset", "-c", str(cpu)] + cmd + extra + more,
                                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if args.alternate:
        return [finish(launch(cmd, cpus[0], []), args) for cmd in commands]
    start = ["--start-at", "%.3f" % (time.time() + args.lead)]
    return [finish(p, args) for p in [launch(cmd, cpu, start) for cmd, cpu in zip(commands, cpus)]]


def summary(values):
    return "%7.3f [%.3f-%.3f]" % (statistics.median(values), min(values), max(values))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("first", help="host frame_bench or opengl32.dll (the reference)")
    ap.add_argument("second", help="host frame_bench or opengl32.dll (compared with the first)")
    ap.add_argument("--cpus", default="8,9", help="two processors, A,B")
    ap.add_argument("--rounds", type=int, default=3, help="rounds; each runs every scene on both placements")
    ap.add_argument("--seconds", type=float, default=1.0, help="each scene's and machine figure's time budget")
    ap.add_argument("--target", default="fbo", help="window or fbo (empty: both)")
    ap.add_argument("--scene", action="append", help="scene substring (repeatable; default: every non-shader scene)")
    ap.add_argument("--alternate", action="store_true",
                    help="the builds one after the other on the first processor (first, second, then second, first):"
                         " for scenes bound by the memory's speed, which two runs at once share unevenly")
    ap.add_argument("--lead", type=float, default=4.0, help="seconds from launch to the common start (Wine starts slowly)")
    ap.add_argument("--timeout", type=float, default=600.0)
    ap.add_argument("--exe", help="frame_bench.exe for every DLL (default: the one beside it, else build/windows's)")
    ap.add_argument("--wine", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    cpus = [int(c) for c in args.cpus.split(",")]
    commands = [side_command(args.first, args), side_command(args.second, args)]
    pairs = {}  # (target, scene) -> [(first (rate, norm), second (rate, norm), placement)]
    machines = []  # (memset ratio, transform ratio) of second to first, per pair
    for r in range(args.rounds):
        for scene in args.scene or SCENES:
            for placement in (0, 1):
                order = cpus if placement == 0 else cpus[::-1]
                if args.alternate and placement == 1:
                    (b, mb), (a, ma) = run_pair(commands[::-1], cpus, scene, args)
                else:
                    (a, ma), (b, mb) = run_pair(commands, order, scene, args)
                if ma and mb:
                    machines.append((mb[0] / ma[0], mb[1] / ma[1]))
                for key in a:
                    if key in b:
                        pairs.setdefault(key, []).append((a[key], b[key], placement))
                        if a[key][0] and b[key][0]:
                            where = ("cpu %d %s" % (cpus[0], "first, second" if placement == 0 else "second, first")
                                     if args.alternate else "cpus %s" % ",".join(map(str, order)))
                            print("round %d %s %-6s %-34s first %10.3f second %10.3f second/first %.3f" %
                                  (r + 1, where, key[0], key[1], a[key][0], b[key][0], b[key][0] / a[key][0]), flush=True)
    print("\nsecond / first, median [range] over %d rounds x 2 %s; first = %s, second = %s" %
          (args.rounds, "orders" if args.alternate else "placements", args.first, args.second))
    print("%-6s %-34s %-23s %-23s %s" % ("", "", "raw", "normalised", "medians first, second"))
    for (target, scene), rows in pairs.items():
        raw = [b[0] / a[0] for a, b, _ in rows if a[0] and b[0]]
        norm = [b[1] / a[1] for a, b, _ in rows if a[1] and b[1]]
        print("%-6s %-34s %-23s %-23s %.3f, %.3f" % (target, scene, summary(raw) if raw else "", summary(norm) if norm else "",
                                                  statistics.median(a[0] for a, _, _ in rows),
                                                  statistics.median(b[0] for _, b, _ in rows)))
    if machines:
        print("machine figures, second / first: memset %s, C transform %s" %
              (summary([m[0] for m in machines]), summary([m[1] for m in machines])))


if __name__ == "__main__":
    main()
