"""Ratios of kelvo's time to each peer's in Google Benchmark JSON reports.

Benchmarks are named <what>/kelvo and <what>/<peer> (optionally followed by
further /arguments); each peer of a <what> gets a line. Times are processor
times, or wall times for benchmarks that use real time. Given the reports of
several processes of one benchmark program, each line gives the medians over
the processes and the spread (lowest to highest) of the per-process ratios:
a ratio is taken within one process, where kelvo and the peer ran side by
side, before the median is.
"""
import argparse
import json
import statistics


def report_times(path):
    """{key: {who: (time, unit)}} of one report."""
    with open(path) as f:
        report = json.load(f)
    times = {}
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        parts = b["name"].split("/")
        # The kelvo/peer component is the one after <what>; keep trailing args.
        what = parts[0]
        if len(parts) < 2:
            continue
        who = parts[1].strip()
        key = "/".join([p.strip() for p in [what] + parts[2:]])
        # Benchmarks registered with UseRealTime (threads that sleep, or work
        # done in child processes) are compared by wall time, the rest by
        # processor time.
        clock = "real_time" if any(p.strip() in ("real_time", "manual_time") for p in parts[2:]) else "cpu_time"
        times.setdefault(key, {})[who] = (b[clock], b["time_unit"])
    return times


def main(paths):
    # {(key, peer): [(kelvo time, peer time, unit), ...]} over the processes, in
    # the order the keys first appear.
    runs = {}
    for path in paths:
        for key, by in report_times(path).items():
            if "kelvo" not in by:
                continue
            kt, unit = by["kelvo"]
            for peer, (pt, _) in by.items():
                if peer != "kelvo":
                    runs.setdefault((key, peer), []).append((kt, pt, unit))
    width = max((len(k) for k, _ in runs), default=10)
    for (key, peer), samples in runs.items():
        kt = statistics.median(s[0] for s in samples)
        pt = statistics.median(s[1] for s in samples)
        ratios = [s[0] / s[1] for s in samples]
        unit = samples[0][2]
        spread = f"[{min(ratios):.2f}-{max(ratios):.2f}] of {len(ratios)}" if len(ratios) > 1 else ""
        print(f"{key:<{width}}  kelvo {kt:10.2f} {unit}  {peer:<12} {pt:10.2f} {unit}  "
              f"ratio {statistics.median(ratios):6.2f} {spread}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("reports", nargs="+", metavar="REPORT", help="a Google Benchmark JSON report")
    main(parser.parse_args().reports)
