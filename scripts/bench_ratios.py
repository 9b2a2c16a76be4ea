"""Ratios of kelvo's time to each peer's in one Google Benchmark JSON report.

Benchmarks are named <what>/kelvo and <what>/<peer> (optionally followed by
further /arguments); each peer of a <what> gets a line. Times are processor
times, or wall times for benchmarks that use real time.
"""
import json
import sys


def main(path):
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
    width = max((len(k) for k in times), default=10)
    for key, by in times.items():
        if "kelvo" not in by:
            continue
        kt, unit = by["kelvo"]
        for peer, (pt, _) in by.items():
            if peer == "kelvo":
                continue
            print(f"{key:<{width}}  kelvo {kt:10.2f} {unit}  {peer:<12} {pt:10.2f} {unit}  ratio {kt / pt:6.2f}")


if __name__ == "__main__":
    for p in sys.argv[1:]:
        main(p)
