#!/usr/bin/env python3
"""Ablation of the engine's search techniques, side by side with peers.

Runs the kestrix command under several configurations (the default
profile, each technique toggled in turn, none of them) and the peer
solvers on a set of formulas, and prints per-formula times, the number
solved and PAR-2 (an unsolved formula counts twice the limit) for each.

Times are CPU seconds of the solver process, limited with RLIMIT_CPU: on a
shared machine wall-clock times swing with the load, CPU times much less.
All runs of one formula start at once.

    bench/ablation.py                          the application formulas, 60 s
    bench/ablation.py --limit 30 --jobs 2 FILE...
    bench/ablation.py --config plain='--no-tiers --no-modes --no-vivify'
    bench/ablation.py --families build/families --limit 20 --jobs 2
    bench/ablation.py --families build/families --seeds 3

With --seeds N every solver runs each formula N times, with seeds 1..N
(`--seed=S` for kestrix and the peers alike): on formulas where one run's
time is mostly luck, the mean over seeds says more than one run does.  A
formula's time is then the mean of its runs (an unsolved run counting twice
the limit), a cell "t/k" says that only k of the N runs solved it, and
"solved" counts runs, divided by N.

Answers are checked against the MANIFEST's expected ones where known, and
against each other; a disagreement is printed and makes the exit status 1.
"""

import argparse
import concurrent.futures
import os
import resource
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(os.path.dirname(ROOT), '..', 'shared', 'bench')
BENCH = '/work/shared/bench' if os.path.isdir('/work/shared/bench') else BENCH

APPLICATION = [
    'satrace2015/38bits_10.dimacs.cnf', 'satrace2015/44bits_11.dimacs.cnf',
    'satrace2015/manthey_DimacsSorter_28_3.cnf', 'sc2021/p01_lb_05.cnf', 'sc2021/assoc_mult_err_3.c.cnf',
    'sc2021/dist4.c.cnf', 'sc2021/quad_res_r21_m22.cnf', 'sc2021/toughsat_factoring_895s.cnf',
]

# The profile (the command's default), each of its techniques off in turn,
# vivification (not in the profile) on, and every technique off.
CONFIGS = [
    ('profile', ''),
    ('no-tiers', '--no-tiers'),
    ('no-modes', '--no-modes'),
    ('no-target', '--no-target-phases'),
    ('no-leave', '--no-leave-focused'),
    ('vivify', '--vivify'),
    ('plain', '--no-tiers --no-modes --no-vivify'),
]

PEERS = [('cadical', ['/usr/bin/cadical', '-q', '-n']), ('kissat', ['/work/shared/peers/kissat', '-q', '-n'])]


def expected_answers():
    answers = {}
    try:
        with open(os.path.join(BENCH, 'MANIFEST')) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and not line.startswith('#'):
                    answers[parts[0]] = parts[1]
    except OSError:
        pass
    return answers


def timed(argv, limit):
    """Runs argv under a CPU limit; returns (answer or None, CPU seconds)."""
    def limits():
        resource.setrlimit(resource.RLIMIT_CPU, (limit, limit + 1))
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=limits)
    _, status, usage = os.wait4(p.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    cpu = usage.ru_utime + usage.ru_stime
    answer = {10: 'SAT', 20: 'UNSAT'}.get(code)
    if answer is None or cpu > limit:
        return None, float(limit)
    return answer, cpu


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('formulas', nargs='*', help='formulas (default: the application formulas of the bench)')
    ap.add_argument('--limit', type=int, default=60, help='CPU seconds per run (default 60)')
    ap.add_argument('--jobs', type=int, default=1, help='formulas at once (default 1)')
    ap.add_argument('--kestrix', default=os.path.join(ROOT, 'build', 'kestrix'))
    ap.add_argument('--config', action='append', default=[], metavar='NAME=ARGS',
                    help='a configuration of kestrix (repeatable; default: the ablation set)')
    ap.add_argument('--no-peers', action='store_true', help='leave the peers out')
    ap.add_argument('--peer', action='append', default=[], choices=[n for n, _ in PEERS],
                    help='only this peer (repeatable; default: all)')
    ap.add_argument('--families', metavar='DIR',
                    help='the generated families in DIR (bench/families/generate.py), with their MANIFEST '
                         'answers, summed family by family')
    ap.add_argument('--seeds', type=int, default=0, metavar='N',
                    help='run every solver with seeds 1..N and report the means (default: one run, no seed)')
    args = ap.parse_args()

    configs = [tuple(c.split('=', 1)) for c in args.config] or CONFIGS
    solvers = [(name, [args.kestrix, '-q', '-n'] + shlex.split(extra)) for name, extra in configs]
    if not args.no_peers:
        solvers += [(n, a) for n, a in PEERS if os.access(a[0], os.X_OK) and (not args.peer or n in args.peer)]
    expected = expected_answers()
    family_of = {}
    if args.families:
        with open(os.path.join(ROOT, 'bench', 'families', 'MANIFEST')) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 3 and not line.startswith('#'):
                    path = os.path.join(args.families, parts[0] + '.cnf')
                    family_of[path] = parts[1]
                    expected[os.path.relpath(path, BENCH)] = parts[2]
    formulas = args.formulas or sorted(family_of) or [os.path.join(BENCH, f) for f in APPLICATION]

    seeds = ['--seed=%d' % s for s in range(1, args.seeds + 1)] or [None]

    def formula_runs(task):
        path, seed = task
        with concurrent.futures.ThreadPoolExecutor(len(solvers)) as pool:
            futures = [pool.submit(timed, argv + ([seed] if seed else []) + [path], args.limit) for _, argv in solvers]
            return [f.result() for f in futures]

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        runs = list(pool.map(formula_runs, [(f, s) for f in formulas for s in seeds]))
    per_formula = [runs[i * len(seeds):(i + 1) * len(seeds)] for i in range(len(formulas))]
    results = [mean_runs(r, args.limit) for r in per_formula]

    names = [n for n, _ in solvers]
    width = max(len(os.path.basename(f)) for f in formulas)
    print('| formula'.ljust(width + 2) + ' | ' + ' | '.join(n.rjust(9) for n in names) + ' |')
    print('|' + '-' * (width + 2) + '|' + '|'.join('-' * 11 for _ in names) + '|')
    faults = 0
    for path, row, raw in zip(formulas, results, per_formula):
        rel = os.path.relpath(path, BENCH)
        answers = {a for seed_row in raw for a, _ in seed_row if a is not None}
        want = expected.get(rel)
        if len(answers) > 1 or (want in ('SAT', 'UNSAT') and answers and answers != {want}):
            print('DISAGREEMENT on %s: %s' % (rel, raw), file=sys.stderr)
            faults += 1
        cells = [('%9.1f' % t if n == len(seeds) else '%6.1f/%d' % (t, n)) if n else '        -' for _, t, n in row]
        print('| ' + os.path.basename(path).ljust(width) + ' | ' + ' | '.join(cells) + ' |')
    summary(names, results, args.limit, len(seeds), width, '')
    for family in sorted(set(family_of.values())):
        rows = [(f, r) for f, r in zip(formulas, results) if family_of.get(f) == family]
        summary(names, [r for _, r in rows], args.limit, len(seeds), width, family + ' ')
    return 1 if faults else 0


def mean_runs(runs, limit):
    """One formula's runs (a row per seed) as one row of (answer, mean PAR-2
    time, runs solved) per solver; an unsolved run counts twice the limit."""
    row = []
    for i in range(len(runs[0])):
        answers = [r[i][0] for r in runs]
        solved = [a for a in answers if a is not None]
        times = [t if a is not None else 2.0 * limit for a, t in (r[i] for r in runs)]
        row.append((solved[0] if solved else None, sum(times) / len(times), len(solved)))
    return row


def summary(names, results, limit, runs, width, label):
    """Rows of solved formulas and PAR-2 (and its ratio to each peer's); with
    several seeds, the solved runs divided by their number."""
    solved = [sum(row[i][2] for row in results) / runs for i in range(len(names))]
    par2 = [sum(row[i][1] for row in results) for i in range(len(names))]
    print(('| %ssolved' % label).ljust(width + 2) + ' | ' + ' | '.join(('%.4g' % s).rjust(9) for s in solved) + ' |')
    print(('| %sPAR-2' % label).ljust(width + 2) + ' | ' + ' | '.join(('%.0f' % p).rjust(9) for p in par2) + ' |')
    for peer in [n for n, _ in PEERS if n in names]:
        k = names.index(peer)
        ratios = ['%9.2f' % (p / par2[k]) if par2[k] > 0 else '        -' for p in par2]
        print(('| %sPAR-2 / %s' % (label, peer)).ljust(width + 2) + ' | ' + ' | '.join(ratios) + ' |')


if __name__ == '__main__':
    sys.exit(main())
