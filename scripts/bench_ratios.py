#!/usr/bin/env python3
"""Prints each benchmark figure beside its floor and their ratio, from Google Benchmark
JSON files; medians over repetitions. Figures timed in turns with their floor carry the
counters ours_s, floor_s and ratio_in_turns (the median of each repetition's ratio); a
figure NAME/ARGS without them pairs with NAME_Floor/ARGS. Figures that measure their
floor's CPU themselves carry the counters cpu_pct, floor_cpu_pct and ratio."""
import json
import sys


def medians(paths):
    found = {}
    for path in paths:
        with open(path) as f:
            for entry in json.load(f)["benchmarks"]:
                if "error_occurred" in entry:
                    continue
                # A single run has no aggregates: it stands for itself.
                if entry.get("aggregate_name") == "median" or (
                        entry.get("run_type") == "iteration" and entry["run_name"] not in found):
                    found[entry["run_name"]] = entry
    return found


def show(value, unit):
    return f"{value:.3g} {unit}"


def seconds(value, per_process):
    """A time in seconds, per process when `per_process` is given, in a fitting unit."""
    if per_process:
        return show(value / per_process * 1e6, "us/process")
    for scale, unit in ((1, "s"), (1e3, "ms"), (1e6, "us")):
        if value * scale >= 1:
            return show(value * scale, unit)
    return show(value * 1e9, "ns")


def main(paths):
    runs = medians(paths)
    rows = []
    for name, run in sorted(runs.items()):
        if "_Floor" in name:
            continue
        if "ratio_in_turns" in run:
            per_process = run.get("processes") if name.startswith("Search") else None
            rows.append((name, seconds(run["ours_s"], per_process), seconds(run["floor_s"], per_process),
                         f"{run['ratio_in_turns']:.2f}x"))
            if "floor_peak_rss_kib" in run:
                rss, floor_rss = run["peak_rss_kib"], run["floor_peak_rss_kib"]
                rows.append((name + " peak RSS", show(rss / 1024, "MiB"), show(floor_rss / 1024, "MiB"),
                             f"{rss / floor_rss:.2f}x"))
            continue
        base, _, args = name.partition("/")
        floor = runs.get(f"{base}_Floor/{args}" if args else f"{base}_Floor")
        unit = run["time_unit"]
        if floor is not None:
            if "per_process" in run:
                value, floor_value, unit = run["per_process"] * 1e6, floor["per_process"] * 1e6, "us/process"
            else:
                value, floor_value = run["real_time"], floor["real_time"]
            rows.append((name, show(value, unit), show(floor_value, unit), f"{value / floor_value:.2f}x"))
            if "peak_rss_kib" in run:
                rss, floor_rss = run["peak_rss_kib"], floor["peak_rss_kib"]
                rows.append((name + " peak RSS", show(rss / 1024, "MiB"), show(floor_rss / 1024, "MiB"),
                             f"{rss / floor_rss:.2f}x"))
        elif "ratio" in run:
            rows.append((name + " CPU", show(run["cpu_pct"], "% core"), show(run["floor_cpu_pct"], "% core"),
                         f"{run['ratio']:.2f}x"))
        elif "idle_window_cpu_pct" in run:
            # No floor, but what a bare Qt window waking as often costs, for comparison.
            idle = run["idle_window_cpu_pct"]
            rows.append((name + " CPU (beside: idle Qt window waking once a second)",
                         show(run["cpu_pct"], "% core"), show(idle, "% core"),
                         f"{run['cpu_pct'] / idle:.2f}x" if idle > 0 else "-"))
        elif "cpu_pct" in run:
            rows.append((name + " CPU", show(run["cpu_pct"], "% core"), "-", "-"))
        else:
            rows.append((name, show(run["real_time"], unit), "-", "-"))
    widths = [max(len(r[i]) for r in rows + [("figure", "ours", "floor", "ratio")]) for i in range(4)]
    for row in [("figure", "ours", "floor", "ratio")] + rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)))


if __name__ == "__main__":
    main(sys.argv[1:])
