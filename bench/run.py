#!/usr/bin/env python3
"""Runs kestrix and a peer solver over the benchmark formulas and compares them.

The formulas come from ../shared/bench/MANIFEST (relative to the repository),
chosen by class.  Every formula is solved by both solvers, one run at a time,
with the order of the two alternating from one formula to the next so that a
drift of the machine's speed hits both alike.  Wall time, CPU time and peak
memory (maximum resident set size) are measured here, the same way for both;
conflicts, propagations and parse time are read from each solver's output.
Every answer is checked against the manifest and against the other solver, and
every model is checked against the formula.

Results go to results.csv, results.md and cactus.png in the output folder.

    bench/run.py --quick                     medium class, 10 s per formula
    bench/run.py --class all --limit 300     every formula
"""

import argparse
import csv
import gzip
import lzma
import math
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
BENCH_DIR = os.path.normpath(os.path.join(REPO, "..", "shared", "bench"))

CLASSES = ("easy", "medium", "hard")
DEFAULT_CLASSES = ("easy", "medium")
DEFAULT_LIMIT = 120.0
QUICK_LIMIT = 10.0
# Size of the generated formula for the parse comparison, in MB.
DEFAULT_PROBE_MB = 100
QUICK_PROBE_MB = 50
# How many of the largest formulas the memory comparison looks at.
LARGEST_COUNT = 3
# A solver interrupted at the limit gets this long to print its statistics.
GRACE = 3.0

KESTRIX, PEER = "kestrix", "peer"
SOLVERS = (KESTRIX, PEER)


def log(msg):
    print(msg, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- setup

def apt_install(package):
    """Installs a Debian package when running as root; returns success."""
    if os.geteuid() != 0:
        log(f"{package} is missing; install it (apt-get install {package}) or run as root")
        return False
    log(f"installing {package} ...")
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    for cmd in (["apt-get", "update", "-qq"], ["apt-get", "install", "-y", "-qq", package]):
        if subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL).returncode != 0:
            log(f"'{' '.join(cmd)}' failed")
            return False
    return True


def find_kestrix(path):
    default = os.path.join(REPO, "build", "kestrix")
    path = path or default
    if not os.access(path, os.X_OK) and os.path.abspath(path) == default:
        log("build/kestrix is missing: building it with scripts/build.sh")
        subprocess.run([os.path.join(REPO, "scripts", "build.sh")], check=False)
    if not os.access(path, os.X_OK):
        sys.exit(f"kestrix not found at {path}")
    return os.path.abspath(path)


def find_peer(path):
    if path:
        if not os.access(path, os.X_OK):
            sys.exit(f"peer solver not found at {path}")
        return os.path.abspath(path)
    found = shutil.which("cadical")
    if not found and apt_install("cadical"):
        found = shutil.which("cadical")
    if not found:
        sys.exit("peer solver 'cadical' is not installed")
    return found


def read_manifest(bench_dir):
    """The formulas of the MANIFEST in bench_dir; ends the run with one line
    when there is none (the formulas are not part of the repository)."""
    entries = []
    manifest = os.path.join(bench_dir, "MANIFEST")
    try:
        f = open(manifest)
    except OSError as e:
        sys.exit(f"bench: no benchmark formulas: cannot read {manifest} ({e.strerror}); "
                 f"give their folder with --bench-dir DIR")
    with f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) != 3:
                sys.exit(f"MANIFEST:{n}: expected 'path expected class', got {line!r}")
            path, expected, cls = fields
            entries.append({"path": path, "expected": expected, "class": cls})
    return entries


# ---------------------------------------------------------------- formulas

def open_text(path):
    with open(path, "rb") as f:
        magic = f.read(6)
    if magic[:2] == b"\x1f\x8b":
        return gzip.open(path, "rb")
    if magic == b"\xfd7zXZ\x00":
        return lzma.open(path, "rb")
    return open(path, "rb")


def read_cnf(path):
    """Returns (variables, clauses) with each clause a tuple of ints."""
    variables = 0
    clauses = []
    current = []
    with open_text(path) as f:
        for line in f:
            head = line.lstrip()[:1]
            if head in (b"c", b"", b"%"):
                continue
            if head == b"p":
                variables = int(line.split()[2])
                continue
            for tok in line.split():
                lit = int(tok)
                if lit == 0:
                    clauses.append(tuple(current))
                    current = []
                else:
                    current.append(lit)
    if current:
        clauses.append(tuple(current))
    return variables, clauses


def check_model(formula, model):
    """None when the model satisfies every clause, otherwise a reason."""
    variables, clauses = formula
    value = bytearray(variables + 1)  # 0 unassigned, 1 true, 2 false
    for lit in model:
        v = abs(lit)
        if v > variables:
            return f"model names variable {v} beyond {variables}"
        value[v] = 1 if lit > 0 else 2
    for n, clause in enumerate(clauses):
        for lit in clause:
            if value[abs(lit)] == (1 if lit > 0 else 2):
                break
        else:
            return f"clause {n + 1} is not satisfied"
    return None


def write_probe(path, megabytes, seed=1):
    """A random 3-SAT formula of about `megabytes` MB whose two last clauses
    are contradicting units, so that a solver answers right after reading it
    and the run measures reading and loading alone."""
    rng = random.Random(seed)
    variables = 1_000_000
    clauses = int(megabytes * 1e6 / 24)  # about 24 bytes per clause
    draw = rng.randrange
    with open(path, "w") as f:
        f.write(f"p cnf {variables} {clauses + 2}\n")
        done = 0
        while done < clauses:
            n = min(10000, clauses - done)
            f.write("".join(f"{draw(1, variables) * (1 - 2 * (s & 1))} {draw(1, variables) * (1 - (s & 2))} "
                            f"{draw(1, variables) * (1 - ((s & 4) >> 1))} 0\n"
                            for s in (draw(8) for _ in range(n))))
            done += n
        f.write(f"{variables} 0\n-{variables} 0\n")
    return os.path.getsize(path)


# ---------------------------------------------------------------- running

STAT_LINE = re.compile(r"^c ([a-z][a-z ]*):\s+([0-9][0-9.]*)", re.M)
PEER_PARSE = re.compile(r"^c parsed \d+ clauses in ([0-9.]+) seconds", re.M)


def solver_command(kind, exe, formula, extra):
    if kind == PEER:
        # -v adds the parse time to its report.
        return [exe, "-v"] + extra + [formula]
    return [exe] + extra + [formula]


def parse_output(kind, text):
    stats = {m.group(1): m.group(2) for m in STAT_LINE.finditer(text)}
    answer = "UNKNOWN"
    model = []
    for line in text.splitlines():
        if line.startswith("s "):
            word = line[2:].strip()
            answer = {"SATISFIABLE": "SAT", "UNSATISFIABLE": "UNSAT"}.get(word, "UNKNOWN")
        elif line.startswith("v "):
            model.extend(int(t) for t in line[2:].split() if t != "0")

    def number(key, cast=float):
        try:
            return cast(float(stats[key]))
        except (KeyError, ValueError):
            return None

    parse_time = number("parse time")
    if kind == PEER:
        m = PEER_PARSE.search(text)
        parse_time = float(m.group(1)) if m else None
    return {
        "answer": answer,
        "model": model,
        "conflicts": number("conflicts", int),
        "propagations": number("propagations", int),
        "parse_time": parse_time,
        "reported_mb": number("peak memory"),
    }


def build_launcher(workdir):
    """Compiles launch.c (see there why it exists); None when no C compiler."""
    cc = shutil.which("cc") or shutil.which("gcc")
    exe = os.path.join(workdir, "launch")
    if cc:
        res = subprocess.run([cc, "-O2", "-o", exe, os.path.join(HERE, "launch.c")], capture_output=True, text=True)
        if res.returncode == 0:
            return exe
        log(res.stderr.strip())
    log("no C compiler: measuring from the harness, so peak memory includes the harness's own size")
    return None


def run_solver(kind, exe, formula, limit, extra, mem_limit_mb, workdir, launcher):
    """Runs one solver on one formula under the wall-clock limit.

    At the limit the solver is sent SIGINT (both print their statistics on
    it), and SIGKILL after a grace period."""
    out_path = os.path.join(workdir, f"{kind}.out")
    res_path = os.path.join(workdir, f"{kind}.res")
    cmd = solver_command(kind, exe, formula, extra)

    def limits():
        if mem_limit_mb:
            import resource
            b = int(mem_limit_mb * 1024 * 1024)
            resource.setrlimit(resource.RLIMIT_AS, (b, b))

    if launcher:
        cmd = [launcher, str(limit), str(GRACE), res_path] + cmd
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                start_new_session=True, preexec_fn=limits if mem_limit_mb else None)
        interrupted = threading.Event()

        def signal_group(sig):
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                pass

        def interrupt():
            interrupted.set()
            signal_group(signal.SIGINT)

        # With the launcher these are only a backstop: it keeps the limit itself.
        slack = 2 * GRACE if launcher else 0
        t1 = threading.Timer(limit + slack, interrupt)
        t2 = threading.Timer(limit + GRACE + slack, signal_group, (signal.SIGKILL,))
        t1.start()
        t2.start()
        try:
            _, status, usage = os.wait4(proc.pid, 0)
        finally:
            t1.cancel()
            t2.cancel()
        wall = time.perf_counter() - start
        exit_code = os.waitstatus_to_exitcode(status)
        proc.returncode = exit_code
        cpu = usage.ru_utime + usage.ru_stime
        rss_kib = usage.ru_maxrss
        timed_out = interrupted.is_set()

    if launcher:
        try:
            with open(res_path) as f:
                w, u, s, rss, st, intr = f.read().split()
            wall, cpu, rss_kib = float(w), float(u) + float(s), int(rss)
            exit_code = os.waitstatus_to_exitcode(int(st))
            timed_out = timed_out or intr == "1"
            os.unlink(res_path)
        except (OSError, ValueError):
            log(f"{kind}: the launcher left no result (exit {exit_code})")

    with open(out_path, "r", errors="replace") as f:
        text = f.read()
    r = parse_output(kind, text)
    r.update({
        "wall": wall,
        "cpu": cpu,
        "rss_mb": rss_kib / 1024.0,
        "exit": exit_code,
        "timeout": timed_out or wall > limit,
        "tail": text[-2000:],
    })
    return r


def judge(r, expected, formula_cache, path):
    """Sets r['status']: solved, timeout, unknown, crash or WRONG (...)."""
    ans = r["answer"]
    if ans == "UNKNOWN":
        if r["timeout"]:
            r["status"] = "timeout"
        elif r["exit"] not in (0, 10, 20):
            r["status"] = f"crash (exit {r['exit']})"
        else:
            r["status"] = "unknown"
        return
    if expected in ("SAT", "UNSAT") and ans != expected:
        r["status"] = f"WRONG (expected {expected})"
        return
    if ans == "SAT":
        if path not in formula_cache:
            formula_cache.clear()
            formula_cache[path] = read_cnf(path)
        why = check_model(formula_cache[path], r["model"])
        if why:
            r["status"] = f"WRONG (bad model: {why})"
            return
    exit_ok = {"SAT": 10, "UNSAT": 20}[ans]
    if r["exit"] != exit_ok:
        r["status"] = f"WRONG (exit {r['exit']} for {ans})"
        return
    r["status"] = "timeout" if r["timeout"] else "solved"


def solved(r):
    return r["status"] == "solved"


# ---------------------------------------------------------------- reporting

def fmt(x, digits=2):
    if x is None:
        return "-"
    if isinstance(x, int):
        return f"{x:,}"
    return f"{x:.{digits}f}"


def ratio(a, b, digits=2):
    if a is None or b is None or b == 0:
        return "-"
    return f"{a / b:.{digits}f}"


def par2(results, kind, limit):
    return sum(r[kind]["wall"] if solved(r[kind]) else 2 * limit for r in results)


def totals(results, limit):
    """Summary rows: (name, kestrix, peer, ratio)."""
    rows = []
    k = results
    ks = sum(solved(r[KESTRIX]) for r in k)
    ps = sum(solved(r[PEER]) for r in k)
    rows.append(("formulas", str(len(k)), str(len(k)), ""))
    rows.append(("solved", str(ks), str(ps), ratio(ks, ps)))
    kp, pp = par2(k, KESTRIX, limit), par2(k, PEER, limit)
    rows.append(("PAR-2 (s)", fmt(kp, 1), fmt(pp, 1), ratio(kp, pp)))
    both = [r for r in k if solved(r[KESTRIX]) and solved(r[PEER])]
    if both:
        kt = sum(r[KESTRIX]["wall"] for r in both)
        pt = sum(r[PEER]["wall"] for r in both)
        rows.append((f"wall time on the {len(both)} solved by both (s)", fmt(kt), fmt(pt), ratio(kt, pt)))
    for cls in CLASSES:
        sub = [r for r in k if r["class"] == cls]
        if not sub:
            continue
        kprops = sum(r[KESTRIX]["propagations"] or 0 for r in sub)
        pprops = sum(r[PEER]["propagations"] or 0 for r in sub)
        kcpu = sum(r[KESTRIX]["cpu"] for r in sub)
        pcpu = sum(r[PEER]["cpu"] for r in sub)
        kr = kprops / kcpu if kcpu else None
        pr = pprops / pcpu if pcpu else None
        rows.append((f"propagations per CPU second, {cls} ({len(sub)}) (millions)",
                     fmt(kr / 1e6 if kr else None), fmt(pr / 1e6 if pr else None), ratio(kr, pr)))
    largest = sorted(k, key=lambda r: -r["bytes"])[:LARGEST_COUNT]
    for r in largest:
        name = os.path.basename(r["path"])
        rows.append((f"peak memory, {name} ({r['bytes'] / 1e6:.1f} MB) (MB)",
                     fmt(r[KESTRIX]["rss_mb"], 1), fmt(r[PEER]["rss_mb"], 1),
                     ratio(r[KESTRIX]["rss_mb"], r[PEER]["rss_mb"])))
    if largest:
        r = largest[0]
        name = os.path.basename(r["path"])
        kpt, ppt = r[KESTRIX]["parse_time"], r[PEER]["parse_time"]
        rows.append((f"parse time, {name} (s)", fmt(kpt, 3), fmt(ppt, 3), ratio(kpt, ppt)))
    return rows


def probe_rows(probe):
    if not probe:
        return []
    mb = probe["bytes"] / 1e6
    k, p = probe[KESTRIX], probe[PEER]
    rows = []
    kpt, ppt = k["parse_time"], p["parse_time"]
    rows.append((f"parse time, generated {mb:.0f} MB formula (s)", fmt(kpt, 3), fmt(ppt, 3), ratio(kpt, ppt)))
    rows.append(("parse speed (MB/s)", fmt(mb / kpt if kpt else None, 1), fmt(mb / ppt if ppt else None, 1),
                 ratio(mb / kpt if kpt else None, mb / ppt if ppt else None)))
    rows.append(("wall time to read and answer (s)", fmt(k["wall"], 3), fmt(p["wall"], 3), ratio(k["wall"], p["wall"])))
    rows.append(("peak memory after loading (MB)", fmt(k["rss_mb"], 1), fmt(p["rss_mb"], 1), ratio(k["rss_mb"], p["rss_mb"])))
    return rows


def markdown(results, limit, summary, probe_summary, meta):
    lines = [f"# Kestrix against {meta['peer_name']}", "",
             f"{len(results)} formulas, classes {', '.join(meta['classes'])}, limit {limit:g} s per formula; "
             f"kestrix {meta['kestrix_rev']}, {meta['peer_name']} {meta['peer_version']}; "
             f"{meta['date']}, {meta['host']}.", "",
             "| formula | class | expected | kestrix | s | conflicts | props | MB | peer | s | conflicts | props | MB | check |",
             "|---|---|---|---|--:|--:|--:|--:|---|--:|--:|--:|--:|---|"]

    def cell(r):
        shown = r["answer"] if solved(r) else r["status"]
        return [shown, fmt(r["wall"]), fmt(r["conflicts"]), fmt(r["propagations"]), fmt(r["rss_mb"], 1)]

    for r in results:
        lines.append("| " + " | ".join([os.path.basename(r["path"]), r["class"], r["expected"]]
                                       + cell(r[KESTRIX]) + cell(r[PEER]) + [r["check"]]) + " |")
    lines += ["", "## Totals", "", "| | kestrix | peer | kestrix / peer |", "|---|--:|--:|--:|"]
    for row in summary + probe_summary:
        lines.append("| " + " | ".join(row) + " |")
    lines += ["", "Times are wall-clock seconds measured by the harness; memory is the maximum resident "
              "set size of the solver process; PAR-2 counts an unsolved formula as twice the limit; "
              "propagation rates divide the propagations each solver reports by its CPU time."]
    problems = [r for r in results if r["check"] != "ok"]
    if problems:
        lines += ["", "## Problems", ""]
        for r in problems:
            lines.append(f"- {r['path']}: {r['check']}")
    return "\n".join(lines) + "\n"


CSV_FIELDS = ["answer", "status", "wall", "cpu", "rss_mb", "conflicts", "propagations", "parse_time",
              "reported_mb", "exit"]


def write_csv(path, results):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["formula", "class", "expected", "bytes", "first", "check"]
                   + [f"{s}_{k}" for s in SOLVERS for k in CSV_FIELDS])
        for r in results:
            row = [r["path"], r["class"], r["expected"], r["bytes"], r["first"], r["check"]]
            for s in SOLVERS:
                for k in CSV_FIELDS:
                    v = r[s][k]
                    row.append("" if v is None else (f"{v:.4f}" if isinstance(v, float) else v))
            w.writerow(row)


def cactus(out_dir, results, limit, peer_name):
    gnuplot = shutil.which("gnuplot")
    if not gnuplot and apt_install("gnuplot-nox"):
        gnuplot = shutil.which("gnuplot")
    if not gnuplot:
        log("gnuplot is missing: no cactus plot")
        return None
    data = {}
    fastest = min([r[s]["wall"] for r in results for s in SOLVERS if solved(r[s])] or [limit])
    lo = 10.0 ** math.floor(math.log10(max(fastest, 1e-3)))
    for s in SOLVERS:
        times = sorted(r[s]["wall"] for r in results if solved(r[s]))
        path = os.path.join(out_dir, f"cactus-{s}.dat")
        with open(path, "w") as f:
            f.write(f"{lo} 0\n")
            for n, t in enumerate(times, 1):
                f.write(f"{max(t, lo):.6f} {n}\n")
            # The count holds on up to the limit.
            f.write(f"{limit:.6f} {len(times)}\n")
        data[s] = path
    png = os.path.join(out_dir, "cactus.png")
    script = f"""
set terminal pngcairo size 900,600 noenhanced
set output '{png}'
set title 'Formulas solved within a time ({len(results)} formulas, limit {limit:g} s)'
set xlabel 'time per formula (s)'
set ylabel 'formulas solved'
set logscale x
set xrange [{lo}:{limit * 1.05}]
set yrange [0:{len(results) + 1}]
set ytics {max(1, (len(results) + 9) // 10)}
set key left top
set grid
plot '{data[KESTRIX]}' using 1:2 with steps lw 2 title 'kestrix', \\
     '{data[PEER]}' using 1:2 with steps lw 2 title '{peer_name}'
"""
    res = subprocess.run([gnuplot], input=script, text=True, capture_output=True)
    if res.returncode != 0:
        # Fall back on the plain PNG terminal.
        res = subprocess.run([gnuplot], input=script.replace("pngcairo", "png"), text=True, capture_output=True)
    for p in data.values():
        os.unlink(p)
    if res.returncode != 0:
        log("gnuplot failed: " + res.stderr.strip())
        return None
    return png


def machine():
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{os.cpu_count()} CPUs" + (f" ({model})" if model else "")


def revision():
    try:
        rev = subprocess.run(["git", "-C", REPO, "rev-parse", "--short", "HEAD"], capture_output=True,
                             text=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", REPO, "status", "--porcelain", "--untracked-files=no"],
                               capture_output=True, text=True).stdout.strip()
        return (rev or "unknown") + (" (modified)" if dirty else "")
    except OSError:
        return "unknown"


def peer_version(peer):
    try:
        out = subprocess.run([peer, "--version"], capture_output=True, text=True, timeout=10).stdout.strip()
        return out.splitlines()[0] if out else "unknown"
    except (OSError, subprocess.TimeoutExpired):
        return "unknown"


# ---------------------------------------------------------------- main

SOLVER_ARG_OPTIONS = ("--kestrix-arg", "--peer-arg")


def join_solver_args(argv):
    """Writes `--kestrix-arg VALUE` as `--kestrix-arg=VALUE` (and the same for
    --peer-arg), so that a value that itself starts with a dash, such as
    `--threads=8`, is taken as the value rather than as an option of ours."""
    out = []
    i = 0
    while i < len(argv):
        if argv[i] in SOLVER_ARG_OPTIONS and i + 1 < len(argv):
            out.append(argv[i] + "=" + argv[i + 1])
            i += 2
        else:
            out.append(argv[i])
            i += 1
    return out


def main():
    ap = argparse.ArgumentParser(description="Compare kestrix with a peer solver on the benchmark formulas.")
    ap.add_argument("--class", dest="classes", action="append", choices=CLASSES + ("all",),
                    help="class of formulas to run (repeatable; default: easy and medium)")
    ap.add_argument("--limit", type=float, help=f"time limit per formula and solver in seconds "
                    f"(default {DEFAULT_LIMIT:g}, {QUICK_LIMIT:g} with --quick)")
    ap.add_argument("--quick", action="store_true", help="medium class with a short limit")
    ap.add_argument("--kestrix", help="kestrix command (default: <repo>/build/kestrix, built when missing)")
    ap.add_argument("--peer", help="peer solver command (default: cadical, installed when missing)")
    ap.add_argument("--out", default=os.path.join(HERE, "results"), help="output folder (default bench/results)")
    ap.add_argument("--filter", help="only formulas whose manifest path matches this regular expression")
    ap.add_argument("--bench-dir", default=BENCH_DIR, help="folder holding MANIFEST and the formulas")
    ap.add_argument("--kestrix-arg", action="append", default=[], help="extra argument for kestrix (repeatable)")
    ap.add_argument("--peer-arg", action="append", default=[], help="extra argument for the peer (repeatable)")
    ap.add_argument("--mem-limit", type=float, help="address-space limit for each solver in MB")
    ap.add_argument("--parse-probe", type=float, metavar="MB",
                    help=f"size of the generated formula for the parse comparison (0: none; default "
                         f"{DEFAULT_PROBE_MB}, {QUICK_PROBE_MB} with --quick)")
    ap.add_argument("--no-plot", action="store_true", help="do not draw the cactus plot")
    args = ap.parse_args(join_solver_args(sys.argv[1:]))

    classes = args.classes or (["medium"] if args.quick else list(DEFAULT_CLASSES))
    if "all" in classes:
        classes = list(CLASSES)
    classes = [c for c in CLASSES if c in classes]
    limit = args.limit if args.limit is not None else (QUICK_LIMIT if args.quick else DEFAULT_LIMIT)
    probe_mb = args.parse_probe if args.parse_probe is not None else (QUICK_PROBE_MB if args.quick else DEFAULT_PROBE_MB)
    if limit <= 0:
        sys.exit("--limit must be positive")

    entries = [e for e in read_manifest(args.bench_dir) if e["class"] in classes]
    if args.filter:
        rx = re.compile(args.filter)
        entries = [e for e in entries if rx.search(e["path"])]
    if not entries:
        sys.exit("no formula matches the chosen classes and filter")

    kestrix = find_kestrix(args.kestrix)
    peer = find_peer(args.peer)
    exes = {KESTRIX: kestrix, PEER: peer}
    extra = {KESTRIX: args.kestrix_arg, PEER: args.peer_arg}
    peer_name = os.path.basename(peer)
    os.makedirs(args.out, exist_ok=True)

    log(f"{len(entries)} formulas ({', '.join(classes)}), limit {limit:g} s; kestrix {kestrix}, peer {peer}")
    results = []
    cache = {}
    workdir = tempfile.mkdtemp(prefix="kestrix-bench-")
    try:
        launcher = build_launcher(workdir)
        for i, e in enumerate(entries):
            path = os.path.join(args.bench_dir, e["path"])
            if not os.path.exists(path):
                log(f"missing formula {e['path']}: skipped")
                continue
            order = SOLVERS if i % 2 == 0 else SOLVERS[::-1]
            rec = dict(e, bytes=os.path.getsize(path), first=order[0])
            for s in order:
                r = run_solver(s, exes[s], path, limit, extra[s], args.mem_limit, workdir, launcher)
                judge(r, e["expected"], cache, path)
                rec[s] = r
            k, p = rec[KESTRIX], rec[PEER]
            problems = []
            for s in SOLVERS:
                if rec[s]["status"].startswith(("WRONG", "crash")):
                    problems.append(f"{s} {rec[s]['status']}")
            if k["answer"] != "UNKNOWN" and p["answer"] != "UNKNOWN" and k["answer"] != p["answer"]:
                problems.append(f"answers differ: kestrix {k['answer']}, peer {p['answer']}")
            rec["check"] = "; ".join(problems) if problems else "ok"
            for r in (k, p):
                del r["model"]
            results.append(rec)
            log(f"[{i + 1}/{len(entries)}] {e['path']}: kestrix {k['status']} {k['wall']:.2f}s, "
                f"peer {p['status']} {p['wall']:.2f}s{'' if rec['check'] == 'ok' else '  <-- ' + rec['check']}")
            for s in SOLVERS:
                if rec[s]["status"].startswith(("WRONG", "crash")):
                    log(f"--- last output of {s}:\n{rec[s]['tail']}")

        probe = None
        if probe_mb > 0:
            ppath = os.path.join(workdir, "probe.cnf")
            log(f"parse comparison: writing a {probe_mb:g} MB formula ...")
            size = write_probe(ppath, probe_mb)
            probe = {"bytes": size}
            for s in SOLVERS:
                # Once to bring the file into the page cache, then measured.
                run_solver(s, exes[s], ppath, max(limit, 60.0), extra[s], args.mem_limit, workdir, launcher)
                r = run_solver(s, exes[s], ppath, max(limit, 60.0), extra[s], args.mem_limit, workdir, launcher)
                if r["answer"] != "UNSAT":
                    log(f"parse comparison: {s} answered {r['answer']} (exit {r['exit']}), not UNSAT")
                probe[s] = r
                log(f"parse comparison: {s} parse {fmt(r['parse_time'], 3)} s, wall {r['wall']:.3f} s")
            os.unlink(ppath)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)

    if not results:
        sys.exit("no formula was run")
    summary = totals(results, limit)
    probe_summary = probe_rows(probe)
    meta = {"peer_name": peer_name, "classes": classes, "date": time.strftime("%Y-%m-%d %H:%M"),
            "host": machine(), "kestrix_rev": revision(), "peer_version": peer_version(peer)}
    md = markdown(results, limit, summary, probe_summary, meta)
    write_csv(os.path.join(args.out, "results.csv"), results)
    with open(os.path.join(args.out, "results.md"), "w") as f:
        f.write(md)
    png = None if args.no_plot else cactus(args.out, results, limit, peer_name)
    print(md)
    log(f"wrote {os.path.join(args.out, 'results.csv')}, {os.path.join(args.out, 'results.md')}"
        + (f", {png}" if png else ""))
    bad = [r for r in results if r["check"] != "ok"]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
