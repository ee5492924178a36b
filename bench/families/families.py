"""Generators of structured formulas, one function per kind.

Each generator takes a seeded random.Random and its size parameters and
returns (cnf, answer): answer is "SAT" or "UNSAT" where the construction
settles it (a planted solution, a parity argument, a known number), None where
a peer solver settles it (its proof checked) when the manifest is made.
"""

import random

from cnf import Cnf


# ---------------------------------------------------------------- BMC

def random_machine(rng, latches, inputs):
    """A random nonlinear feedback register: each latch takes its neighbour's
    value XOR another latch XOR an AND of two more, the first `inputs` latches
    also XOR an input.  Returns, per latch, (c, a, b, negate b)."""
    return [(rng.randrange(latches), rng.randrange(latches), rng.randrange(latches), rng.random() < 0.5)
            for _ in range(latches)]


def step(machine, state, ins):
    nxt = [state[i - 1] ^ state[c] ^ (state[a] and (state[b] ^ nb)) for i, (c, a, b, nb) in enumerate(machine)]
    for i, x in enumerate(ins):
        nxt[i] ^= x
    return nxt


def bmc(rng, latches, inputs, frames, planted):
    """Bounded model checking: is a target state reached at frame `frames`
    from the all-zero state?  Planted: the target is the end of a random input
    trace (SAT); otherwise a random state (the peer settles it)."""
    machine = random_machine(rng, latches, inputs)
    if planted:
        state = [False] * latches
        for _ in range(frames):
            state = step(machine, state, [rng.random() < 0.5 for _ in range(inputs)])
        target = state
    else:
        target = [rng.random() < 0.5 for _ in range(latches)]
    f = Cnf()
    state = [f.constant(False)] * latches
    for _ in range(frames):
        nxt = [f.xor(f.xor(state[i - 1], state[c]), f.and_(state[a], -state[b] if nb else state[b]))
               for i, (c, a, b, nb) in enumerate(machine)]
        for i, x in enumerate(f.vars(inputs)):
            nxt[i] = f.xor(nxt[i], x)
        state = nxt
    for x, v in zip(state, target):
        f.add(x if v else -x)
    return f, "SAT" if planted else None


# ---------------------------------------------------------------- parity

def regular_graph(rng, n, d):
    while True:
        points = [v for v in range(n) for _ in range(d)]
        rng.shuffle(points)
        edges = {tuple(sorted(points[i:i + 2])) for i in range(0, len(points), 2)}
        if len(edges) == n * d // 2 and all(a != b for a, b in edges):
            return sorted(edges)


def xor_clauses(f, lits, parity):
    """The clauses of lits[0] ^ ... ^ lits[-1] == parity."""
    k = len(lits)
    for m in range(1 << k):
        if bin(m).count("1") % 2 != parity:
            f.add(*[-x if (m >> i) & 1 else x for i, x in enumerate(lits)])


def tseitin(rng, n, d, odd):
    """Tseitin formula of a random d-regular graph: unsatisfiable exactly when
    the charges sum to an odd number."""
    edges = regular_graph(rng, n, d)
    f = Cnf()
    ev = {e: f.var() for e in edges}
    charge = [rng.randrange(2) for _ in range(n)]
    if sum(charge) % 2 != odd:
        charge[0] ^= 1
    for v in range(n):
        xor_clauses(f, [ev[e] for e in edges if v in e], charge[v])
    return f, "UNSAT" if odd else "SAT"


# ---------------------------------------------------------------- pebbling, scheduling

def pebbling(rng, height, width):
    """Pebbling of a pyramid with each vertex replaced by the XOR of `width`
    variables: sources hold, a vertex holds when both its predecessors do, the
    sink does not (unsatisfiable)."""
    f = Cnf()
    x = {(r, c): f.vars(width) for r in range(height) for c in range(r + 1)}

    def clause(pos, neg):
        # A clause over XOR terms expands into one clause per choice of a
        # falsifying pattern of each term.
        terms = [(x[v], 1) for v in pos] + [(x[v], 0) for v in neg]
        parts = [[]]
        for vs, want in terms:
            options = []
            for m in range(1 << width):
                if bin(m).count("1") % 2 != want:
                    options.append([-v if (m >> i) & 1 else v for i, v in enumerate(vs)])
            parts = [p + o for p in parts for o in options]
        for p in parts:
            f.add(*p)

    for c in range(height):
        clause([(height - 1, c)], [])
    for r in range(height - 1):
        for c in range(r + 1):
            clause([(r, c)], [(r + 1, c), (r + 1, c + 1)])
    clause([], [(0, 0)])
    return f, "UNSAT"


def scheduling(rng, jobs, machines, slack):
    """Unit jobs on identical machines under precedences, a slot each; the
    precedences and the deadline come from a planted schedule (SAT)."""
    slots = -(-jobs // machines) + slack
    order = list(range(jobs))
    rng.shuffle(order)
    start = {j: i // machines for i, j in enumerate(order)}
    f = Cnf()
    x = {(j, t): f.var() for j in range(jobs) for t in range(slots)}
    for j in range(jobs):
        f.exactly_one([x[j, t] for t in range(slots)])
    for t in range(slots):
        f.at_most([x[j, t] for j in range(jobs)], machines)
    for _ in range(jobs * 2):
        a, b = rng.sample(range(jobs), 2)
        if start[a] > start[b]:
            a, b = b, a
        if start[a] < start[b]:
            for t in range(slots):
                f.add(-x[b, t], *[x[a, s] for s in range(t)])
    return f, "SAT"


# ---------------------------------------------------------------- latin squares, queens

def latin_square(rng, n):
    """A latin square: the cyclic one under random row, column and symbol
    permutations."""
    rows, cols, syms = [list(range(n)) for _ in range(3)]
    for p in (rows, cols, syms):
        rng.shuffle(p)
    return [[syms[(rows[r] + cols[c]) % n] for c in range(n)] for r in range(n)]


def latin_encoding(f, n):
    x = {(r, c, v): f.var() for r in range(n) for c in range(n) for v in range(n)}
    for a in range(n):
        for b in range(n):
            f.exactly_one([x[a, b, v] for v in range(n)])
            f.exactly_one([x[a, c, b] for c in range(n)])
            f.exactly_one([x[r, a, b] for r in range(n)])
    return x


def latin(rng, n, holes, planted):
    """Quasigroup completion: a partial latin square to complete.  Planted:
    the holes are punched in a full square (SAT).  Otherwise the clues are
    drawn one by one, each consistent with its row and column so far."""
    f = Cnf()
    x = latin_encoding(f, n)
    cells = [(r, c) for r in range(n) for c in range(n)]
    rng.shuffle(cells)
    clues = cells[:round(n * n * (1 - holes))]
    if planted:
        sq = latin_square(rng, n)
        for r, c in clues:
            f.add(x[r, c, sq[r][c]])
        return f, "SAT"
    used_r, used_c = [set() for _ in range(n)], [set() for _ in range(n)]
    for r, c in clues:
        free = [v for v in range(n) if v not in used_r[r] and v not in used_c[c]]
        if free:
            v = rng.choice(free)
            used_r[r].add(v)
            used_c[c].add(v)
            f.add(x[r, c, v])
    return f, None


def queens(rng, n, blocked):
    """n queens on a board with random cells blocked (answer by the peer)."""
    f = Cnf()
    q = {(r, c): f.var() for r in range(n) for c in range(n)}
    for r in range(n):
        f.exactly_one([q[r, c] for c in range(n)])
        f.exactly_one([q[c, r] for c in range(n)])
    for d in range(-n + 1, n):
        f.at_most([q[r, r - d] for r in range(n) if 0 <= r - d < n], 1)
    for s in range(2 * n - 1):
        f.at_most([q[r, s - r] for r in range(n) if 0 <= s - r < n], 1)
    for r, c in rng.sample(sorted(q), round(blocked * n * n)):
        f.add(-q[r, c])
    return f, None


# ---------------------------------------------------------------- colouring

def colour_clauses(f, n, edges, k):
    x = [[f.var() for _ in range(k)] for _ in range(n)]
    for v in range(n):
        f.add(*x[v])
    for a, b in edges:
        for c in range(k):
            f.add(-x[a][c], -x[b][c])
    return f


def planted_colouring(rng, n, k, degree):
    """Random graph with a hidden k-colouring, `degree` edges per vertex on
    average, only between differently coloured vertices (SAT)."""
    colour = [rng.randrange(k) for _ in range(n)]
    edges = set()
    while len(edges) < n * degree // 2:
        a, b = rng.sample(range(n), 2)
        if colour[a] != colour[b]:
            edges.add((min(a, b), max(a, b)))
    return colour_clauses(Cnf(), n, sorted(edges), k), "SAT"


def random_colouring(rng, n, k, degree):
    edges = set()
    while len(edges) < n * degree // 2:
        a, b = rng.sample(range(n), 2)
        edges.add((min(a, b), max(a, b)))
    return colour_clauses(Cnf(), n, sorted(edges), k), None


def mycielski(rng, level, colours):
    """The Mycielski graph of the level has chromatic number `level`, so
    fewer colours are unsatisfiable and `level` colours satisfiable."""
    n, edges = 2, [(0, 1)]
    for _ in range(level - 2):
        new = [(a, b + n) for a, b in edges] + [(b, a + n) for a, b in edges]
        new += [(v + n, 2 * n) for v in range(n)]
        edges, n = edges + new, 2 * n + 1
    return colour_clauses(Cnf(), n, edges, colours), "SAT" if colours >= level else "UNSAT"


# ---------------------------------------------------------------- factoring, miters

def is_prime(n):
    return n > 1 and all(n % p for p in range(2, int(n ** 0.5) + 1))


def factoring(rng, bits, prime):
    """N = a * b with both factors above 1: N a product of two random primes
    of `bits` bits (SAT), or a prime (UNSAT)."""
    def rand_prime(lo, hi):
        while True:
            p = rng.randrange(lo, hi)
            if is_prime(p):
                return p
    if prime:
        target = rand_prime(1 << (2 * bits - 2), 1 << (2 * bits - 1))
    else:
        target = rand_prime(1 << (bits - 1), 1 << bits) * rand_prime(1 << (bits - 1), 1 << bits)
    f = Cnf()
    a, b = f.vars(bits), f.vars(bits)
    f.add(*a[1:])
    f.add(*b[1:])
    f.equal_constant(f.multiply(a, b), target)
    return f, "UNSAT" if prime else "SAT"


def miter(rng, bits, bug):
    """Does a * b differ from b * a?  Never (UNSAT), unless the second
    product has one bit flipped when `bug` bits of a and of b match random
    constants (SAT)."""
    f = Cnf()
    a, b = f.vars(bits), f.vars(bits)
    p, q = f.multiply(a, b), f.multiply(b, a)
    if bug:
        pick = rng.sample(a, bug) + rng.sample(b, bug)
        cond = f.and_all([x if rng.random() < 0.5 else -x for x in pick])
        i = rng.randrange(bits, 2 * bits)
        q[i] = f.xor(q[i], cond)
    f.add(*[f.xor(x, y) for x, y in zip(p, q)])
    return f, "SAT" if bug else "UNSAT"


# ---------------------------------------------------------------- pigeonhole, cardinality

def pigeonhole(rng, holes, extra, missing):
    """holes+extra pigeons in holes: UNSAT for extra > 0.  For extra == 0 a
    planted matching survives `missing` removed pigeon-hole pairs (SAT)."""
    pigeons = holes + extra
    f = Cnf()
    x = [[f.var() for _ in range(holes)] for _ in range(pigeons)]
    match = list(range(holes))
    rng.shuffle(match)
    banned = set()
    if extra == 0:
        pairs = [(p, h) for p in range(pigeons) for h in range(holes) if match[p] != h]
        banned = set(rng.sample(pairs, missing))
    for p in range(pigeons):
        f.add(*[x[p][h] for h in range(holes) if (p, h) not in banned])
    for h in range(holes):
        f.at_most_one([x[p][h] for p in range(pigeons)])
    return f, "UNSAT" if extra else "SAT"


def cardinality(rng, n, k, planted):
    """At most k of n variables by a sequential counter, at least k+1 by a
    totalizer over a shuffled order (UNSAT); or exactly k, planted, under
    4.2 n random 3-clauses satisfied by a weight-k assignment (SAT)."""
    f = Cnf()
    x = f.vars(n)
    f.at_most(x, k)
    order = x[:]
    rng.shuffle(order)
    count = f.totalizer(order)
    if not planted:
        f.add(count[k])
        return f, "UNSAT"
    f.add(count[k - 1])
    ones = set(rng.sample(x, k))
    target = len(f.clauses) + round(4.2 * n)
    while len(f.clauses) < target:
        lits = [v if rng.random() < 0.5 else -v for v in rng.sample(x, 3)]
        if any((l > 0) == (abs(l) in ones) for l in lits):
            f.add(*lits)
    return f, "SAT"


# ---------------------------------------------------------------- van der Waerden

# Two-colour van der Waerden numbers w(2; 3, k): the least n such that every
# colouring of 1..n holds a red progression of length 3 or a blue one of k.
VDW3 = {4: 18, 5: 22, 6: 32, 7: 46, 8: 58, 9: 77, 10: 97, 11: 114, 12: 135, 13: 160, 14: 186}


def waerden(rng, k, n):
    """Colour 1..n avoiding red 3-term and blue k-term progressions."""
    f = Cnf()
    x = f.vars(n)
    for length, sign in ((3, 1), (k, -1)):
        for a in range(n):
            for d in range(1, n):
                if a + (length - 1) * d >= n:
                    break
                f.add(*[-sign * x[a + i * d] for i in range(length)])
    return f, "SAT" if n < VDW3[k] else "UNSAT"
