#!/usr/bin/env python3
"""Prints the ratios of Google Benchmark JSON reports as one table: for each benchmark and
each of its ratio counters, the median and the spread of the repetitions."""
import json
import statistics
import sys

# Counters that are rates, counts or times, not ratios against a baseline.
NOT_RATIOS = ("_per_s", "batches", "entries", "_us_per_")
TIMES = ("_us", "_ms")


def is_ratio(name):
    return not any(part in name for part in NOT_RATIOS) and not name.endswith(TIMES)


def main(paths):
    rows = []
    for path in paths:
        with open(path, encoding="utf-8") as report:
            document = json.load(report)
        program = path.rsplit("/", 1)[-1].removesuffix(".json")
        runs = {}
        for entry in document.get("benchmarks", []):
            if entry.get("run_type") != "iteration":
                continue
            name = entry.get("run_name", entry["name"])
            for counter, value in entry.items():
                if counter in ("name", "run_name", "run_type", "family_index", "per_family_instance_index",
                               "repetitions", "repetition_index", "threads", "iterations", "real_time", "cpu_time",
                               "time_unit", "bytes_per_second", "items_per_second", "label", "error_occurred",
                               "error_message"):
                    continue
                if isinstance(value, (int, float)) and is_ratio(counter):
                    runs.setdefault((name, counter), []).append(float(value))
        for (name, counter), values in sorted(runs.items()):
            rows.append((program, name, counter, statistics.median(values), min(values), max(values), len(values)))
    if not rows:
        print("No ratio was measured.")
        return 1
    header = ("program", "benchmark", "ratio", "median", "lowest", "highest", "runs")
    table = [header] + [(p, b, c, f"{m:.3f}", f"{lo:.3f}", f"{hi:.3f}", str(n)) for p, b, c, m, lo, hi, n in rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for i, row in enumerate(table):
        print("  ".join(cell.ljust(widths[k]) if k < 3 else cell.rjust(widths[k]) for k, cell in enumerate(row)))
        if i == 0:
            print("  ".join("-" * w for w in widths))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
