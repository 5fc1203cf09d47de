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

Two processors are not equally fast at one moment, and the machine's speed moves in steps: on this
kind of machine single pairs of the modes above still range widely. --same-cpu CPU runs both builds
on that one processor, taking turns in short wall-clock slots (frame_bench --slots, both with the same
--start-at and opposite phases): each times whole frames only in its own slots and sleeps through the
other's. Slot k of one build is set against the adjacent slots k-1 and k+1 of the other, both orders,
and each scene prints the median and range of those per-slot-pair ratios and the ratio of the totals
over every slot. A slot counts only while the other build was timing or asleep all through it (not
setting up its next loop), when the other's last frame before it ended in its own slot, and when
its build had the processor nearly all through it (other processes land on a pinned processor too).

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


# "slots<TAB>target<TAB>label<TAB>begin B end E wake W ms max M ms<TAB> slot:frames:seconds:over:share ..."
SLOTS = re.compile(r"^slots\t([^\t]+)\t([^\t]+)\tbegin (-?\d+) end (-?\d+) wake ([\d.]+) ms max ([\d.]+) ms\t(.*)$")


def parse_slots(text):
    """{(target, label): (begin, end, {slot: (frames, seconds, over, share)}, greatest wake lateness in ms)}."""
    logs = {}
    for line in text.splitlines():
        m = SLOTS.match(line)
        if not m:
            continue
        entries = {}
        for item in m.group(7).split():
            k, frames, seconds, over, share = item.split(":")
            entries[int(k)] = (int(frames), float(seconds), float(over), float(share))
        logs[(m.group(1), m.group(2))] = (int(m.group(3)), int(m.group(4)), entries, float(m.group(6)))
    return logs


def slot_pairs(a, b, slot, min_share, tolerance=0.005):
    """The rates' ratios b / a of every pair of adjacent slots (one a's, the other b's) that both count,
    and the sums (frames, seconds) of a's and b's counted slots. A slot counts when it has frames, its
    run had at least min_share of the processor in it (else a third process took some), it lies where
    the other run was timing or asleep, and the other's frame before it did not run into it by more
    than tolerance of a slot."""
    def counting(own, other):
        begin, end, entries, _ = other
        return {k: v for k, v in own[2].items() if v[0] > 0 and v[3] >= min_share and begin <= k < end
                and entries.get(k - 1, (0, 0.0, 0.0, 1.0))[2] <= tolerance * slot}
    ca, cb = counting(a, b), counting(b, a)
    rate = lambda v: v[0] / v[1]
    ratios = [rate(cb[k + d]) / rate(ca[k]) for k in ca for d in (-1, 1) if k + d in cb]
    total = lambda c: (sum(v[0] for v in c.values()), sum(v[1] for v in c.values()))
    return ratios, total(ca), total(cb)


def slot_seconds(scene, args):
    """The slot for a scene: the longer of --slot and the scene's own (its frames near a tenth of a slot)."""
    return max([args.slot] + [seconds for part, seconds in SCENE_SLOTS if part in scene])


# Scenes whose frames are long: slots of their own (seconds).
SCENE_SLOTS = [("GLSL four lights", 1.5), ("GLSL light loop", 1.5), ("GLSL blur loop", 1.5), ("GLSL transcendentals", 1.5),
               ("trilinear", 0.5)]


def run_same_cpu(commands, scene, slot, args, phase_of_first):
    """Both builds on one scene on --same-cpu, in turns: the first with phase phase_of_first; per
    build its figures and slot records."""
    extra = ["--scene", scene, "--seconds", str(args.seconds)] + (["--target", args.target] if args.target else [])
    start = "%.3f" % (time.time() + args.lead)
    runs = []
    for i, cmd in enumerate(commands):
        phase = phase_of_first if i == 0 else 1 - phase_of_first
        more = ["--start-at", start, "--slots", "%g,%d,%g" % (slot, phase, args.gap)]
        runs.append(subprocess.Popen(["taskset", "-c", str(args.same_cpu)] + cmd + extra + more,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
    outs = [finish(p, args) for p in runs]
    return [(parse(out)[0], parse_slots(out)) for out in outs]


def same_cpu(commands, args):
    """--same-cpu: every scene in turns on one processor, the phases swapped every round."""
    pairs, totals, figures, rounds, wakes = {}, {}, {}, {}, [[], []]  # per (target, label)
    for r in range(args.rounds):
        for scene in args.scene or SCENES:
            slot = slot_seconds(scene, args)
            (a, la), (b, lb) = run_same_cpu(commands, scene, slot, args, r % 2)
            for i, logs in enumerate((la, lb)):
                wakes[i] += [log[3] for log in logs.values()]
            for key in la:
                if key not in lb:
                    continue
                ratios, ta, tb = slot_pairs(la[key], lb[key], slot, args.min_share)
                if key in a and key in b and a[key][0] and b[key][0]:
                    figures.setdefault(key, []).append(b[key][0] / a[key][0])
                if not ratios:
                    print("round %d %-7s %-40s no slot pairs (slot %.3g s: frames too long?)" % (r + 1, key[0], key[1], slot))
                    continue
                pairs.setdefault(key, []).extend(ratios)
                rounds.setdefault(key, []).append(statistics.median(ratios))
                t = totals.setdefault(key, [0, 0.0, 0, 0.0])
                for i, v in enumerate(ta + tb):
                    t[i] += v
                print("round %d phase %d %-7s %-40s slot %.3g s, %3d pairs, frames a slot %5.1f, %5.1f: median %.3f [%.3f-%.3f]"
                      " totals %.3f" % (r + 1, r % 2, key[0], key[1], slot, len(ratios), ta[0] / max(1, len(la[key][2])),
                                        tb[0] / max(1, len(lb[key][2])), statistics.median(ratios), min(ratios), max(ratios),
                                        (tb[0] / tb[1]) / (ta[0] / ta[1])), flush=True)
    print("\nsecond / first in turns on processor %d, %d rounds, phases swapped each round; first = %s, second = %s" %
          (args.same_cpu, args.rounds, args.first, args.second))
    print("(rounds: the least and greatest of the rounds' medians; each round is a new pair of processes, and"
          " what differs between two processes of one build the slots do not take out)")
    print("%-7s %-40s %-23s %6s %-8s %-15s %s" % ("", "", "slot pairs", "pairs", "totals", "rounds", "printed figures"))
    for key, ratios in pairs.items():
        t = totals[key]
        print("%-7s %-40s %-23s %6d %-8.3f %-15s %s" % (key[0], key[1], summary(ratios), len(ratios), (t[2] / t[3]) / (t[0] / t[1]),
                                                      "%.3f-%.3f" % (min(rounds[key]), max(rounds[key])),
                                                      summary(figures[key]) if key in figures else ""))
    print("greatest wake after a slot's start: first %.2f ms, second %.2f ms" % (max(wakes[0] or [0]), max(wakes[1] or [0])))


def finish(p, args):
    """The run's output, once it ended well."""
    out, err = p.communicate(timeout=args.timeout)
    if p.returncode != 0:
        sys.exit("paired_frame_bench: %s failed (%d): %s" % (" ".join(p.args), p.returncode, err.strip()))
    if err.strip():
        print(err.strip(), file=sys.stderr)
    return out


def run_pair(commands, cpus, scene, args):
    """Both builds on one scene, build i on processor cpus[i], starting at the same moment; with
    --alternate, one after the other on cpus[0], in the order of the list."""
    extra = ["--scene", scene, "--seconds", str(args.seconds)]
    if args.target:
        extra += ["--target", args.target]
    launch = lambda cmd, cpu, more: subprocess.Popen(["taskset", "-c", str(cpu)] + cmd + extra + more,
                                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if args.alternate:
        return [parse(finish(launch(cmd, cpus[0], []), args)) for cmd in commands]
    start = ["--start-at", "%.3f" % (time.time() + args.lead)]
    return [parse(finish(p, args)) for p in [launch(cmd, cpu, start) for cmd, cpu in zip(commands, cpus)]]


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
    ap.add_argument("--same-cpu", type=int, metavar="CPU",
                    help="both builds on this one processor, taking turns in wall-clock slots (frame_bench --slots)")
    ap.add_argument("--slot", type=float, default=0.25, help="--same-cpu: a slot's seconds (long-frame scenes take longer)")
    ap.add_argument("--min-share", type=float, default=0.9,
                    help="--same-cpu: a slot counts when its run had at least this share of the processor in it"
                         " (under Wine the share is read in 10 ms steps)")
    ap.add_argument("--gap", type=float, default=1.0,
                    help="--same-cpu: seconds between two timed loops' windows, for the set-up between them")
    ap.add_argument("--lead", type=float, default=4.0, help="seconds from launch to the common start (Wine starts slowly)")
    ap.add_argument("--timeout", type=float, default=600.0)
    ap.add_argument("--exe", help="frame_bench.exe for every DLL (default: the one beside it, else build/windows's)")
    ap.add_argument("--wine", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    cpus = [int(c) for c in args.cpus.split(",")]
    commands = [side_command(args.first, args), side_command(args.second, args)]
    if args.same_cpu is not None:
        same_cpu(commands, args)
        return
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
