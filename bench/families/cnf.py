"""A small CNF builder with the gates and counters the family generators share.

Variables are positive integers, literals signed integers as in DIMACS.  The
gate helpers add the defining clauses of a fresh output variable (Tseitin
encoding) and return it, so that circuits read like the expressions they
encode.
"""


class Cnf:
    def __init__(self):
        self.nvars = 0
        self.clauses = []
        self.comments = []

    def var(self):
        self.nvars += 1
        return self.nvars

    def vars(self, n):
        return [self.var() for _ in range(n)]

    def add(self, *lits):
        self.clauses.append(list(lits))

    # ------------------------------------------------------------ gates

    def and_(self, a, b):
        o = self.var()
        self.add(-o, a)
        self.add(-o, b)
        self.add(o, -a, -b)
        return o

    def or_(self, a, b):
        return -self.and_(-a, -b)

    def xor(self, a, b):
        o = self.var()
        self.add(-o, a, b)
        self.add(-o, -a, -b)
        self.add(o, -a, b)
        self.add(o, a, -b)
        return o

    def and_all(self, lits):
        o = self.var()
        for a in lits:
            self.add(-o, a)
        self.add(o, *[-a for a in lits])
        return o

    def or_all(self, lits):
        return -self.and_all([-a for a in lits])

    def full_adder(self, a, b, c):
        """Returns (sum, carry) of three bits."""
        s = self.xor(self.xor(a, b), c)
        carry = self.or_(self.and_(a, b), self.and_(c, self.or_(a, b)))
        return s, carry

    def constant(self, value):
        v = self.var()
        self.add(v if value else -v)
        return v

    # ------------------------------------------------------------ arithmetic

    def multiply(self, a, b):
        """Array multiplier: rows of partial products summed by ripple adders.
        Bits are least significant first; the product has len(a)+len(b) bits."""
        zero = self.constant(False)
        acc = [self.and_(x, b[0]) for x in a] + [zero] * len(b)
        for j in range(1, len(b)):
            carry = zero
            for i, x in enumerate(a):
                acc[i + j], carry = self.full_adder(acc[i + j], self.and_(x, b[j]), carry)
            acc[j + len(a)] = carry
        return acc

    def equal_constant(self, bits, value):
        for i, x in enumerate(bits):
            self.add(x if (value >> i) & 1 else -x)

    # ------------------------------------------------------------ cardinality

    def at_most_one(self, lits):
        for i in range(len(lits)):
            for j in range(i + 1, len(lits)):
                self.add(-lits[i], -lits[j])

    def exactly_one(self, lits):
        self.add(*lits)
        self.at_most_one(lits)

    def at_most(self, lits, k):
        """Sequential counter: s[i][j] means at least j+1 of lits[0..i] are true."""
        if k >= len(lits):
            return
        if k == 0:
            for x in lits:
                self.add(-x)
            return
        prev = None
        for i, x in enumerate(lits):
            cur = self.vars(k)
            self.add(-x, cur[0])
            if prev:
                for j in range(k):
                    self.add(-prev[j], cur[j])
                for j in range(1, k):
                    self.add(-x, -prev[j - 1], cur[j])
                self.add(-x, -prev[k - 1])
            prev = cur

    def totalizer(self, lits):
        """Unary count of lits: out[j] is true when at least j+1 of them are
        (both directions encoded)."""
        if len(lits) == 1:
            return list(lits)
        half = len(lits) // 2
        left, right = self.totalizer(lits[:half]), self.totalizer(lits[half:])
        out = self.vars(len(lits))
        for i in range(len(left) + 1):
            for j in range(len(right) + 1):
                if i + j > 0:
                    up = [-left[i - 1]] if i else []
                    up += [-right[j - 1]] if j else []
                    self.add(*up, out[i + j - 1])
                if i + j < len(out):
                    down = [left[i]] if i < len(left) else []
                    down += [right[j]] if j < len(right) else []
                    self.add(*down, -out[i + j])
        return out

    # ------------------------------------------------------------ output

    def dimacs(self):
        lines = ["c " + c for c in self.comments]
        lines.append("p cnf %d %d" % (self.nvars, len(self.clauses)))
        lines += [" ".join(map(str, cl)) + " 0" for cl in self.clauses]
        return "\n".join(lines) + "\n"
