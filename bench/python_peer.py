#!/usr/bin/env python3
"""The Python 3 peer of bench/compare: what a Python programmer writes instead.

The source is decoded from code page 932 once; exact jobs use str.count,
str.split and str.replace, folded ones re with IGNORECASE | ASCII (letters
fold only in ASCII, as in qorsjis). Usage: python_peer.py JOBS FILE DIR, with
JOBS as printed by `qorsjis_jobs --list`. Prints "NAME<TAB>SECONDS<TAB>REPS
<TAB>ENCODE_SECONDS" per job (the median of the timed runs after one warm-up;
the last figure is the cost of encoding a string result back to cp932), and
first "decode<TAB>SECONDS<TAB>REPS"; writes each answer to DIR/NAME.out.
"""

import math
import re
import statistics
import sys
import time


def time_repeated(run):
    """One warm-up run, then 3 to 15 runs filling about half a second: the median."""
    start = time.perf_counter()
    result = run()
    first = time.perf_counter() - start
    reps = 3 if first >= 1.0 else min(15, max(3, math.ceil(0.5 / max(first, 1e-9))))
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return result, statistics.median(times), reps


def load_jobs(path):
    jobs = []
    with open(path, encoding="ascii") as lines:
        for line in lines:
            name, method, pattern, folding, new = line.rstrip("\n").split("\t")
            jobs.append((name, method, bytes.fromhex(pattern).decode("cp932"), folding,
                         "" if new == "-" else bytes.fromhex(new).decode("cp932")))
    return jobs


def operations(text, pattern, folding, new):
    """count(), nth(n) and replace(first) on the decoded text."""
    if folding == "exact":
        return (lambda: text.count(pattern) + 1,
                lambda n: text.split(pattern, n)[n - 1],
                lambda first: text.replace(pattern, new, 1 if first else -1))
    rx = re.compile(re.escape(pattern), re.IGNORECASE | re.ASCII)
    literal = new.replace("\\", "\\\\")
    return (lambda: len(rx.findall(text)) + 1,
            lambda n: rx.split(text, maxsplit=n)[n - 1],
            lambda first: rx.sub(literal, text, count=1 if first else 0))


def main():
    jobs_path, source_path, out_dir = sys.argv[1:4]
    with open(source_path, "rb") as f:
        data = f.read()
    jobs = load_jobs(jobs_path)
    text, seconds, reps = time_repeated(lambda: data.decode("cp932"))
    print(f"decode\t{seconds:.9f}\t{reps}", flush=True)
    for name, method, pattern, folding, new in jobs:
        count, nth, replace = operations(text, pattern, folding, new)
        if method == "CountFields":
            run = count
        elif method == "NthField":
            fields = count()
            run = lambda: nth(fields)
        else:
            first = method == "Replace"
            run = lambda: replace(first)
        result, seconds, reps = time_repeated(run)
        encode = 0.0
        if isinstance(result, str):
            answer, encode, _ = time_repeated(lambda: result.encode("cp932"))
        else:
            answer = str(result).encode("ascii")
        with open(f"{out_dir}/{name.replace('/', '_')}.out", "wb") as out:
            out.write(answer)
        print(f"{name}\t{seconds:.9f}\t{reps}\t{encode:.9f}", flush=True)


if __name__ == "__main__":
    main()
