#!/usr/bin/env python3
"""Differential testing of the kestrix command against a peer solver.

Random formulas of many shapes go through build/kestrix under a rotation of
option sets.  Every model is checked against the formula, every proof of
unsatisfiability is checked by build/kestrix-check (where the command writes
proofs), and every answer is compared with the peer's (/usr/bin/cadical).
A formula on which something goes wrong is shrunk to a small reproducer -
clauses, then literals, are deleted while the same fault stays - and kept in
the reproducer folder.

    scripts/differential.py                    300 small formulas (CI)
    scripts/differential.py --formulas 20000 --scale large --jobs 8
    scripts/differential.py --seed 7 --only 123   one formula again

Exit status 0 when nothing went wrong, 1 otherwise.
"""

import argparse
import concurrent.futures
import gzip
import lzma
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# ---------------------------------------------------------------- formulas
#
# A formula is (variables, clauses), clauses a list of lists of non-zero
# integers.  Each generator takes a random source and a size factor (1 for
# the quick run, larger on demand) and names the shape it made.

def ksat(rng, scale):
    k = rng.choice([2, 3, 3, 3, 4, 5])
    ratio = {2: 1.0, 3: 4.26, 4: 9.93, 5: 21.1}[k]
    # Near the threshold the work grows quickly with the clause length.
    largest = {2: 60, 3: 60, 4: 35, 5: 25}[k] if scale == 1 else {2: 400, 3: 220, 4: 75, 5: 45}[k]
    n = rng.randint(5, largest)
    m = max(1, round(n * ratio * rng.uniform(0.85, 1.15)))
    clauses = [[v if rng.random() < 0.5 else -v for v in rng.sample(range(1, n + 1), k)] for _ in range(m)]
    return '%d-sat' % k, n, clauses


def mixed(rng, scale):
    n = rng.randint(3, 50 * scale)
    m = rng.randint(1, 5 * n)
    clauses = []
    for _ in range(m):
        length = min(n, rng.choice([1, 2, 2, 3, 3, 3, 4, 5, 8]))
        clauses.append([v if rng.random() < 0.5 else -v for v in rng.sample(range(1, n + 1), length)])
    return 'mixed', n, clauses


def dirty(rng, scale):
    """Repeated literals, tautologies, repeated clauses, unused and unit
    variables, now and then an empty clause."""
    _, n, clauses = ksat(rng, scale) if rng.random() < 0.5 else mixed(rng, scale)
    out = []
    for c in clauses:
        c = list(c)
        r = rng.random()
        if r < 0.15:
            c.append(rng.choice(c))
        elif r < 0.25:
            c.append(-rng.choice(c))
        rng.shuffle(c)
        out.append(c)
        if rng.random() < 0.1:
            out.append(list(reversed(c)))
    if rng.random() < 0.05:
        out.insert(rng.randrange(len(out) + 1), [])
    for _ in range(rng.randint(0, 3)):
        out.insert(rng.randrange(len(out) + 1), [rng.choice([1, -1]) * rng.randint(1, n)])
    return 'dirty', n + rng.randint(0, 5), out


def pigeonhole(rng, scale):
    holes = rng.randint(1, 5 + scale)
    pigeons = holes + rng.choice([0, 1, 1])
    var = lambda p, h: p * holes + h + 1
    clauses = [[var(p, h) for h in range(holes)] for p in range(pigeons)]
    for h in range(holes):
        for p in range(pigeons):
            for q in range(p + 1, pigeons):
                clauses.append([-var(p, h), -var(q, h)])
    return 'pigeonhole %d/%d' % (pigeons, holes), pigeons * holes, rename(rng, pigeons * holes, clauses)


def xor_clauses(vs, parity):
    """Clauses of x1 ^ ... ^ xk = parity: every sign pattern with the wrong
    number of negations is forbidden."""
    out = []
    for mask in range(1 << len(vs)):
        negated = bin(mask).count('1')
        if (negated % 2 == 0) != (parity == (len(vs) % 2 == 1)):
            continue
        out.append([-v if (mask >> i) & 1 else v for i, v in enumerate(vs)])
    return out


def parity(rng, scale):
    """A random system of short XOR constraints (satisfiable or not), or the
    parity of a chain of variables forced both ways (unsatisfiable)."""
    n = rng.randint(3, 18 * scale)
    clauses = []
    if rng.random() < 0.3:
        # x1 ^ ... ^ xn = 1 through a chain of auxiliaries, and = 0 directly
        # over the same variables through a second chain.
        top = n
        for target in (1, 0):
            prev = 1
            for v in range(2, n + 1):
                top += 1
                clauses += xor_clauses([prev, v, top], 0)  # top = prev ^ v
                prev = top
            clauses.append([prev] if target else [-prev])
        return 'parity chain', top, rename(rng, top, clauses)
    for _ in range(rng.randint(n // 2, n + 3)):
        k = min(n, rng.choice([2, 3, 3, 4]))
        clauses += xor_clauses(rng.sample(range(1, n + 1), k), rng.randint(0, 1))
    return 'xor system', n, clauses


def rename(rng, n, clauses):
    """The same formula with variables permuted, signs flipped and clauses
    shuffled, so that structure does not sit in the numbering."""
    perm = list(range(1, n + 1))
    rng.shuffle(perm)
    flip = [rng.random() < 0.5 for _ in range(n + 1)]
    out = [[(-1 if (l < 0) != flip[abs(l)] else 1) * perm[abs(l) - 1] for l in c] for c in clauses]
    rng.shuffle(out)
    return out


def trivial(rng, scale):
    return rng.choice([
        ('empty', 0, []),
        ('no clauses', rng.randint(1, 5), []),
        ('empty clause', 2, [[]]),
        ('units', 3, [[1], [-2], [3], [2, -1]]),
        ('contradicting units', 1, [[1], [-1]]),
    ])


GENERATORS = [ksat, ksat, ksat, mixed, dirty, dirty, pigeonhole, parity, parity, trivial]


def dimacs(n, clauses):
    lines = ['p cnf %d %d' % (n, len(clauses))]
    lines += [' '.join(map(str, c + [0])) for c in clauses]
    return '\n'.join(lines) + '\n'


# ---------------------------------------------------------------- solvers

class Command:
    """The kestrix command as built: its option sets, and whether it writes
    proofs (and how)."""

    def __init__(self, build):
        self.path = os.path.join(build, 'kestrix')
        self.checker = os.path.join(build, 'kestrix-check')
        if not os.access(self.path, os.X_OK):
            sys.exit('differential: %s is not built (scripts/build.sh)' % self.path)
        text = ''
        for flag in ('--help', '--help-verb'):
            p = subprocess.run([self.path, flag], capture_output=True, text=True)
            text += p.stdout + p.stderr
        # Options are written -name or --name; the help shows which.
        self.dashes = '--' if re.search(r'(?:^|[\s,])--[a-z]', text, re.M) else '-'
        self.options = set(re.findall(r'(?:^|[\s,])--?([a-z][a-z0-9-]*)', text, re.M))
        self.option_sets = [[self.dashes + o for o in s] for s in OPTION_SETS
                            if all(o.split('=')[0] in self.options for o in s)]
        self.proofs = os.access(self.checker, os.X_OK) and proof_style(self, text)


# The rotation: each formula runs under one set.  Sets whose options the
# command does not have are left out.
OPTION_SETS = [
    [],
    ['no-luby'],
    ['no-luby', 'rinc=1.1', 'rfirst=1'],
    ['rnd-freq=0.2', 'rnd-seed=17'],
    ['rnd-init', 'rnd-seed=3'],
    ['ccmin-mode=0', 'phase-saving=0'],
    ['ccmin-mode=1', 'phase-saving=1'],
    ['gc-frac=0.01'],
    ['rfirst=3', 'rinc=4'],
    ['step-size=0.95', 'step-size-dec=0.1', 'min-step-size=0.9'],
    ['seed=5'],
    # The layers around the engine, as the command offers them.
    ['no-preprocess'],
    ['preprocess', 'no-luby', 'rnd-freq=0.1', 'rnd-seed=11'],
    ['preprocess', 'gc-frac=0.01', 'rfirst=2'],
    ['walk'],
    ['no-walk'],
    ['walk', 'no-preprocess', 'no-luby'],
    ['inprocess-interval=1', 'rfirst=1'],
    ['inprocess-interval=2', 'no-luby', 'rfirst=1', 'rinc=1.5'],
    ['no-inprocess'],
    # The engine's search techniques: the plain engine, each alone, and all
    # of them on short intervals, so that they act often on small formulas.
    ['no-tiers', 'no-modes', 'no-vivify'],
    ['tiers', 'no-modes', 'no-vivify', 'reduce-interval=1', 'tier2-lbd=3'],
    ['modes', 'no-tiers', 'no-vivify', 'mode-first=1'],
    ['modes', 'no-target-phases', 'mode-first=5', 'no-preprocess'],
    ['modes', 'stable-vsids', 'phase-restart', 'no-tiers', 'no-vivify', 'mode-first=1', 'vsids-decay=0.6'],
    ['modes', 'stable-vsids', 'no-target-phases', 'mode-first=3', 'no-preprocess', 'rnd-freq=0.1', 'rnd-seed=3'],
    ['modes', 'focused-queue', 'leave-focused', 'focused-overrun=0', 'no-tiers', 'mode-first=1', 'restart-margin=100'],
    ['focused-queue', 'stable-vsids', 'leave-focused', 'reuse-trail', 'mode-first=3', 'no-preprocess', 'rnd-freq=0.1'],
    ['focused-queue', 'stable-vsids', 'reason-bump', 'mode-first=1', 'stable-restart-base=2', 'vsids-decay=0.6'],
    ['stable-vsids', 'reason-bump', 'focused-averages', 'mode-first=3', 'no-preprocess', 'rnd-freq=0.1', 'rnd-seed=13'],
    ['vivify', 'no-tiers', 'no-modes', 'vivify-effort=10', 'vivify-interval=1'],
    ['shrink', 'no-tiers', 'no-modes', 'no-vivify'],
    ['shrink', 'mode-first=1', 'reduce-interval=1', 'ccmin-mode=0', 'no-preprocess'],
    ['reuse-trail', 'no-modes', 'rfirst=1', 'rinc=1.2'],
    ['rephase-target', 'mode-first=1', 'stable-restart-base=2', 'rephase-first=1', 'rephase-growth=0'],
    ['switch-target', 'mode-first=1', 'stable-restart-base=2', 'no-preprocess', 'rnd-freq=0.1', 'rnd-seed=7'],
    ['restart-target', 'mode-first=1', 'stable-restart-base=1', 'rephase-first=1', 'rephase-growth=0'],
    ['reuse-trail', 'shrink', 'mode-first=1', 'inprocess-interval=1', 'rephase-first=1', 'rephase-growth=0'],
    ['vivify', 'mode-first=1', 'reduce-interval=1', 'vivify-effort=10', 'vivify-interval=3', 'tier1-lbd=1', 'tier2-lbd=2'],
    ['vivify', 'mode-first=1', 'reduce-interval=2', 'vivify-effort=10', 'vivify-interval=5', 'no-preprocess', 'rnd-freq=0.1', 'rnd-seed=5'],
    ['vivify-irredundant', 'no-vivify', 'vivify-effort=10', 'vivify-interval=1'],
    ['vivify-irredundant', 'vivify', 'vivify-effort=10', 'vivify-interval=2', 'no-preprocess', 'mode-first=1'],
    ['subsume', 'reduce-interval=1', 'subsume-effort=10', 'tier2-lbd=3'],
    ['probe', 'probe-interval=1', 'probe-effort=10', 'no-preprocess'],
    ['subsume', 'no-tiers', 'subsume-effort=10', 'subsume-reductions=2', 'vivify', 'vivify-interval=1'],
    ['threads=2'],
    ['threads=3', 'seed=9'],
    ['profile=plain'],
    ['profile=plain', 'walk', 'rephase-first=1', 'rephase-growth=0'],
    # The layers' own knobs, pushed to the ends of their ranges.
    ['no-pre-subsumption', 'no-pre-equivalence', 'elim-growth=0', 'elim-occurrence-limit=0'],
    ['no-pre-elimination', 'no-pre-probing', 'pre-rounds=1'],
    ['no-pre-gates', 'elim-clause-limit=1', 'pre-effort=0.01', 'pre-min-budget=0'],
    ['elim-growth=1000', 'elim-occurrence-limit=1000', 'elim-clause-limit=1000', 'pre-rounds=10'],
    ['elim-queue', 'elim-xor-size=6', 'elim-occurrence-limit=200', 'pre-elimination-max-budget=2000000000'],
    ['elim-queue', 'elim-xor-size=4', 'pre-elimination-max-budget=1000', 'elim-growth=3', 'inprocess-interval=1'],
    ['elim-occurrence-limit=1', 'elim-dense-limit=1000', 'inprocess-interval=1'],
    ['elim-occurrence-limit=2', 'elim-dense-limit=50', 'pre-dense-max-budget=100', 'elim-queue'],
    ['pre-subsumption-effort=0.001', 'pre-elimination-effort=1000', 'pre-equivalence-effort=0.001',
     'pre-probing-effort=1000', 'pre-max-budget=1000'],
    ['pre-congruence', 'pre-parity', 'pre-parity-size=12', 'pre-rounds=10'],
    ['pre-addition', 'pre-addition-effort=1000'],
    ['pre-addition', 'pre-addition-share=0.05'],
    ['pre-addition', 'no-pre-elimination', 'inprocess-interval=1', 'threads=2'],
    ['pre-addition', 'pre-effort=0.01', 'pre-min-budget=3'],
    ['pre-congruence', 'pre-parity', 'pre-parity-size=3', 'pre-congruence-effort=0.001', 'pre-parity-effort=0.001',
     'pre-min-budget=30', 'inprocess-interval=1', 'rfirst=1'],
    ['inprocess-interval=1', 'inprocess-growth=1', 'inprocess-unit-share=0', 'inprocess-binary-share=0',
     'rfirst=1'],
    ['inprocess-interval=1', 'inprocess-learnt-binaries', 'inprocess-effort=10', 'inprocess-max-rounds=3',
     'rfirst=1'],
    ['inprocess-interval=1', 'inprocess-growth=1', 'inprocess-unit-share=0', 'inprocess-elim-growth=4',
     'rfirst=1'],
    ['inprocess-interval=1', 'inprocess-unit-share=0', 'inprocess-elim-growth=16',
     'elim-occurrence-limit=2147483647', 'elim-clause-limit=2147483647', 'rfirst=1'],
    ['rephase-first=1', 'rephase-growth=0', 'walk-share=1', 'walk-learnt-size=1000'],
    ['no-walk-rounds', 'rephase-first=1', 'rephase-growth=1'],
    ['no-rephase', 'learnt-floor=1000', 'structured-glue=10'],
    ['learnt-floor=0', 'rephase-first=2', 'walk-share=0'],
    ['threads=3', 'share-length=1', 'share-lbd=1', 'exchange-words=64'],
    ['threads=2', 'share-length=1000', 'share-lbd=1000', 'no-walk-rounds'],
]


def writes_proof(options):
    """A run of several workers writes no proof."""
    return not any(re.fullmatch(r'-*threads=(0|[2-9]|\d\d+)', o) for o in options)


def proof_style(cmd, help_text):
    """How the command is told to write a proof, or None when it cannot: a
    PROOF argument in the help, and a proof written for x & !x."""
    if not re.search(r'^\s*PROOF\b', help_text, re.M):
        return None
    with tempfile.TemporaryDirectory(prefix='kestrix-diff-') as d:
        formula, proof = os.path.join(d, 'f.cnf'), os.path.join(d, 'proof')
        with open(formula, 'w') as f:
            f.write('p cnf 1 2\n1 0\n-1 0\n')
        code, _, _ = run([cmd.path, formula, proof], 60)
        if code == 20 and os.path.exists(proof) and run([cmd.checker, formula, proof], 60)[0] == 0:
            return 'positional'
    return None


def run(argv, timeout):
    try:
        p = subprocess.run(argv, capture_output=True, text=True, timeout=timeout)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        return 'timeout', '', ''


def model_of(out):
    values = []
    for line in out.splitlines():
        if line.startswith('v '):
            values += [int(x) for x in line[2:].split()]
    return values


def check_model(n, clauses, values):
    """None when the v-lines are a model of the formula, else what is wrong."""
    if not values or values[-1] != 0:
        return 'the model does not end with 0'
    seen = {}
    for l in values[:-1]:
        if l == 0 or abs(l) > n:
            return 'model literal %d outside 1..%d' % (l, n)
        if seen.setdefault(abs(l), l) != l:
            return 'variable %d given both values' % abs(l)
    if len(seen) != n:
        return 'model gives %d of %d variables' % (len(seen), n)
    for c in clauses:
        if not any(seen[abs(l)] == l for l in c):
            return 'clause %s is false under the model' % c
    return None


def peer(path, timeout):
    code, _, _ = run(['cadical', '-q', path], timeout)
    return {10: 'sat', 20: 'unsat'}.get(code, 'unknown')


# Proof formats in rotation: the command's flags and the checker's.
PROOF_FORMATS = [('binary DRAT', [], []), ('text DRAT', ['no-binary'], []), ('LRAT', ['lrat'], ['--lrat'])]


def check(cmd, n, clauses, options, form, workdir, timeout, proof_format=0):
    """Runs one formula; answers (fault, detail, answer) with fault None when
    all is well."""
    text = dimacs(n, clauses)
    path = os.path.join(workdir, 'formula.cnf')
    with open(path, 'w') as f:
        f.write(text)
    given = path
    if form == 'gzip':
        given = path + '.gz'
        with gzip.open(given, 'wt') as f:
            f.write(text)
    elif form == 'xz':
        given = path + '.xz'
        with lzma.open(given, 'wt') as f:
            f.write(text)
    argv = [cmd.path, cmd.dashes + 'verb=0'] + options + [given]
    proof = None
    unchecked = None
    _, proof_flags, check_flags = PROOF_FORMATS[proof_format % len(PROOF_FORMATS)]
    if cmd.proofs == 'positional' and all(f in cmd.options for f in proof_flags) and writes_proof(options):
        proof = os.path.join(workdir, 'proof')
        argv[2:2] = [cmd.dashes + f for f in proof_flags]
        argv.append(proof)
    code, out, err = run(argv, timeout)
    if code == 'timeout':
        # Too hard a formula is no fault; one the peer solves is.
        if peer(path, timeout) == 'unknown':
            return None, None, 'hard'
        return 'timeout', 'no answer within %d s, the peer answers' % timeout, None
    status = [l for l in out.splitlines() if l.startswith('s ')]
    answer = {10: 'sat', 20: 'unsat'}.get(code)
    expected_line = {'sat': 's SATISFIABLE', 'unsat': 's UNSATISFIABLE'}.get(answer)
    if answer is None or status != [expected_line]:
        return 'crash', 'exit %s, %s; %s' % (code, status, err.strip()[-300:]), None
    if answer == 'sat':
        problem = check_model(n, clauses, model_of(out))
        if problem:
            return 'bad model', problem, answer
    elif proof is not None:
        c, o, e = run([cmd.checker, path, proof] + check_flags, timeout)
        if c == 'timeout':
            # A proof too long to check in time is no verdict either way.
            unchecked = 'proof not checked within %d s' % timeout
        elif c != 0:
            return 'proof rejected', (o + e).strip()[-300:], answer
    other = peer(path, timeout)
    if other != 'unknown' and other != answer:
        return 'disagreement', 'kestrix %s, peer %s' % (answer, other), answer
    return None, unchecked, answer


# ---------------------------------------------------------------- shrinking

def shrink(cmd, n, clauses, options, form, proof_format, fault, workdir, timeout):
    """Deletes clauses, then literals, while the run still shows the same
    fault: chunks of halving size first, then one at a time."""
    def fails(cs):
        return check(cmd, n, cs, options, form, workdir, timeout, proof_format)[0] == fault

    def reduce(items, still_fails):
        chunk = max(1, len(items) // 2)
        while chunk >= 1:
            i = 0
            while i < len(items):
                candidate = items[:i] + items[i + chunk:]
                if still_fails(candidate):
                    items = candidate
                else:
                    i += chunk
            if chunk == 1:
                break
            chunk //= 2
        return items

    clauses = reduce(list(clauses), fails)
    for i in range(len(clauses)):
        clauses[i] = reduce(clauses[i], lambda c: fails(clauses[:i] + [c] + clauses[i + 1:]))
    # Number the variables that remain 1, 2, ... if the fault stays.
    used = sorted({abs(l) for c in clauses for l in c})
    number = {v: i + 1 for i, v in enumerate(used)}
    compact = [[(1 if l > 0 else -1) * number[abs(l)] for l in c] for c in clauses]
    if check(cmd, len(used), compact, options, form, workdir, timeout, proof_format)[0] == fault:
        return len(used), compact
    return n, clauses


# ---------------------------------------------------------------- driver

SHRINK_LOCK = threading.Lock()


def claim_shrink(args):
    """Whether this fault may be shrunk: the first few of a run are."""
    with SHRINK_LOCK:
        if args.shrink <= 0:
            return False
        args.shrink -= 1
        return True


def one(cmd, args, index):
    rng = random.Random('%d/%d' % (args.seed, index))
    shape, n, clauses = rng.choice(GENERATORS)(rng, args.scale_factor)
    options = cmd.option_sets[index % len(cmd.option_sets)]
    form = ['plain', 'plain', 'plain', 'gzip', 'xz'][index % 5]
    proof_format = index // len(cmd.option_sets) % len(PROOF_FORMATS)
    with tempfile.TemporaryDirectory(prefix='kestrix-diff-') as workdir:
        fault, detail, answer = check(cmd, n, clauses, options, form, workdir, args.timeout, proof_format)
        if cmd.proofs:
            form += ', %s proof' % PROOF_FORMATS[proof_format][0]
        result = {'index': index, 'shape': shape, 'answer': answer, 'fault': fault, 'detail': detail,
                  'options': options, 'form': form, 'clauses': len(clauses)}
        if fault is not None and fault != 'timeout' and claim_shrink(args):
            sn, sc = shrink(cmd, n, clauses, options, form.split(',')[0], proof_format, fault, workdir, args.timeout)
            os.makedirs(args.keep, exist_ok=True)
            name = os.path.join(args.keep, 'seed%d-formula%d.cnf' % (args.seed, index))
            with open(name, 'w') as f:
                f.write('c %s under %s (%s input): %s\n' % (fault, ' '.join(options) or 'defaults', form, detail))
                f.write(dimacs(sn, sc))
            result['kept'] = name
            result['kept_clauses'] = len(sc)
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--formulas', type=int, default=300, help='how many formulas (default 300)')
    ap.add_argument('--seed', type=int, default=1, help='seed of the run (default 1)')
    ap.add_argument('--only', type=int, default=None, help='run formula number ONLY of the seed alone')
    ap.add_argument('--scale', choices=['small', 'large'], default='small',
                    help='formula sizes: small (quick, default) or large (several times the variables)')
    ap.add_argument('--jobs', type=int, default=min(4, os.cpu_count() or 1), help='formulas at once')
    ap.add_argument('--timeout', type=int, default=60, help='seconds per solver run (default 60)')
    ap.add_argument('--build', default=os.path.join(ROOT, 'build'), help='the build folder (default build/)')
    ap.add_argument('--keep', default=os.path.join(ROOT, 'build', 'differential'),
                    help='folder for shrunk reproducers (default build/differential/)')
    ap.add_argument('--shrink', type=int, default=3, help='how many faults to shrink (default 3; 0: none)')
    args = ap.parse_args()
    args.scale_factor = 1 if args.scale == 'small' else 4
    cmd = Command(args.build)
    if subprocess.run(['sh', '-c', 'command -v cadical'], capture_output=True).returncode != 0:
        sys.exit('differential: the peer solver cadical is not installed (scripts/deps.sh installs it)')

    indices = [args.only] if args.only is not None else list(range(args.formulas))
    print('differential: seed %d, %d formulas (%s), %d option sets, proofs %s' %
          (args.seed, len(indices), args.scale, len(cmd.option_sets), 'checked' if cmd.proofs else 'not written'))
    sys.stdout.flush()
    start = time.time()
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        every = max(1000, len(indices) // 10)
        for r in pool.map(lambda i: one(cmd, args, i), indices):
            results.append(r)
            if len(results) % every == 0 and len(results) < len(indices):
                print('differential: %d of %d done, %d faults, %.0f s' %
                      (len(results), len(indices), sum(1 for x in results if x['fault']), time.time() - start))
                sys.stdout.flush()
            if r['fault']:
                print('FAULT formula %d (%s, %d clauses, %s, %s input): %s: %s' %
                      (r['index'], r['shape'], r['clauses'], ' '.join(r['options']) or 'defaults', r['form'],
                       r['fault'], r['detail']))
                if 'kept' in r:
                    print('  shrunk to %d clauses: %s' % (r['kept_clauses'], r['kept']))
                sys.stdout.flush()
    failed = sum(1 for r in results if r['fault'])
    sat = sum(1 for r in results if r['answer'] == 'sat')
    unsat = sum(1 for r in results if r['answer'] == 'unsat')
    hard = sum(1 for r in results if r['answer'] == 'hard')
    unchecked = sum(1 for r in results if not r['fault'] and r['detail'])
    print('differential: %d satisfiable, %d unsatisfiable (%d proofs too long to check), %d too hard for both, '
          '%.1f s (seed %d)' % (sat, unsat, unchecked, hard, time.time() - start, args.seed))
    print('differential: %d passed, %d failed' % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
