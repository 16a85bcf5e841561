#!/usr/bin/env python3
"""The report of bench/compare: in-process figures, peers, agreement, memory.

Runs, in one go, from a build with the benchmarks (QOR_BUILD_BENCH):
  1. qor_bench (Google Benchmark) and prints its figures as three tables:
     large sources in MiB/s with the limits beside them, the 60-byte record in
     ns per call, and time against source size for counting and for the
     lengthening replacement;
  2. for each corpus kind and size, the same jobs on the same generated file
     with qorsjis (qorsjis_jobs), Python 3, Ruby and Oniguruma (exact and
     ignore-case), a table of throughput and of each peer's ratio to qorsjis,
     and whether each peer's answer is the same as qorsjis's;
  3. the peak resident size of qor on a 100 MiB file, by line and whole.
Exits 1 when a qorsjis answer differs from the reference scan (in process or
in qorsjis_jobs) or a peer fails to run. A peer whose answer differs from
qorsjis's is reported, with the peers that agree with qorsjis; on an exact
job, where they must agree on valid Shift_JIS, as DIFFERS.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

MIB = 1 << 20
PEERS = [  # (key, column heading)
    ("python", "python3"),
    ("python+codec", "py+cp932"),
    ("ruby", "ruby"),
    ("onig", "onig"),
    ("onig-i", "onig -i"),
]


def run(command, **kwargs):
    return subprocess.run(command, check=True, text=True, **kwargs)


def version(command):
    try:
        out = subprocess.run(command, capture_output=True, text=True, check=False)
        return (out.stdout or out.stderr).strip().splitlines()[0]
    except (OSError, IndexError):
        return "not found"


def machine_lines():
    model = "unknown"
    try:
        with open("/proc/cpuinfo", encoding="ascii", errors="replace") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    onig = version(["pkg-config", "--modversion", "oniguruma"])
    return [
        f"machine: {os.cpu_count()} cores (nproc {version(['nproc'])}), {model}",
        f"compiler: {version(['c++', '--version'])}",
        f"peers: {version(['/usr/bin/python3', '--version'])}; {version(['ruby', '--version'])}; "
        f"Oniguruma {onig}",
    ]


def table(headings, rows, aligns=None):
    """A plain text table; numbers right-aligned."""
    widths = [max(len(str(c)) for c in column) for column in zip(headings, *rows)]
    aligns = aligns or ["<"] + [">"] * (len(headings) - 1)
    def line(cells):
        return "  ".join(f"{str(c):{a}{w}}" for c, a, w in zip(cells, aligns, widths)).rstrip()
    out = [line(headings), line(["-" * w for w in widths])]
    out += [line(r) for r in rows]
    return "\n".join(out)


def mib_per_s(size, seconds):
    return size / MIB / seconds if seconds > 0 else float("inf")


# ---------------------------------------------------------------- in-process

def in_process(bench_dir, results, label, extra_args, env=None):
    out_json = os.path.join(results, f"{label}.json")
    out_text = os.path.join(results, f"{label}.txt")
    print(f"\nRunning qor_bench ({label}); its console output goes to {out_text}", flush=True)
    with open(out_text, "w", encoding="utf-8") as console:
        status = subprocess.run([os.path.join(bench_dir, "qor_bench"),
                                 f"--benchmark_out={out_json}", "--benchmark_out_format=json",
                                 *extra_args], stdout=console, stderr=subprocess.STDOUT,
                                env=env, check=False).returncode
    with open(out_json, encoding="utf-8") as f:
        data = json.load(f)
    entries = {}
    errors = []
    for b in data["benchmarks"]:
        name = re.sub(r"/min_time:[0-9.]+", "", b["name"])
        if b.get("error_occurred"):
            errors.append(f"{name}: {b.get('error_message', '')}")
        entries[name] = b
    return entries, errors, status


def seconds_of(entry):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
    return entry["real_time"] * scale


def print_in_process(entries, jobs):
    kinds = ["ascii", "japanese"]
    sizes = [1, 16, 64]
    print("\nLarge sources, MiB/s (Google Benchmark, real time; higher is better)")
    headings = ["job"] + [f"{k} {s}MiB" for k in kinds for s in sizes]
    rows = []
    limits = ["limit/memchr-comma", "limit/memmem-touten", "limit/memmem-S-size", "limit/memcpy",
              "limit/malloc-memcpy-free", "limit/malloc-memcpy-free/comma-to-3-result"]
    for job in [j["name"] for j in jobs] + limits:
        row = [job]
        for kind in kinds:
            for size in sizes:
                e = entries.get(f"large/{kind}/{size}MiB/{job}")
                row.append(f"{e['bytes_per_second'] / MIB:.0f}" if e and "bytes_per_second" in e
                           else "-")
        rows.append(row)
    print(table(headings, rows))

    print("\nThe 60-byte record, ns per call (host entry points included)")
    rows = []
    for job in [j["name"] for j in jobs]:
        row = [job]
        for kind in kinds:
            e = entries.get(f"short/{kind}/{job}")
            row.append(f"{seconds_of(e) * 1e9:.0f}" if e and not e.get("error_occurred") else "-")
        rows.append(row)
    for label in ["host-entry-points/count-shape", "host-entry-points/string-shape",
                  "logged-host-call/count/comma", "logged-host-call/lastfield/comma",
                  "logged-host-call/replaceall/comma-to-3",
                  "logged-host-call/replace/first-comma"]:
        e = entries.get(f"short/ascii/{label}")
        rows.append([label, f"{seconds_of(e) * 1e9:.0f}" if e else "-", ""])
    print(table(["job", "ascii", "japanese"], rows))
    print("host-entry-points: the substitute host's holds and releases alone (and the build of a\n"
          "20-byte result); logged-host-call: the same jobs through the host's full, logged call.")


def print_scaling(entries, title):
    kinds = ["ascii", "japanese"]
    print(f"\nScaling{title}\ntime against source size in ms; in brackets ns per byte, of the source "
          "for counting,\nof the output for the replacement; the fit is ns per byte")
    series = [(k, j) for k in kinds for j in ["count/comma", "replaceall/comma-to-3"]]
    rows = []
    for size in [1, 4, 16, 64]:
        row = [f"{size} MiB"]
        for kind, job in series:
            e = entries.get(f"scaling/{kind}/{job}/{size}")
            if not e or e.get("error_occurred"):
                row.append("-")
                continue
            seconds = seconds_of(e)
            n = e.get("n_bytes") or size * MIB
            row.append(f"{seconds * 1e3:.1f} ({seconds * 1e9 / n:.2f})")
        rows.append(row)
    fit = ["fit"]
    for kind, job in series:
        big_o = entries.get(f"scaling/{kind}/{job}_BigO")
        rms = entries.get(f"scaling/{kind}/{job}_RMS")
        if big_o and rms:
            fit.append(f"{big_o['real_coefficient']:.2f} N, RMS {rms['rms'] * 100:.0f}%")
        else:
            fit.append("-")
    rows.append(fit)
    print(table(["source"] + [f"{k} {j}" for k, j in series], rows))


# --------------------------------------------------------------------- peers

def load_jobs(bench_dir):
    listing = run([os.path.join(bench_dir, "qorsjis_jobs"), "--list"], capture_output=True).stdout
    jobs = []
    for line in listing.splitlines():
        name, method, _, folding, _ = line.split("\t")
        jobs.append({"name": name, "method": method, "folding": folding})
    return jobs


def parse_times(text):
    times = {}
    for line in text.splitlines():
        fields = line.split("\t")
        if len(fields) >= 3:
            times[fields[0]] = [float(x) for x in fields[1:2] + fields[3:4]]
    return times


def answer_path(directory, job_name):
    return os.path.join(directory, job_name.replace("/", "_") + ".out")


def read_answer(directory, job_name):
    path = answer_path(directory, job_name)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def describe(job, mine, theirs):
    if job["method"] == "CountFields":
        return f"qorsjis {mine.decode()} fields, peer {theirs.decode()}"
    at = 0
    limit = min(len(mine), len(theirs))
    while at < limit and mine[at] == theirs[at]:
        at += 1
    start = max(0, at - 12)
    def show(b):
        return b[start:at + 12].decode("cp932", errors="replace").replace("\n", "\\n")
    return (f"qorsjis {len(mine)} bytes, peer {len(theirs)}; first difference at byte {at}: "
            f"qorsjis ‹{show(mine)}› peer ‹{show(theirs)}›")


def run_peers(bench_dir, peer_dir, onig_peer, work, jobs_file, kind, size, jobs):
    corpus = os.path.join(work, f"{kind}-{size}MiB.csv")
    run([os.path.join(bench_dir, "qor_bench_corpus"), kind, str(size * MIB), corpus])
    dirs = {key: os.path.join(work, f"answers-{key}") for key in
            ["qorsjis", "python", "ruby", "onig", "onig-i"]}
    for d in dirs.values():
        os.makedirs(d, exist_ok=True)
    commands = {
        "qorsjis": [os.path.join(bench_dir, "qorsjis_jobs"), corpus, dirs["qorsjis"]],
        "python": ["/usr/bin/python3", os.path.join(peer_dir, "python_peer.py"), jobs_file, corpus,
                   dirs["python"]],
        "ruby": ["ruby", os.path.join(peer_dir, "ruby_peer.rb"), jobs_file, corpus, dirs["ruby"]],
        "onig": [onig_peer, jobs_file, corpus, dirs["onig"], "exact"],
        "onig-i": [onig_peer, jobs_file, corpus, dirs["onig-i"], "icase"],
    }
    times = {}
    failed = []
    for key, command in commands.items():
        print(f"  {kind} {size} MiB: {key} ...", flush=True)
        done = subprocess.run(command, capture_output=True, text=True, check=False)
        if done.returncode != 0:
            failed.append(f"{key} exited with {done.returncode}: {done.stderr.strip()}")
        times[key] = parse_times(done.stdout)
    # The Python figure with the codec: decoding the source once, and
    # encoding a string result back to cp932.
    decode = times["python"].get("decode", [0.0])[0]
    times["python+codec"] = {name: [t[0] + decode + (t[1] if len(t) > 1 else 0.0)]
                             for name, t in times["python"].items() if name != "decode"}

    rows = []
    for job in jobs:
        name = job["name"]
        mine = times["qorsjis"].get(name)
        if not mine:
            rows.append([name, "-"] + ["-"] * len(PEERS))
            continue
        mine_rate = mib_per_s(size * MIB, mine[0])
        row = [name, f"{mine_rate:.0f}"]
        for key, _ in PEERS:
            t = times[key].get(name)
            if not t:
                row.append("-")
                continue
            rate = mib_per_s(size * MIB, t[0])
            row.append(f"{rate:.0f} ({rate / mine_rate:.2f}x)")
        rows.append(row)
    for name, t in times["qorsjis"].items():
        if name.startswith("limit/"):
            rows.append([name, f"{mib_per_s(size * MIB, t[0]):.0f}"] + [""] * len(PEERS))
    if "decode" in times["python"]:
        rows.append(["python: decode cp932 only", ""] +
                    [f"{mib_per_s(size * MIB, decode):.0f}"] + [""] * (len(PEERS) - 1))
    print(f"\n{kind} corpus, {size} MiB: MiB/s, and in brackets each peer's throughput as a "
          "multiple of qorsjis's")
    print(table(["job", "qorsjis"] + [h for _, h in PEERS], rows))

    # Agreement: each peer's answer against qorsjis's, byte for byte.
    must_fail = []
    notes = []
    agreed = 0
    for job in jobs:
        mine = read_answer(dirs["qorsjis"], job["name"])
        if mine is None:
            continue
        for key in ["python", "ruby", "onig", "onig-i"]:
            theirs = read_answer(dirs[key], job["name"])
            if theirs is None:
                continue  # onig exact leaves the folded jobs out
            if theirs == mine:
                agreed += 1
                continue
            others = [k for k in ["python", "ruby", "onig", "onig-i"] if k != key and
                      read_answer(dirs[k], job["name"]) == mine]
            line = (f"{job['name']} / {key}: {describe(job, mine, theirs)}"
                    f" ({', '.join(others) or 'no other peer'} as qorsjis)")
            if job["folding"] == "exact":
                must_fail.append(line)
            else:
                notes.append(line)
    print(f"agreement: {agreed} answers the same as qorsjis's"
          + ("" if must_fail or notes else " (all)"))
    for line in must_fail:
        print(f"  DIFFERS on an exact job: {line}")
    for line in notes:
        print(f"  differs on a folded job: {line}")
    for line in failed:
        print(f"  FAILED: {line}")

    for d in dirs.values():
        shutil.rmtree(d, ignore_errors=True)
    os.remove(corpus)
    return not failed


# -------------------------------------------------------------------- memory

def peak_memory(bench_dir, qor, work, mib):
    corpus = os.path.join(work, f"japanese-{mib}MiB.csv")
    run([os.path.join(bench_dir, "qor_bench_corpus"), "japanese", str(mib * MIB), corpus])
    cases = [
        ("count -d ,", ["count", "-d", ","]),
        ("count -w -d ,", ["count", "-w", "-d", ","]),
        ("replace , %2C", ["replace", ",", "%2C"]),
        ("replace -w , %2C", ["replace", "-w", ",", "%2C"]),
    ]
    rows = []
    for label, arguments in cases:
        done = subprocess.run(["/usr/bin/time", "-v", qor, *arguments, corpus],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                              check=False)
        peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
        wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([0-9:.]+)", done.stderr)
        mode = "whole input" if "-w" in arguments else "line by line"
        if peak is None or done.returncode not in (0, 1):
            rows.append([f"qor {label}", mode, "failed", done.stderr.strip()[-60:], ""])
            continue
        peak_mib = int(peak.group(1)) / 1024
        rows.append([f"qor {label}", mode, f"{peak_mib:.1f}", f"{peak_mib / mib:.2f}",
                     wall.group(1) if wall else "?"])
    os.remove(corpus)
    print(f"\nMemory: peak resident size of qor on a {mib} MiB Japanese CSV file "
          "(/usr/bin/time -v)")
    print(table(["command", "mode", "peak MiB", "x file", "wall"], rows,
                ["<", "<", ">", ">", ">"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build directory with the benchmarks")
    parser.add_argument("--work", required=True, help="temporary directory for generated files")
    parser.add_argument("--onig-peer", required=True, help="the built onig_peer")
    parser.add_argument("--sizes", default="1,16", help="MiB sizes for the peers (default 1,16)")
    parser.add_argument("--memory-mib", type=int, default=100, help="size of the memory test file")
    parser.add_argument("--skip-in-process", action="store_true")
    parser.add_argument("--benchmark-filter", default=None, help="passed on to qor_bench")
    args = parser.parse_args()

    bench_dir = os.path.join(args.build, "bench")
    peer_dir = os.path.dirname(os.path.abspath(__file__))
    results = os.path.join(args.build, "bench-results")
    os.makedirs(results, exist_ok=True)
    print("\n".join(machine_lines()))
    jobs = load_jobs(bench_dir)
    ok = True

    if not args.skip_in_process:
        extra = [f"--benchmark_filter={args.benchmark_filter}"] if args.benchmark_filter else []
        entries, errors, status = in_process(bench_dir, results, "in_process", extra)
        print_in_process(entries, jobs)
        print_scaling(entries, ":")
        # The same with a C library heap that keeps what is freed: above its
        # mapping threshold glibc gives every large block fresh pages and
        # returns them on release, a cost of the allocator, not of the scan.
        env = dict(os.environ, GLIBC_TUNABLES="glibc.malloc.mmap_threshold=4294967296:"
                                              "glibc.malloc.trim_threshold=4294967296")
        steady, steady_errors, steady_status = in_process(
            bench_dir, results, "in_process_steady_heap", ["--benchmark_filter=^scaling/"], env)
        print_scaling(steady, ", with a heap that keeps freed memory (GLIBC_TUNABLES: mmap and "
                      "trim thresholds 4 GiB):")
        errors += steady_errors
        for error in errors:
            print(f"WRONG ANSWER, not timed: {error}")
        ok = ok and not errors and status == 0 and steady_status == 0

    jobs_file = os.path.join(args.work, "jobs.tsv")
    with open(jobs_file, "w", encoding="ascii") as f:
        f.write(run([os.path.join(bench_dir, "qorsjis_jobs"), "--list"],
                    capture_output=True).stdout)
    print("\nPeers on the same generated files (each: median of 3 to 15 timed runs after a "
          "warm-up, file reading not timed)")
    print("python3: str methods on the text decoded from cp932 (re with IGNORECASE|ASCII when "
          "folded);\npy+cp932: the same plus decoding the source and encoding a string result;\n"
          "ruby: Windows-31J strings, scan/split/gsub/sub; onig: Oniguruma, ONIG_ENCODING_SJIS, "
          "ONIG_OPTION_NONE\n(exact jobs only); onig -i: the same with ONIG_OPTION_IGNORECASE.")
    for size in [int(s) for s in args.sizes.split(",") if s]:
        for kind in ["ascii", "japanese"]:
            ok = run_peers(bench_dir, peer_dir, args.onig_peer, args.work, jobs_file, kind, size,
                           jobs) and ok

    qor = os.path.join(args.build, "bin", "qor")
    if os.path.exists(qor):
        peak_memory(bench_dir, qor, args.work, args.memory_mib)
    else:
        print(f"\nMemory: {qor} is not built; no figures")
    print(f"\nRaw figures: {results}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
