#!/usr/bin/env python3
"""Whole-process comparison of lunotar-cli with pwgen and xkcdpass.

Each case runs our command and the other program's in alternating order, a
number of rounds, and reports medians of the wall-clock time. Random-source
calls per result come from strace (getrandom for us and xkcdpass, read of
/dev/urandom for pwgen), counted as the difference between two counts so that
start-up calls drop out. Our draws go through the vDSO where the kernel has
it, which strace cannot see, so ours are counted on lunotar-cli-syscall, the
same program drawing through the system call (--count-cli). Start-up is the
median time of one result.

The floor of our run is its draws times one bare 8-byte draw from the source
it uses (engine_bench's BM_SystemSource8), plus start-up; the target is a
whole-process time of at most 1.1 times that floor.

Usage: bench/cli_compare.py [--rounds N] [--count N] [--cli PATH] [--count-cli PATH]
                            [--engine-bench PATH]
Needs the Debian packages pwgen, xkcdpass and strace.
"""

import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def cases(cli, count):
    """(name, our command, their command, their random-source syscalls) by count."""
    return [
        ("100,000 passwords, 20 characters" if count == 100_000 else f"{count} passwords",
         lambda n: [cli, "-n", str(n)],
         lambda n: ["pwgen", "-s", "-y", "20", str(n)],
         ("read", "getrandom")),
        ("100,000 passphrases, 6 words" if count == 100_000 else f"{count} passphrases",
         lambda n: [cli, "-p", "-w", "6", "-n", str(n)],
         lambda n: ["xkcdpass", "-n", "6", "-c", str(n)],
         ("getrandom",)),
    ]


def wall_time(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def syscall_count(command, names):
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as summary:
        subprocess.run(["strace", "-f", "-c", "-o", summary.name, "-e",
                        "trace=" + ",".join(names), *command],
                       check=True, stdout=subprocess.DEVNULL)
        total = 0
        for line in summary.read().splitlines():
            fields = line.split()
            # % time, seconds, usecs/call, calls, [errors,] syscall
            if len(fields) >= 5 and fields[-1] in names:
                total += int(fields[3])
        return total


def calls_per_result(command_for, names):
    small, large = 1000, 3000
    return (syscall_count(command_for(large), names) -
            syscall_count(command_for(small), names)) / (large - small)


def one_call_seconds(engine_bench):
    completed = subprocess.run(
        [str(engine_bench), "--benchmark_filter=BM_SystemSource8$", "--benchmark_format=json",
         "--benchmark_repetitions=5"], check=True, capture_output=True, text=True)
    runs = [e for e in json.loads(completed.stdout)["benchmarks"]
            if e.get("aggregate_name") == "median"]
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
    return runs[0]["real_time"] * unit


def compare(cli=None, engine_bench=None, rounds=11, count=100_000, count_cli=None):
    """Runs both comparisons and prints the report; bench/compare may call this."""
    cli = str(cli or ROOT / "build" / "bin" / "lunotar-cli")
    engine_bench = str(engine_bench or ROOT / "build" / "bin" / "engine_bench")
    count_cli = str(count_cli or pathlib.Path(cli).with_name("lunotar-cli-syscall"))
    if not pathlib.Path(count_cli).exists():
        count_cli = cli
    one_call = one_call_seconds(engine_bench)
    print(f"one bare 8-byte draw from our source: {one_call * 1e9:.0f} ns")
    print(f"{rounds} alternating rounds, medians of wall-clock time\n")

    counted = {name: ours for name, ours, _, _ in cases(count_cli, count)}
    for name, ours, theirs, their_calls in cases(cli, count):
        times = {"ours": [], "theirs": [], "ours1": [], "theirs1": []}
        for round_index in range(rounds):
            order = [("ours", ours), ("theirs", theirs)]
            if round_index % 2:
                order.reverse()
            for key, command_for in order:
                times[key].append(wall_time(command_for(count)))
                times[key + "1"].append(wall_time(command_for(1)))
        median = {key: statistics.median(values) for key, values in times.items()}
        our_calls = calls_per_result(counted[name], ("getrandom",))
        if our_calls <= 0:
            sys.exit(f"{name}: strace counted no getrandom of {count_cli}; its draws go "
                     "through the vDSO, where strace cannot see them (build lunotar-cli-syscall "
                     "beside lunotar-cli, or name it with --count-cli)")
        other_calls = calls_per_result(theirs, their_calls)
        other = theirs(count)[0]

        per_result = {k: (median[k] - median[k + "1"]) / (count - 1)
                      for k in ("ours", "theirs")}
        per_draw_ours = per_result["ours"] / our_calls
        # Python's getrandom goes through the vDSO with glibc 2.41 (Debian 13),
        # where strace sees none of its draws.
        per_draw_theirs = per_result["theirs"] / other_calls if other_calls > 0 else float("nan")
        floor = count * our_calls * one_call + median["ours1"]
        print(name)
        print(f"  {'':<12} {'whole':>9} {'start-up':>9} {'per result':>11} "
              f"{'calls/result':>13} {'per call':>9}")
        print(f"  {'lunotar-cli':<12} {median['ours']:>8.3f}s {median['ours1'] * 1e3:>7.1f}ms "
              f"{per_result['ours'] * 1e6:>9.2f}us {our_calls:>13.2f} "
              f"{per_draw_ours * 1e9:>7.0f}ns")
        print(f"  {other:<12} {median['theirs']:>8.3f}s {median['theirs1'] * 1e3:>7.1f}ms "
              f"{per_result['theirs'] * 1e6:>9.2f}us {other_calls:>13.2f} "
              f"{per_draw_theirs * 1e9:>7.0f}ns")
        print(f"  whole-process ratio lunotar-cli / {other}: "
              f"{median['ours'] / median['theirs']:.2f}")
        print(f"  per-call ratio lunotar-cli / {other}: {per_draw_ours / per_draw_theirs:.2f}"
              f" (target <= 1)")
        print(f"  lunotar-cli against its floor (calls x one call + start-up, "
              f"{floor:.3f}s): {median['ours'] / floor:.2f} (target <= 1.1)\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--cli", default=str(ROOT / "build" / "bin" / "lunotar-cli"))
    parser.add_argument("--count-cli", default=None,
                        help="the same CLI drawing through the system call, whose draws strace "
                             "counts (default: lunotar-cli-syscall beside --cli)")
    parser.add_argument("--engine-bench", default=str(ROOT / "build" / "bin" / "engine_bench"))
    options = parser.parse_args()

    compare(options.cli, options.engine_bench, options.rounds, options.count, options.count_cli)


if __name__ == "__main__":
    sys.exit(main())
