"""Kestrix from Python: colour a small graph with three colours, then ask
under assumptions whether two adjacent vertices may share a colour."""
from kestrix import Solver

edges = [(1, 2), (2, 3), (3, 1), (3, 4)]
vertices = 4
colours = 3


def var(vertex, colour):
    return (vertex - 1) * colours + colour


with Solver() as s:
    for v in range(1, vertices + 1):
        s.add_clause([var(v, c) for c in range(1, colours + 1)])  # some colour
        for c in range(1, colours + 1):
            for d in range(c + 1, colours + 1):
                s.add_clause([-var(v, c), -var(v, d)])           # at most one
    for a, b in edges:
        for c in range(1, colours + 1):
            s.add_clause([-var(a, c), -var(b, c)])               # ends differ

    assert s.solve() is True
    model = set(s.get_model())
    colouring = {v: c for v in range(1, vertices + 1) for c in range(1, colours + 1) if var(v, c) in model}
    print("colouring:", colouring)

    # Vertices 3 and 4 are adjacent: they cannot share a colour.
    assumptions = [var(3, colouring[3]), var(4, colouring[3])]
    assert s.solve(assumptions=assumptions) is False
    print("unsatisfiable under", assumptions, "because of", sorted(s.get_core()))
    assert s.solve() is True  # the assumptions held for one solve only
    print("conflicts so far:", s.accum_stats()["conflicts"])
