// Distance maps: range refreshes against global refreshes, backups, the 6.5 Å backbone rule, the
// backbone map's storage against a dense map, backups made only by a save, neighbour counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "geometry/vec_operations.h"
#include "input/pxml.h"
#include "model/reconstructor.h"
#include "support/files.h"

namespace kestrelon {
namespace {

using R = Reconstructor;

std::unique_ptr<R> helixChain(int L) {
    auto e = std::make_unique<R>(0, ModelInput{std::string(L, 'L'), std::string(L, 'C'), std::string(L, '-'), {}}, L,
                                 19, RunParameters{}, "x", "none");
    for (int i = 0; i < L; ++i) e->exp_phipsi(i, 0) = -60.0, e->exp_phipsi(i, 1) = -45.0;
    e->setDefaultCentroidValues();
    e->phipsi2coordinatesAll();
    return e;
}

void globalAll(R& e) {
    e.globalGenerateDM_CA();
    e.globalGenerateDM_CB();
    e.globalGenerateDM_CT();
    e.globalGenerateDM_All();
}

TEST(DistanceMaps, RangeRefreshEqualsGlobalRefresh) {
    const int L = 20;
    for (int k : {1, 7, 19}) {
        SCOPED_TRACE(k);
        auto e = helixChain(L);
        globalAll(*e);
        const PairBlockMap<double> oldAll = e->dmapAll;
        e->exp_phipsi(k, 0) = -140.0;
        e->exp_phipsi(k, 1) = 150.0;
        e->phipsi2coordinates(k);
        // Everything from residue k on moved: R(k, L-1) holds every pair that changed.
        e->modifyDM_CA(k, L - 1);
        e->modifyDM_CB(k, L - 1);
        e->modifyDM_CT(k, L - 1);
        e->modifyDM_All(k, L - 1);

        auto g = helixChain(L);
        g->exp_coords = e->exp_coords;
        globalAll(*g);
        EXPECT_EQ(e->dmapCA.values(), g->dmapCA.values());
        EXPECT_EQ(e->dmapCB.values(), g->dmapCB.values());
        EXPECT_EQ(e->dmapCT.values(), g->dmapCT.values());
        // Backbone entries: refreshed exactly where the new CA distance is below 6.5, else the old ones.
        int refreshed = 0, kept = 0;
        for (int i = 0; i < L; ++i)
            for (int j = 0; j < i; ++j)
                for (int a = 0; a < 4; ++a)
                    for (int b = 0; b < 4; ++b) {
                        const bool close = g->dmapCA(i, j) < 6.5;
                        const double want = (i >= k && close) ? g->dmapAll(i, a, j, b) : oldAll(i, a, j, b);
                        ASSERT_EQ(e->dmapAll(i, a, j, b), want) << i << " " << a << " " << j << " " << b;
                        if (i >= k && close)
                            ++refreshed;
                        else if (i >= k)
                            ++kept;
                    }
        EXPECT_GT(refreshed, 0);
        if (k < 19) {
            EXPECT_GT(kept, 0);
        }
    }
}

TEST(DistanceMaps, BackupThenRestoreIsBitIdentical) {
    const int L = 15;
    auto e = helixChain(L);
    globalAll(*e);
    const auto ca = e->dmapCA.values(), cb = e->dmapCB.values(), ct = e->dmapCT.values();
    const auto all = e->dmapAll.values();
    e->backupDmapCACur2Backup(6, L - 1);
    e->backupDmapCBCur2Backup(6, L - 1);
    e->backupDmapCTCur2Backup(6, L - 1);
    e->backupDmapAllCur2Backup(6, L - 1);
    e->exp_phipsi(6, 1) = 100.0;
    e->phipsi2coordinates(6);
    e->modifyDM_CA(6, L - 1);
    e->modifyDM_CB(6, L - 1);
    e->modifyDM_CT(6, L - 1);
    e->modifyDM_All(6, L - 1);
    EXPECT_NE(e->dmapCA.values(), ca);
    e->restoreDmapCABackup2Cur(6, L - 1);
    e->restoreDmapCBBackup2Cur(6, L - 1);
    e->restoreDmapCTBackup2Cur(6, L - 1);
    e->restoreDmapAllBackup2Cur(6, L - 1);
    EXPECT_EQ(e->dmapCA.values(), ca);
    EXPECT_EQ(e->dmapCB.values(), cb);
    EXPECT_EQ(e->dmapCT.values(), ct);
    EXPECT_EQ(e->dmapAll.values(), all);
    // The second pair of backbone copies uses the same second map.
    e->repairDmapAllCur2Temp(0, L - 1);
    EXPECT_EQ(e->dmapAllBackup.values(), all);
    e->dmapAll.fill(0.0);
    e->copyDmapAllTemp2Cur(0, L - 1);
    EXPECT_EQ(e->dmapAll.values(), all);
}

// Which pairs a range visits, read off the entries a backup copies.
std::set<std::pair<int, int>> visited(int first, int last) {
    const int L = 6;
    R small(0, ModelInput{std::string(L, 'A'), std::string(L, 'C'), std::string(L, '-'), {}}, L, 19, RunParameters{},
            "x", "none");
    for (int i = 0; i < L; ++i)
        for (int j = 0; j <= i; ++j) small.dmapCA.set(i, j, 1.0);
    small.backupDmapCACur2Backup(first, last);  // made by this save, all zeros
    std::set<std::pair<int, int>> out;
    for (int i = 0; i < L; ++i)
        for (int j = 0; j <= i; ++j)
            if (small.dmapCABackup(i, j) == 1.0) out.insert({i, j});
    return out;
}

TEST(DistanceMaps, RangePairSets) {
    using S = std::set<std::pair<int, int>>;
    EXPECT_EQ(visited(3, 5),
              (S{{3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}}));
    EXPECT_EQ(visited(3, 1), (S{{3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}}));
    EXPECT_EQ(visited(0, 0), (S{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));  // row 0 has no column
    EXPECT_EQ(visited(-4, 0), visited(0, 0));                               // first is clamped to 0
    EXPECT_TRUE(visited(6, 5).empty());
    EXPECT_TRUE(visited(2, -1).empty());
}

TEST(DistanceMaps, BackboneRefreshKeepsPairAtExactlySixPointFive) {
    auto e = helixChain(9);
    globalAll(*e);
    e->dmapAll(5, 1, 2, 1) = -1.0;
    e->dmapAll(5, 1, 1, 1) = -1.0;
    e->dmapCA.set(5, 2, 6.5);        // exactly at the bound: not refreshed
    e->dmapCA.set(5, 1, 6.4999999);  // below: refreshed
    e->modifyDM_All(5, 2);
    EXPECT_EQ(e->dmapAll(5, 1, 2, 1), -1.0);
    EXPECT_NE(e->dmapAll(5, 1, 1, 1), -1.0);
    // Local operations take their residues in either order.
    e->localGenerateDM_CA(2, 7);
    const double d = e->dmapCA(7, 2);
    e->dmapCA.set(7, 2, 0.0);
    e->localGenerateDM_CA(7, 2);
    EXPECT_EQ(e->dmapCA(7, 2), d);
}

// Ubiquitin as read, rebuilt from its angles so that moves can change them.
std::unique_ptr<R> ubiquitinModel(std::unique_ptr<PXML>& input) {
    std::ostringstream log;
    input = std::make_unique<PXML>(testing_support::exampleFile("1ubq_A.pxml"), log);
    ::testing::internal::CaptureStdout();
    auto e = std::make_unique<R>(0, *input, input->getLength(), 19, RunParameters{}, "x", "none");
    ::testing::internal::GetCapturedStdout();
    e->copycoordsRead2Exp(input->getReadCoords_bbone().data());
    e->calcPhiPsiExpAll();
    e->setDefaultCentroidValues();
    e->phipsi2coordinatesAll();
    return e;
}

TEST(DistanceMaps, SingleAtomMapsReadWhatAWholeRefreshMeasuredBitForBit) {
    std::unique_ptr<PXML> input;
    auto e = ubiquitinModel(input);
    const int L = e->size;
    globalAll(*e);
    const Grid3<double> measured = e->exp_coords;
    // Atoms that move after the refresh change nothing the maps read.
    for (int i = 0; i < L; ++i)
        for (int s : {R::CA, R::CB, R::CT}) e->exp_coords(i, s, 1) += 0.5 * i;
    for (auto [map, slot] : {std::pair{&e->dmapCA, R::CA}, {&e->dmapCB, R::CB}, {&e->dmapCT, R::CT}}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(map->storedEntries(), 0u);
        for (int i = 0; i < L; ++i)
            for (int j = 0; j <= i; ++j) {
                const double want = calcDistanceVO(measured(i, slot), measured(j, slot));
                const double got = (*map)(i, j);
                ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << i << " " << j;
            }
    }
}

// The backbone map as a dense [L][4][L][4] map kept by the rules of the refreshes: a whole
// refresh sets every block, a range refresh the blocks of pairs in the range whose CA atoms are
// closer than 6.5 Å, a save and a restore copy the range.
struct DenseBackbone {
    PairBlockMap<double> map, backup;
    explicit DenseBackbone(int L) : map(L), backup(L) {}
    static constexpr int kSlots[4] = {R::N, R::CA, R::C, R::CB};
    void setPair(const R& e, int i, int j) {
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                map(i, a, j, b) = calcDistanceVO(e.exp_coords(i, kSlots[a]), e.exp_coords(j, kSlots[b]));
    }
    template <class F>
    void range(const R& e, int first, int last, F f) {
        for (int i = std::max(first, 0); i < e.size; ++i)
            for (int j = 0; j <= last && j < i; ++j) f(i, j);
    }
    void global(const R& e) {
        range(e, 0, e.size - 1, [&](int i, int j) { setPair(e, i, j); });
    }
    void refreshRange(const R& e, int first, int last) {
        range(e, first, last, [&](int i, int j) {
            if (e.dmapCA(i, j) < 6.5) setPair(e, i, j);
        });
    }
    void copyRange(const R& e, int first, int last, bool save) {
        const PairBlockMap<double>& from = save ? map : backup;
        PairBlockMap<double>& to = save ? backup : map;
        range(e, first, last, [&](int i, int j) {
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b) to(i, a, j, b) = from(i, a, j, b);
        });
    }
};

TEST(DistanceMaps, BackboneMapHoldsTheValuesOfADenseMapThroughMovesAndRestores) {
    std::unique_ptr<PXML> input;
    auto e = ubiquitinModel(input);
    const int L = e->size;
    DenseBackbone dense(L);
    e->refreshGeometryGlobal();
    dense.global(*e);
    ASSERT_EQ(e->dmapAll.values(), dense.map.values());
    EXPECT_EQ(e->dmapAll.storedBlocks(), 0u);  // a whole refresh stores no block

    // Moves over ranges of different sizes; every other one is rejected and put back.
    const int ranges[][2] = {{10, 12}, {30, 30}, {5, 40}, {60, 75}, {0, 3}, {44, 47}, {20, 70}, {71, 73}};
    int move = 0;
    for (const auto& r : ranges) {
        SCOPED_TRACE(move);
        const int first = r[0], last = r[1];
        const std::size_t storedBefore = e->dmapAll.storedBlocks();
        const auto before = e->dmapAll.values();
        for (int i = first; i <= last; ++i) {
            e->exp_phipsi(i, 0) += 25.0 + 3.0 * move;
            e->exp_phipsi(i, 1) -= 40.0 - 5.0 * move;
        }
        e->phipsi2coordinatesAll();
        dense.copyRange(*e, first, last, true);
        e->refreshGeometryRange(first, last);
        dense.refreshRange(*e, first, last);
        ASSERT_EQ(e->dmapAll.values(), dense.map.values());
        EXPECT_GT(e->dmapAll.storedBlocks(), storedBefore);
        if (move % 2 == 1) {
            e->restoreDmapAllBackup2Cur(first, last);
            e->restoreDmapCABackup2Cur(first, last);
            dense.copyRange(*e, first, last, false);
            ASSERT_EQ(e->dmapAll.values(), dense.map.values());
            EXPECT_EQ(e->dmapAll.values(), before);
            EXPECT_EQ(e->dmapAll.storedBlocks(), storedBefore);  // put back: nothing new kept
            for (int i = first; i <= last; ++i) {
                e->exp_phipsi(i, 0) -= 25.0 + 3.0 * move;
                e->exp_phipsi(i, 1) += 40.0 - 5.0 * move;
            }
            e->phipsi2coordinatesAll();
        }
        ++move;
    }
    // The second pair of copies and a whole refresh after all of it.
    e->repairDmapAllCur2Temp(0, L - 1);
    e->dmapAll.fill(0.0);
    e->copyDmapAllTemp2Cur(3, 50);
    dense.copyRange(*e, 0, L - 1, true);
    for (double& v : dense.map.values()) v = 0.0;
    dense.copyRange(*e, 3, 50, false);
    EXPECT_EQ(e->dmapAll.values(), dense.map.values());
    e->refreshGeometryGlobal();
    dense.global(*e);
    EXPECT_EQ(e->dmapAll.values(), dense.map.values());
    EXPECT_EQ(e->dmapAll.storedBlocks(), 0u);
}

TEST(DistanceMaps, ScoringHoldsNoBackupNoBackboneBlockAndNoStrandPairTable) {
    std::unique_ptr<PXML> input;
    auto e = ubiquitinModel(input);
    const int L = e->size;
    // The scoring path: whole refreshes and every term.
    ::testing::internal::CaptureStdout();
    e->globalCalcCostBbone();
    std::array<double, 16> columns{};
    e->computeReducedColumns(columns);
    ::testing::internal::GetCapturedStdout();
    for (const SingleAtomMap* b : {&e->dmapCABackup, &e->dmapCBBackup, &e->dmapCTBackup}) {
        EXPECT_EQ(b->size(), 0);
        EXPECT_TRUE(b->values().empty());
    }
    EXPECT_TRUE(e->dmapAllBackup.values().empty());
    EXPECT_EQ(e->dmapAll.storedBlocks(), 0u);
    EXPECT_EQ(e->dmapCA.storedEntries() + e->dmapCB.storedEntries() + e->dmapCT.storedEntries(), 0u);
    ASSERT_GE(e->strandCount, 2);
    EXPECT_FALSE(e->strandPairvals.held());

    // A range refresh saves the range of every map first: its old values there, zeros elsewhere.
    const LowerTriangle<double> ca = e->dmapCA, cb = e->dmapCB, ct = e->dmapCT;
    const PairBlockMap<double> all = e->dmapAll;
    const int first = 40, last = 45;
    e->exp_phipsi(42, 1) += 60.0;
    e->phipsi2coordinatesAll();
    e->globalCalcCostBbone(first, last);
    for (int i = 0; i < L; ++i)
        for (int j = 0; j < i; ++j) {
            const bool saved = i >= first && j <= last;
            ASSERT_EQ(e->dmapCABackup(i, j), saved ? ca(i, j) : 0.0) << i << " " << j;
            ASSERT_EQ(e->dmapCBBackup(i, j), saved ? cb(i, j) : 0.0) << i << " " << j;
            ASSERT_EQ(e->dmapCTBackup(i, j), saved ? ct(i, j) : 0.0) << i << " " << j;
            ASSERT_EQ(e->dmapAllBackup(i, 3, j, 0), saved ? all(i, 3, j, 0) : 0.0) << i << " " << j;
        }
}

TEST(DistanceMaps, NeighbourCountsUseStrictCutoff) {
    const int L = 9;
    R e(0, ModelInput{std::string(L, 'A'), std::string(L, 'C'), std::string(L, '-'), {}}, L, 19, RunParameters{}, "x",
        "none");
    // CB and centroid of residue i at (10 i, 0, 0): neighbours exactly 10.0 apart do not count.
    for (int i = 0; i < L; ++i) {
        e.exp_coords(i, R::CB, 0) = 10.0 * i;
        e.exp_coords(i, R::CT, 0) = 10.0 * i;
    }
    e.globalGenerateDM_CB();
    e.globalGenerateDM_CT();
    e.countNeighborsAll_CB(10.0);
    e.countNeighborsAll_CT(10.0);
    for (int i = 0; i < L; ++i) EXPECT_EQ(e.neighborsCB[i], 0);
    e.countNeighborsAll_CB(10.5);
    e.countNeighborsAll_CT(20.5);
    EXPECT_EQ(e.neighborsCB, (std::vector<int>{1, 2, 2, 2, 2, 2, 2, 2, 1}));
    EXPECT_EQ(e.neighborsCT, (std::vector<int>{2, 3, 4, 4, 4, 4, 4, 3, 2}));
    EXPECT_DOUBLE_EQ(e.coordinationNumberCB(), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(e.coordinationNumberCT(), 30.0 / 9.0);
    EXPECT_EQ(e.countNeighbors_CT(4, 20.0), 2);
    EXPECT_EQ(e.countNeighbors_CT(4, 20.0001), 4);
    e.dmapCB.set(3, 2, std::nan(""));  // not a number never counts
    e.countNeighborsAll_CB(10.5);
    EXPECT_EQ(e.neighborsCB[3], 1);
}

TEST(DistanceMaps, BuriedTestCountsFrontAndBack) {
    const int L = 9;
    R e(0, ModelInput{std::string(L, 'A'), std::string(L, 'C'), std::string(L, '-'), {}}, L, 19, RunParameters{}, "x",
        "none");
    for (int i = 0; i < L; ++i) e.exp_coords(i, R::CB, 2) = 100.0 * (i + 1);  // far apart
    // Residue 4: CA at the origin, CB at (1, 0, 0); one neighbour in front, one behind.
    for (int k = 0; k < 3; ++k) e.exp_coords(4, R::CA, k) = 0.0, e.exp_coords(4, R::CB, k) = 0.0;
    e.exp_coords(4, R::CB, 0) = 1.0;
    e.exp_coords(2, R::CB, 0) = 5.0, e.exp_coords(2, R::CB, 2) = 0.0;
    e.exp_coords(6, R::CB, 0) = -3.0, e.exp_coords(6, R::CB, 2) = 0.0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(e.countNeighbors_CB(4, 10.0), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "buried test 4\t2\t1\n");
}

}  // namespace
}  // namespace kestrelon
