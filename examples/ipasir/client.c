/* An incremental IPASIR client: which queens of an n-by-n board can share it?
 *
 * The board's rules (one queen per row, at most one per column and per
 * diagonal) are added once; then each solve assumes a queen on one square
 * of the first row and the solver says whether the rest can be completed.
 * The satisfiable answers are checked square by square against the rules,
 * the unsatisfiable ones name the failed assumption.  A terminate callback
 * counts its polls.
 *
 * Build against an installed Kestrix:
 *   cc client.c $(pkg-config --cflags --libs kestrix) -o client
 * Exit status 0 when every answer checks out. */
#include <kestrix/ipasir.h>
#include <stdio.h>
#include <stdlib.h>

enum { n = 6 };

static int square(int row, int column) { return row * n + column + 1; }

static void clause2(void* s, int a, int b) {
    ipasir_add(s, a);
    ipasir_add(s, b);
    ipasir_add(s, 0);
}

/* Two distinct squares attack each other in a row, a column or a diagonal. */
static int attack(int r1, int c1, int r2, int c2) {
    return c1 == c2 || r1 - c1 == r2 - c2 || r1 + c1 == r2 + c2 || r1 == r2;
}

static int polled(void* data) {
    ++*(long*)data;
    return 0;
}

int main(void) {
    void* s = ipasir_init();
    long polls = 0;
    ipasir_set_terminate(s, &polls, polled);
    printf("%s, %dx%d queens\n", ipasir_signature(), n, n);

    for (int r = 0; r < n; r++) {
        for (int c = 0; c < n; c++) ipasir_add(s, square(r, c));
        ipasir_add(s, 0); /* a queen in every row */
    }
    for (int a = 0; a < n * n; a++)
        for (int b = a + 1; b < n * n; b++)
            if (attack(a / n, a % n, b / n, b % n)) clause2(s, -(a + 1), -(b + 1));

    int failures = 0;
    for (int c = 0; c < n; c++) {
        ipasir_assume(s, square(0, c));
        int answer = ipasir_solve(s);
        if (answer == 10) {
            printf("queen at a%d:", c + 1);
            int placed[n], count = 0;
            for (int q = 1; q <= n * n; q++)
                if (ipasir_val(s, q) == q) {
                    printf(" %c%d", 'a' + (q - 1) / n, (q - 1) % n + 1);
                    if (count < n) placed[count] = q - 1;
                    count++;
                }
            printf("\n");
            if (count != n || ipasir_val(s, square(0, c)) != square(0, c)) failures++;
            for (int i = 0; i < count && i < n; i++)
                for (int j = i + 1; j < count && j < n; j++)
                    if (attack(placed[i] / n, placed[i] % n, placed[j] / n, placed[j] % n)) failures++;
        } else if (answer == 20) {
            int failed = ipasir_failed(s, square(0, c));
            printf("queen at a%d: impossible%s\n", c + 1, failed ? " (the assumption failed)" : "");
            if (!failed) failures++;
        } else {
            failures++;
        }
    }
    printf("terminate polls: %ld\n", polls);
    ipasir_release(s);
    return failures == 0 ? 0 : 1;
}
