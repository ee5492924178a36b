// The clause exchange on its own: what one worker offers reaches every other
// worker once, intact and in order; a reader that falls behind loses the
// oldest clauses only; writers and readers on many threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "portfolio/exchange.h"

using namespace Kestrix;

namespace {

void make_clause(vec<Lit>& c, uint32_t writer, uint32_t number, int size) {
    c.clear();
    for (int k = 0; k < size; k++) c.push(lit_from_code((int32_t)(writer * 1000000 + number * 10 + k)));
}

// The records of a collected buffer as (writer, number) pairs, each checked
// to be whole: its literals are the ones make_clause wrote.
std::vector<std::pair<uint32_t, uint32_t>> decode(const std::vector<uint32_t>& buf) {
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (size_t at = 0; at < buf.size();) {
        uint32_t size = buf[at];
        EXPECT_GE(size, 1u);
        EXPECT_LE(at + 1 + size, buf.size());
        if (size == 0 || at + 1 + size > buf.size()) break;
        uint32_t first = buf[at + 1];
        for (uint32_t k = 0; k < size; k++) EXPECT_EQ(buf[at + 1 + k], first + k) << "torn record";
        seen.push_back({first / 1000000, (first % 1000000) / 10});
        at += 1 + size;
    }
    return seen;
}

}  // namespace

TEST(Exchange, EveryOtherWorkerReceivesEachClauseOnceInOrder) {
    ClauseExchange x(3, 1024);
    vec<Lit> c;
    for (uint32_t n = 0; n < 20; n++) {
        make_clause(c, 0, n, 1 + n % 8);
        x.offer(0, c);
    }
    make_clause(c, 2, 0, 3);
    x.offer(2, c);

    std::vector<uint32_t> buf;
    x.collect(0, buf);
    auto got0 = decode(buf);
    ASSERT_EQ(got0.size(), 1u);  // only worker 2's; never its own
    EXPECT_EQ(got0[0], std::make_pair(2u, 0u));

    buf.clear();
    x.collect(1, buf);
    auto got1 = decode(buf);
    ASSERT_EQ(got1.size(), 21u);
    for (uint32_t n = 0; n < 20; n++) EXPECT_EQ(got1[n], std::make_pair(0u, n));

    buf.clear();
    x.collect(1, buf);  // nothing new
    EXPECT_TRUE(buf.empty());
    EXPECT_EQ(x.traffic(0).published, 20u);
    EXPECT_EQ(x.traffic(1).received, 21u);
    EXPECT_EQ(x.traffic(1).lost, 0u);
}

TEST(Exchange, SlowReaderLosesOnlyTheOldestAndMemoryStaysFixed) {
    ClauseExchange x(2, 256);
    ASSERT_EQ(x.ringWords(), 256u);
    vec<Lit> c;
    const uint32_t offered = 1000;  // 9 words each: far more than the ring holds
    for (uint32_t n = 0; n < offered; n++) {
        make_clause(c, 0, n, 8);
        x.offer(0, c);
    }
    std::vector<uint32_t> buf;
    x.collect(1, buf);
    auto got = decode(buf);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(buf.size(), 256u);
    // The newest clauses, consecutive up to the last one offered.
    EXPECT_EQ(got.back().second, offered - 1);
    for (size_t i = 1; i < got.size(); i++) EXPECT_EQ(got[i].second, got[i - 1].second + 1);
    EXPECT_EQ(x.traffic(1).lost + got.size(), offered);
}

TEST(Exchange, OversizedClausesAreDroppedNotStored) {
    ClauseExchange x(2, 64);
    vec<Lit> c;
    make_clause(c, 0, 1, (int)x.largestClause() + 1);
    x.offer(0, c);
    make_clause(c, 0, 2, (int)x.largestClause());
    x.offer(0, c);
    std::vector<uint32_t> buf;
    x.collect(1, buf);
    auto got = decode(buf);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second, 2u);
    EXPECT_EQ(x.traffic(0).dropped, 1u);
}

// Four threads offer and collect at the same time.  Every record received is
// whole, each writer's records arrive in order, and every record is either
// received or counted as lost or dropped.
TEST(Exchange, ConcurrentWritersAndReaders) {
    const int workers = 4;
    const uint32_t per_worker = 20000;
    ClauseExchange x(workers, 512);
    std::vector<std::vector<uint32_t>> last(workers, std::vector<uint32_t>(workers, UINT32_MAX));
    std::vector<uint64_t> received(workers * workers, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; w++)
        threads.emplace_back([&, w] {
            vec<Lit> c;
            std::vector<uint32_t> buf;
            for (uint32_t n = 0; n < per_worker; n++) {
                make_clause(c, (uint32_t)w, n, 1 + (int)(n % 8));
                x.offer(w, c);
                if (n % 64 == 0 || n == per_worker - 1) {
                    buf.clear();
                    x.collect(w, buf);
                    for (auto& r : decode(buf)) {
                        ASSERT_NE(r.first, (uint32_t)w);
                        uint32_t& prev = last[w][r.first];
                        ASSERT_TRUE(prev == UINT32_MAX || r.second > prev);
                        prev = r.second;
                        received[w * workers + r.first]++;
                    }
                }
            }
        });
    for (auto& t : threads) t.join();
    // A last collection after every writer is done sees whatever is left.
    std::vector<uint32_t> buf;
    for (int w = 0; w < workers; w++) {
        buf.clear();
        x.collect(w, buf);
        for (auto& r : decode(buf)) received[w * workers + r.first]++;
    }
    uint64_t published = 0, all_received = 0, lost = 0;
    for (int w = 0; w < workers; w++) {
        // A clause still pending when its writer stopped offering is neither published nor dropped.
        EXPECT_LE(x.traffic(w).published + x.traffic(w).dropped, (uint64_t)per_worker);
        published += x.traffic(w).published;
        lost += x.traffic(w).lost;
        for (int v = 0; v < workers; v++) all_received += received[w * workers + v];
    }
    EXPECT_EQ(all_received + lost, published * (workers - 1));
    EXPECT_GT(all_received, 0u);
}
