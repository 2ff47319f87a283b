// Distance maps: range refreshes against global refreshes, backups, the 6.5 Å backbone rule, neighbour counts.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "model/reconstructor.h"

namespace kestrelon {
namespace {

using R = Reconstructor;

std::unique_ptr<R> helixChain(int L) {
    auto e = std::make_unique<R>(0, ModelInput{std::string(L, 'L'), std::string(L, 'C'), std::string(L, '-'), {}},
                                 L, 19, RunParameters{}, "x", "none");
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
                        if (i >= k && close) ++refreshed;
                        else if (i >= k) ++kept;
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
        for (int j = 0; j <= i; ++j) small.dmapCA(i, j) = 1.0;
    small.backupDmapCACur2Backup(first, last);  // made by this save, all zeros
    std::set<std::pair<int, int>> out;
    for (int i = 0; i < L; ++i)
        for (int j = 0; j <= i; ++j)
            if (small.dmapCABackup(i, j) == 1.0) out.insert({i, j});
    return out;
}

TEST(DistanceMaps, RangePairSets) {
    using S = std::set<std::pair<int, int>>;
    EXPECT_EQ(visited(3, 5), (S{{3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 0}, {5, 1}, {5, 2},
                                {5, 3}, {5, 4}}));
    EXPECT_EQ(visited(3, 1), (S{{3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}}));
    EXPECT_EQ(visited(0, 0), (S{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));  // row 0 has no column
    EXPECT_EQ(visited(-4, 0), visited(0, 0));                              // first is clamped to 0
    EXPECT_TRUE(visited(6, 5).empty());
    EXPECT_TRUE(visited(2, -1).empty());
}

TEST(DistanceMaps, BackboneRefreshKeepsPairAtExactlySixPointFive) {
    auto e = helixChain(9);
    globalAll(*e);
    e->dmapAll(5, 1, 2, 1) = -1.0;
    e->dmapAll(5, 1, 1, 1) = -1.0;
    e->dmapCA(5, 2) = 6.5;        // exactly at the bound: not refreshed
    e->dmapCA(5, 1) = 6.4999999;  // below: refreshed
    e->modifyDM_All(5, 2);
    EXPECT_EQ(e->dmapAll(5, 1, 2, 1), -1.0);
    EXPECT_NE(e->dmapAll(5, 1, 1, 1), -1.0);
    // Local operations take their residues in either order.
    e->localGenerateDM_CA(2, 7);
    const double d = e->dmapCA(7, 2);
    e->dmapCA(7, 2) = 0.0;
    e->localGenerateDM_CA(7, 2);
    EXPECT_EQ(e->dmapCA(7, 2), d);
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
    e.dmapCB(3, 2) = std::nan("");  // not a number never counts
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
