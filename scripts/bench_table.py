#!/usr/bin/env python3
"""Turns the benchmark JSON files of scripts/bench.sh into one table.

Side-by-side jobs (their label starts with "job=") give one row each: this
library's and the other library's median and minimum, their ratio and the
copy limit. Every other benchmark gives a row of its median and minimum
over its repetitions, with its ratio to a copy where it reports one.
Usage: bench_table.py OUT_DIR LOAD_AT_START LOAD_AT_END
"""
import csv
import glob
import json
import os
import statistics
import sys


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


def fmt(v, digits=3):
    if v is None or v == "":
        return ""
    if isinstance(v, str):
        return v
    return f"{v:.{digits}g}" if abs(v) < 1000 else f"{v:.0f}"


def side_by_side_row(b):
    fields = dict(p.split("=", 1) for p in b["label"].split(";") if "=" in p)
    ours, other = b.get("ours_ms"), b.get("other_ms")
    return {
        "job": fields.get("job", b["name"]),
        "frame": fields.get("frame", ""),
        "threads": fields.get("threads", ""),
        "ours_ms": ours,
        "ours_min_ms": b.get("ours_min_ms"),
        "other": fields.get("other", ""),
        "other_ms": other,
        "other_min_ms": b.get("other_min_ms"),
        "ours/other": b.get("ours_over_other"),
        "copy_ms": b.get("copy_ms"),
        "agreement": fields.get("agreement", ""),
    }


def to_ms(value, unit):
    return value * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}.get(unit, 1.0)


def main():
    out, load_start, load_end = sys.argv[1], sys.argv[2], sys.argv[3]
    rows, refused, skipped = [], [], set()
    for path in sorted(glob.glob(os.path.join(out, "json", "*.json"))):
        program = os.path.basename(path)[: -len(".json")]
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            refused.append((program, "no readable output"))
            continue
        plain, aggregates = {}, {}
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                if b.get("error_message", "") == "processor lacks the build's instruction set":
                    skipped.add(program + " " + b.get("run_name", b["name"]))
                else:
                    refused.append((program + " " + b["name"], b.get("error_message", "")))
                continue
            if b.get("label", "").startswith("job="):
                rows.append(side_by_side_row(b))
                continue
            name = b.get("run_name", b["name"])
            if b.get("run_type") == "aggregate":
                aggregates.setdefault(name, {})[b.get("aggregate_name", "")] = b
                continue
            plain.setdefault(name, []).append(b)
        # Benchmarks that report their aggregates only (the alternating ones)
        # give their median and minimum from those.
        for name, agg in aggregates.items():
            if name in plain or "median" not in agg:
                continue
            plain[name] = None
        for name, runs in plain.items():
            if runs is None:
                agg = aggregates[name]
                med = agg["median"]
                low = agg.get("min", med)
                median_ms = to_ms(med["real_time"], med.get("time_unit", "ns"))
                min_ms = to_ms(low["real_time"], low.get("time_unit", "ns"))
                runs = [med]
            else:
                times = [to_ms(r["real_time"], r.get("time_unit", "ns")) for r in runs]
                median_ms, min_ms = statistics.median(times), min(times)
            copy = None
            for key in ("ratio_to_copy", "x_copy", "vs_memcpy", "ratio"):
                if key in runs[0]:
                    copy = f"{key} {statistics.median(r[key] for r in runs):.3g}"
                    break
            rows.append({
                "job": f"{program[len('bench_'):]}: {name}",
                "frame": runs[0].get("label", ""),
                "threads": runs[0].get("threads", 1),
                "ours_ms": median_ms,
                "ours_min_ms": min_ms,
                "other": "", "other_ms": None, "other_min_ms": None, "ours/other": None,
                "copy_ms": copy, "agreement": "",
            })

    cols = ["job", "frame", "threads", "ours_ms", "ours_min_ms", "other", "other_ms", "other_min_ms", "ours/other", "copy_ms", "agreement"]
    head = [f"processor: {cpu_model()}", f"cores: {os.cpu_count()}", f"load average at start: {load_start}", f"load average at end: {load_end}"]
    with open(os.path.join(out, "bench.csv"), "w", newline="") as f:
        w = csv.writer(f)
        for h in head:
            w.writerow(["# " + h])
        w.writerow(cols)
        for r in rows:
            w.writerow([r[c] if r[c] is not None else "" for c in cols])
    side = [r for r in rows if r["other"]]
    with open(os.path.join(out, "bench.md"), "w") as f:
        f.write("\n".join("- " + h for h in head) + "\n\n")
        f.write("Times are medians in milliseconds, minimum in brackets; ours/other below 1 means this library is faster.\n\n")
        f.write("| job | frame | threads | this library | other library | other | ours/other | copy limit | agreement |\n")
        f.write("|---|---|---|---|---|---|---|---|---|\n")
        for r in side:
            f.write(f"| {r['job']} | {r['frame']} | {r['threads']} | {fmt(r['ours_ms'])} ({fmt(r['ours_min_ms'])}) | {r['other']} | "
                    f"{fmt(r['other_ms'])} ({fmt(r['other_min_ms'])}) | {fmt(r['ours/other'])} | {fmt(r['copy_ms'])} | {r['agreement']} |\n")
        f.write("\n\"ratio\" is the baseline's time over this library's (above 1: faster than the baseline); the baseline is a copy of the same bytes unless the benchmark names another.\n\n| benchmark | label | median ms | min ms | against a copy or its baseline |\n|---|---|---|---|---|\n")
        for r in rows:
            if not r["other"]:
                f.write(f"| {r['job']} | {r['frame']} | {fmt(r['ours_ms'])} | {fmt(r['ours_min_ms'])} | {fmt(r['copy_ms'])} |\n")
        if skipped:
            f.write(f"\n{len(skipped)} builds skipped: this processor lacks their instruction set.\n")
        if refused:
            f.write("\nRefused or failed:\n\n" + "\n".join(f"- {n}: {m}" for n, m in refused) + "\n")

    for h in head:
        print(h)
    print()
    w = [40, 9, 4, 16, 44, 16, 8, 8]
    print(f"{'job':<40} {'threads':>7} {'ours ms':>16} {'other library':<44} {'other ms':>16} {'ratio':>8} {'copy ms':>8}")
    for r in side:
        print(f"{r['job'][:40]:<40} {r['threads']:>7} {fmt(r['ours_ms']) + ' (' + fmt(r['ours_min_ms']) + ')':>16} {r['other'][:44]:<44} "
              f"{fmt(r['other_ms']) + ' (' + fmt(r['other_min_ms']) + ')':>16} {fmt(r['ours/other']):>8} {fmt(r['copy_ms']):>8}")
    print(f"\n{len(rows) - len(side)} further benchmark rows in {os.path.join(out, 'bench.md')} and bench.csv")
    if skipped:
        print(f"{len(skipped)} builds skipped: this processor lacks their instruction set")
    for n, m in refused:
        print(f"refused: {n}: {m}")


if __name__ == "__main__":
    main()
