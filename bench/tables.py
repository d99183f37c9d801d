"""Tables from the benchmarks' JSON output (--benchmark_out=FILE), one run or two side by side.

    python3 bench/tables.py before.json [after.json]

The dynamics benchmark becomes one table per quantity (ns per node-feature, and
the ratio to the scalar signal pass), a row per cycle, model and threshold kind, a
column per M x nodes; every other benchmark one line per case with its main
figure. With two files each cell reads "before > after".
"""

import json
import re
import sys

from bench_support import MODELS

# The figure shown for each benchmark family outside the dynamics tables, its
# unit (None: the run's own time unit) and how it is printed.
FIGURES = {
    "TestOnThreads": ("ns_per_call", "ns per call (CPU)", "{:.0f}"),
    "TrainHighVigilance": ("cpu_time", None, "{:.4g}"),
    "Batch/TestBatch": ("items_per_second", "rows/s", "{:.3g}"),
    "Batch/OneRowTestBatch": ("real_time", None, "{:.3g}"),
    "Batch/OneTest": ("real_time", None, "{:.3g}"),
}
KINDS = ("fast", "general")


def load(path):
    """Each case's run by name; with repetitions, the median of them."""
    with open(path) as file:
        runs = json.load(file)["benchmarks"]
    cases = {run["name"]: run for run in runs if run.get("run_type", "iteration") == "iteration"}
    for run in runs:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") == "median":
            cases[run["run_name"]] = run
    return cases


def arguments(name):
    return dict(re.findall(r"(\w+):(\d+)", name))


def cell(runs, name, key, form):
    values = [form.format(r[name][key]) if name in r and key in r[name] else "-" for r in runs]
    return " > ".join(values)


def dynamics_tables(runs):
    names = [name for name in runs[0] if name.startswith("Dynamics/")]
    if not names:
        return
    sizes = sorted({(int(arguments(n)["M"]), int(arguments(n)["nodes"])) for n in names})
    for key, title, form in (("ns_per_nf", "ns per node-feature", "{:.2f}"),
                             ("x_scalar", "speed-up over the scalar signal pass", "{:.2f}")):
        print(f"\nDynamics: {title}")
        header = ["cycle", "model", "thresholds"] + [f"M={m} C={c}" for m, c in sizes]
        rows = []
        if key == "ns_per_nf":
            for k, kind in enumerate(KINDS):
                rows.append(["scalar pass", "-", kind] + [
                    cell(runs, f"ScalarSignal/thresholds:{k}/M:{m}/nodes:{c}", key, form) for m, c in sizes])
        for cycle in ("Test", "Train"):
            for model_index, model in enumerate(MODELS):
                for k, kind in enumerate(KINDS):
                    rows.append([cycle.lower(), model, kind] + [
                        cell(runs, f"Dynamics/{cycle}/model:{model_index}/thresholds:{k}/M:{m}/nodes:{c}", key, form)
                        for m, c in sizes])
        print_table(header, rows)


def other_tables(runs):
    for family, (key, unit, form) in FIGURES.items():
        names = [name for name in runs[0] if name.startswith(family + "/")]
        if names:
            unit = unit or runs[0][names[0]]["time_unit"] + " per iteration"
            print(f"\n{family}: {unit}")
            print_table(["case", "label", unit],
                        [[name, runs[0][name].get("label", ""), cell(runs, name, key, form)] for name in names])


def print_table(header, rows):
    widths = [max(len(str(row[i])) for row in [header] + rows) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(str(value).ljust(width) for value, width in zip(row, widths)).rstrip())


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    runs = [load(path) for path in sys.argv[1:]]
    dynamics_tables(runs)
    other_tables(runs)


if __name__ == "__main__":
    main()
