#!/usr/bin/env python3
"""Medians of the start's steps from a whole-machine perf recording of uprobe hits.

    probes.py RUNS_FILE EVENTS_FILE

RUNS_FILE holds a line per start, "bare|module" and mapwatch's output (its start= and mapped= are
CLOCK_MONOTONIC seconds). EVENTS_FILE is perf script -F comm,pid,tid,time,event of a recording made
with -k CLOCK_MONOTONIC of the probes and sched:sched_process_exec. Each start's clock begins at the
exec of its program; a step's time is its first hit in that process, on any thread."""
import collections
import re
import statistics
import sys

PROGRAMS = {"bare": "barewindow", "module": "tavhost"}
EVENT = re.compile(r"\s*(.+?)\s+(\d+)/(\d+)\s+([\d.]+):\s+(\S+?):?\s")


def read_runs(path):
    runs = []
    for line in open(path):
        kind, _, rest = line.partition(" ")
        fields = dict(item.split("=", 1) for item in rest.split() if "=" in item)
        if "mapped" in fields:
            runs.append((kind, float(fields["start"]), float(fields["mapped"])))
    return runs


def read_events(path):
    events = []
    for line in open(path):
        match = EVENT.match(line)
        if match:
            comm, pid, _tid, time, event = match.groups()
            events.append((float(time), int(pid), event.split(":")[-1], comm.strip()))
    events.sort()
    return events


def main():
    runs, events = read_runs(sys.argv[1]), read_events(sys.argv[2])
    steps = collections.defaultdict(lambda: collections.defaultdict(list))
    for kind, start, mapped in runs:
        execs = [e for e in events if e[2] == "sched_process_exec" and e[3] == PROGRAMS[kind]
                 and start <= e[0] < mapped]
        if not execs:
            continue
        began, pid = execs[-1][0], execs[-1][1]
        seen = {"mapped (MapNotify)": mapped}
        for time, event_pid, event, _ in events:
            if event_pid == pid and began <= time <= mapped + 0.5 and event != "sched_process_exec":
                seen.setdefault(event.replace("__return", ""), time)
        for step, time in seen.items():
            steps[kind][step].append((time - began) * 1e3)
    for kind in ("bare", "module"):
        if kind not in steps:
            continue
        print(f"== {PROGRAMS[kind]}: median ms from exec (starts that reached the step)")
        for step, times in sorted(steps[kind].items(), key=lambda item: statistics.median(item[1])):
            print(f"  {step:24s} {statistics.median(times):7.2f}  ({len(times)})")


main()
