#!/usr/bin/env python3
"""Runs engine_bench and prints each result's cost against its floor.

The floor of a result is the number of random-source calls it needs times the
time of one bare 8-byte draw from the source the generator uses; a ratio near 1 means the engine adds
little beyond the kernel's work.

Usage: bench/compare.py [path/to/engine_bench] [benchmark arguments...]
Without a path it uses build/bin/engine_bench next to this script's folder.
Without arguments it runs 10 interleaved repetitions and reports medians: the
kernel call's time drifts with the machine's load, and interleaving lets every
case and the bare call see the same drift.
"""

import json
import pathlib
import subprocess
import sys

BARE_CALL = "BM_SystemSource8"
# The other paths to the kernel's generator, shown beside the floor.
OTHER_PATHS = ("BM_Getentropy8", "BM_GetrandomSyscall8", "BM_VdsoGetrandom8", "BM_GlibcGetrandom8")
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
DEFAULT_ARGUMENTS = ["--benchmark_repetitions=10", "--benchmark_enable_random_interleaving=true"]


def run(binary, extra):
    command = [str(binary), "--benchmark_format=json", *extra]
    completed = subprocess.run(command, check=True, capture_output=True, text=True)
    return json.loads(completed.stdout)["benchmarks"]


def per_case(entries):
    """Time in ns and calls per result, by case; medians when repetitions ran."""
    medians = [e for e in entries if e.get("aggregate_name") == "median"]
    chosen = medians or [e for e in entries if e.get("run_type", "iteration") == "iteration"]
    chosen.sort(key=lambda e: e.get("family_index", 0))
    cases = {}
    for entry in chosen:
        name = entry.get("run_name", entry["name"])
        if "error_occurred" in entry and entry["error_occurred"]:
            sys.exit(f"{name}: {entry.get('error_message', 'failed')}")
        nanoseconds = entry["real_time"] * UNIT_NS[entry.get("time_unit", "ns")]
        cases.setdefault(name, (nanoseconds, entry.get("calls", 0.0)))
    return cases


def main(argv):
    args = argv[1:]
    if args and not args[0].startswith("-"):
        binary = pathlib.Path(args.pop(0))
    else:
        binary = pathlib.Path(__file__).resolve().parent.parent / "build" / "bin" / "engine_bench"
    cases = per_case(run(binary, args or DEFAULT_ARGUMENTS))
    if BARE_CALL not in cases:
        sys.exit(f"{BARE_CALL} missing from the results (filtered out?)")
    bare_ns = cases[BARE_CALL][0]

    print(f"{'case':<16} {'time/result':>13} {'calls/result':>13} {'floor':>11} {'ratio':>7}")
    for name, (nanoseconds, calls) in cases.items():
        if name == BARE_CALL or name in OTHER_PATHS:
            continue
        floor = calls * bare_ns
        ratio = nanoseconds / floor if floor > 0 else float("nan")
        print(f"{name:<16} {nanoseconds / 1e3:>10.2f} us {calls:>13.2f} "
              f"{floor / 1e3:>8.2f} us {ratio:>7.2f}")
    print(f"{'one bare draw':<16} {bare_ns:>10.0f} ns")
    for name in OTHER_PATHS:
        if name in cases:
            print(f"{name:<22} {cases[name][0]:>4.0f} ns per 8-byte draw")


if __name__ == "__main__":
    main(sys.argv)
