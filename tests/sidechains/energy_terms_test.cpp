// All-atom energy terms: hand-worked values on small arrangements, and the invariants
// between global and local forms on a real chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/vec_operations.h"
#include "sidechains/real_chain.h"
#include "sidechains/side_chains.h"

namespace kestrelon {
namespace {

using testing_support::typesOf;

std::unique_ptr<SideChains> makeModel(const std::string& sequence) {
    testing::internal::CaptureStdout();
    auto model = std::make_unique<SideChains>(int(sequence.size()), typesOf(sequence), "none");
    testing::internal::GetCapturedStdout();
    return model;
}

// Puts every atom at least 100 Å from every atom of another residue, and 500 Å from
// the origin, near which the tests then place the atoms they study.
void spread(SideChains& m) {
    for (int i = 0; i < m.nRes; ++i) {
        for (int s = 0; s < 15; ++s) {
            double* p = m.allAtom(i, s);
            p[0] = 100.0 * i;
            p[1] = 20.0 * s;
            p[2] = 500.0;
        }
    }
}

void put(SideChains& m, int res, int slot, double x, double y, double z) {
    double* p = m.allAtom(res, slot);
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

constexpr int C = SideChains::elementC;
constexpr int N = SideChains::elementN;
constexpr int O = SideChains::elementO;

TEST(LennardJonesPair, HandWorkedValues) {
    auto m = makeModel("AA");
    const double contactCC = 3.99;
    const struct {
        int e1, e2;
        double r, energy, tolerance;
    } cases[] = {
        {C, C, 4.0, -0.15906464709093085, 1e-15},
        {N, O, 6.08, -0.00603347255195342, 1e-15},       // x = 0.5
        {C, C, contactCC / 1.1243, 0.0, 1e-12},          // the wall starts at 0
        {C, C, contactCC / (2.0 * 1.1243), 5.0, 1e-12},  // halfway up the wall
        {C, C, 1e-9, 10.0, 1e-8},                        // the wall tops out at 10
        {O, N, 6.08, -0.00603347255195342, 1e-15},       // symmetric in the elements
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(m->lccLennardJones126(c.e1, c.e2, c.r), c.energy, c.tolerance) << c.r;
    }
}

TEST(LennardJones, SumsCountPairsOnceLocallyAndTwiceGlobally) {
    auto m = makeModel("AAAA");
    spread(*m);
    put(*m, 0, 5, 0.0, 0.0, 0.0);   // CB of residue 0
    put(*m, 2, 5, -4.0, 0.0, 0.0);  // CB of residue 2, 4.0 Å away
    put(*m, 3, 3, 50.0, 0.0, 0.0);  // O of residue 3 ...
    put(*m, 1, 0, 50.0, 3.5, 0.0);  // ... near N of residue 1: backbone pairs never count
    put(*m, 3, 0, 10.0, 0.0, 0.0);  // N of residue 3 exactly 10 Å from CB 0: no contact
    m->globalGenerateDM_All();
    const double e = -0.15906464709093085;
    EXPECT_NEAR(m->gccLennardJones(), 2.0 * e, 1e-15);
    EXPECT_NEAR(m->gccLennardJonesAttract(), e, 1e-15);
    EXPECT_NEAR(m->lccLennardJones(0), e, 1e-15);
    EXPECT_NEAR(m->lccLennardJones(2), e, 1e-15);
    EXPECT_EQ(m->lccLennardJones(1), 0.0);
    EXPECT_EQ(m->lccLennardJones(3), 0.0);
    put(*m, 3, 0, 9.999, 0.0, 0.0);
    m->localGenerateDM_All(3);
    EXPECT_LT(m->lccLennardJones(3), 0.0);
    const std::vector<int> counts = {16, 0, 16, 16};
    EXPECT_NEAR(m->gccLennardJonesPacked(counts), e + m->lccLennardJones(3), 1e-15);
}

TEST(LennardJones, ProlineRemovesItsPeptideNeighbours) {
    const struct {
        const char* sequence;
        int first, second;
        bool counts;
    } cases[] = {
        {"AAA", 0, 1, true},  {"APA", 0, 1, false}, {"APA", 1, 2, false},
        {"PAA", 0, 1, false}, {"APA", 0, 2, true},  {"PAP", 0, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sequence) + " " + std::to_string(c.first) + "-" + std::to_string(c.second));
        auto m = makeModel(c.sequence);
        spread(*m);
        put(*m, c.first, 5, 0.0, 0.0, 0.0);
        put(*m, c.second, 5, 4.0, 0.0, 0.0);
        m->globalGenerateDM_All();
        EXPECT_EQ(m->gccLennardJones() != 0.0, c.counts);
        EXPECT_EQ(m->lccLennardJones(c.first) != 0.0, c.counts);
        EXPECT_EQ(m->lccLennardJones(c.second) != 0.0, c.counts);
    }
}

TEST(LazaridisKarplusPair, HandWorkedValues) {
    auto m = makeModel("AA");
    // Solvation types 4 (apolar CB, buried-preferring: factor 1.25) and 20 (backbone O).
    EXPECT_NEAR(m->lccLazaridisKarplusCalc(4, 20, 3.0), -0.021561970445724207, 1e-16);  // reflected to 4.1
    EXPECT_NEAR(m->lccLazaridisKarplusCalc(20, 4, 5.0), 0.05825774852490295, 1e-16);
    EXPECT_NEAR(m->lccLazaridisKarplusCalc(4, 4, 6.0), -0.010858139064559048, 1e-16);
}

TEST(LazaridisKarplus, IsolatedResiduesGiveTheirReferenceEnergies) {
    auto m = makeModel("AGNA");
    spread(*m);
    m->globalGenerateDM_All();
    EXPECT_NEAR(m->lccLazaridisKarplus(0), 1.089, 1e-15);  // Ala CB alone
    EXPECT_EQ(m->lccLazaridisKarplus(1), 0.0);             // glycine has no atom from CB on
    EXPECT_EQ(m->lccLazaridisKarplusPercent(1), 1.0);      // and counts as fully solvated
    EXPECT_EQ(m->lccLazaridisKarplusPercent(0), 1.0);      // as does a lone CB
    // Asn: CB 0.372, CG 0 (0 is not above |0|: adds nothing), OD1 -5.33, ND2 -5.45.
    EXPECT_NEAR(m->lccLazaridisKarplus(2), 0.372 - 5.33 - 5.45, 1e-12);
    EXPECT_NEAR(m->gccLazaridisKarplus(), 1.089 + 0.372 - 5.33 - 5.45 + 1.089, 1e-12);

    // The two Ala CB atoms at 6.0 Å desolvate each other; at exactly 7.0 Å they do not.
    put(*m, 0, 5, 0.0, 0.0, 0.0);
    put(*m, 3, 5, 6.0, 0.0, 0.0);
    m->globalGenerateDM_All();
    EXPECT_NEAR(m->lccLazaridisKarplus(0), 1.089 - 0.010858139064559048, 1e-15);
    put(*m, 3, 5, 7.0, 0.0, 0.0);
    m->globalGenerateDM_All();
    EXPECT_NEAR(m->lccLazaridisKarplus(0), 1.089, 1e-15);
}

TEST(AcceptorHydrogenBonds, NearestDonorOnAnotherResidue) {
    auto m = makeModel("SKNA");
    spread(*m);
    put(*m, 0, 6, 0.0, 0.0, 0.0);  // Ser OG
    put(*m, 1, 9, 3.4, 0.0, 0.0);  // Lys NZ
    put(*m, 2, 8, 0.0, 2.9, 0.0);  // Asn ND2 is a donor, but Asn OD1 stays far
    m->globalGenerateDM_All();
    EXPECT_DOUBLE_EQ(m->hydrogenAcceptorMinDonorDist(0, 6), 2.9);
    EXPECT_NEAR(m->lccHydrogenAcceptorBonding(0), 0.0, 1e-24);
    put(*m, 2, 8, 0.0, 50.0, 0.0);
    m->globalGenerateDM_All();
    EXPECT_NEAR(m->lccHydrogenAcceptorBonding(0), 0.25, 1e-14);
    EXPECT_EQ(m->lccHydrogenAcceptorBonding(1), 0.0);  // Lys has no acceptor
    // Asn OD1's nearest donor on another residue is Lys NZ, wherever its own ND2 is.
    const double od1 = m->hydrogenAcceptorMinDonorDist(2, 7);
    EXPECT_EQ(od1, m->dmapAllAtom.between(2, 7, 1, 9));
    EXPECT_NEAR(m->gccHydrogenAcceptorBonding(), 0.25 + SideChains::hydrogenBondDistancePenalty(od1), 1e-9);
}

TEST(AcceptorHydrogenBonds, AcceptorWithoutDonorAddsTheNoDonorValue) {
    const double noDonor = 994208.41;
    for (const char* sequence : {"SAT", "NA"}) {  // Asn's own ND2 does not count for its OD1
        SCOPED_TRACE(sequence);
        auto m = makeModel(sequence);
        spread(*m);
        m->globalGenerateDM_All();
        EXPECT_DOUBLE_EQ(m->lccHydrogenAcceptorBonding(0), noDonor);
        EXPECT_DOUBLE_EQ(m->gccHydrogenAcceptorBonding(), double(m->nAcceptors) * noDonor);
    }
}

TEST(ChargeCharge, HandWorkedValues) {
    // Positives: Lys CE (slot 8) and the CA of residue 0; negatives: Asp CG (slot 6) and
    // the CA of the last residue. Same-residue pairs are skipped.
    auto m = makeModel("KD");
    spread(*m);
    put(*m, 0, 8, 0.0, 0.0, 0.0);
    put(*m, 0, 1, 0.0, 0.0, 0.0);
    put(*m, 1, 6, 3.0, 0.0, 0.0);
    put(*m, 1, 1, 3.0, 0.0, 0.0);
    m->globalGenerateDM_All();
    EXPECT_NEAR(m->gccChargeChargeAll(), 100.0 * -8.0 / 9.0, 1e-12);
    EXPECT_NEAR(m->lccChargeChargeAll(0), 100.0 * -4.0 / 9.0, 1e-12);
    EXPECT_NEAR(m->lccChargeChargeAll(1), 100.0 * -4.0 / 9.0, 1e-12);
    // Closer than 2.0 Å counts as 2.0 Å: 0.25 per ordered pair.
    put(*m, 1, 6, 1.0, 0.0, 0.0);
    put(*m, 1, 1, 1.0, 0.0, 0.0);
    m->globalGenerateDM_All();
    EXPECT_NEAR(m->gccChargeChargeAll(), 100.0 * 8.0 * -0.25, 1e-12);
}

TEST(ChargeCharge, LikeChargesRepelAndALoneLysineAtResidueZeroSeesOnlyOthers) {
    auto m = makeModel("KAK");
    spread(*m);
    put(*m, 0, 8, 0.0, 0.0, 0.0);    // Lys CE, residue 0
    put(*m, 0, 1, 0.0, 4.0, 0.0);    // CA of residue 0 (positive chain end)
    put(*m, 2, 8, 3.0, 0.0, 0.0);    // Lys CE, residue 2
    put(*m, 2, 1, 0.0, 104.0, 0.0);  // CA of residue 2 (negative chain end), far
    m->globalGenerateDM_All();
    const double d2 = m->dmapAllAtom.between(0, 1, 2, 8);  // 5 Å
    EXPECT_DOUBLE_EQ(d2, 5.0);
    const double far1 = m->dmapAllAtom.between(0, 8, 2, 1);
    const double far2 = m->dmapAllAtom.between(0, 1, 2, 1);
    // Residue 0: CE and CA repelled by Lys CE 2, attracted by the far chain-end CA.
    const double local0 = 100.0 * ((1.0 / 9.0 - 1.0 / (far1 * far1)) + (1.0 / 25.0 - 1.0 / (far2 * far2)));
    EXPECT_NEAR(m->lccChargeChargeAll(0), local0, 1e-12);
    EXPECT_EQ(m->lccChargeChargeAll(1), 0.0);
    EXPECT_NEAR(m->lccChargeChargeAll(0) + m->lccChargeChargeAll(2), m->gccChargeChargeAll(), 1e-12);
}

TEST(WeightedTotals, CombineTheFourTermsWithTheirFactors) {
    auto m = makeModel("SKDA");
    spread(*m);
    put(*m, 0, 6, 0.0, 0.0, 0.0);
    put(*m, 1, 9, 3.3, 0.0, 0.0);
    put(*m, 2, 6, 0.0, 3.7, 0.0);
    put(*m, 3, 5, 0.0, 0.0, 4.1);
    m->globalGenerateDM_All();
    for (int i = 0; i < 4; ++i) {
        const double expected =
            ((m->lccLennardJones(i) + 20.0 * m->lccLazaridisKarplus(i)) + 2.0 * m->lccHydrogenAcceptorBonding(i)) +
            10.0 * m->lccChargeChargeAll(i);
        EXPECT_EQ(m->lccAllAtom(i), expected);
    }
    EXPECT_EQ(m->gccAllAtom(),
              ((m->gccLennardJones() + 20.0 * m->gccLazaridisKarplus()) + 2.0 * m->gccHydrogenAcceptorBonding()) +
                  10.0 * m->gccChargeChargeAll());
    EXPECT_EQ(m->gccAllAtomFast(), ((10.0 * m->gccLennardJonesAttract() + 20.0 * m->gccLazaridisKarplus()) +
                                    10.0 * m->gccChargeChargeAll()) +
                                       2.0 * m->gccHydrogenAcceptorBonding());
}

// A real chain with rank-0 side chains of the fallback library.
class RealChainTerms : public ::testing::Test {
protected:
    void SetUp() override {
        chain_ = testing_support::readRealChain(std::string(KESTRELON_EXAMPLES) + "/1ubq_A.pdb");
        testing::internal::CaptureStdout();
        m_ = std::make_unique<SideChains>(chain_.length(), chain_.types, "none");
        testing::internal::GetCapturedStdout();
        for (int i = 0; i < chain_.length(); ++i) placeRank(i, 0);
        m_->copyBB2AllAtom(chain_.backbone);
        m_->copySC2AllAtom();
        m_->globalGenerateDM_All();
    }
    void placeRank(int res, double chiShift) {
        const int t = m_->residueTypes[std::size_t(res)];
        std::array<double, 4> chi{};
        for (int k = 0; k < 4; ++k) chi[std::size_t(k)] = m_->singleMostCommon[t][k] + chiShift;
        m_->placeRef(res, t, chain_.backbone);
        m_->setChi(res, t, chi);
    }
    // Every distance the terms can read: map cells of pairs in reach, the others measured.
    std::vector<double> mapCells() const {
        std::vector<double> cells;
        for (int i = 1; i < m_->nRes; ++i)
            for (int a = 0; a < m_->allAtomCount(i); ++a)
                for (int j = 0; j < i; ++j)
                    for (int b = 0; b < m_->allAtomCount(j); ++b) cells.push_back(m_->atomDistance(i, a, j, b));
        return cells;
    }

    testing_support::RealChain chain_;
    std::unique_ptr<SideChains> m_;
};

TEST_F(RealChainTerms, LocalTermsSumToTheGlobalTerms) {
    double lj = 0.0, lk = 0.0, hb = 0.0, cc = 0.0, all = 0.0;
    for (int i = 0; i < m_->nRes; ++i) {
        lj += m_->lccLennardJones(i);
        lk += m_->lccLazaridisKarplus(i);
        hb += m_->lccHydrogenAcceptorBonding(i);
        cc += m_->lccChargeChargeAll(i);
        all += m_->lccAllAtom(i);
    }
    const double gcc = m_->gccAllAtom();
    ASSERT_TRUE(std::isfinite(gcc));
    EXPECT_NEAR(lj, m_->gccLennardJones(), 1e-9 * std::fabs(lj));
    EXPECT_EQ(lk, m_->gccLazaridisKarplus());  // the global form is this very sum
    EXPECT_NEAR(hb, m_->gccHydrogenAcceptorBonding(), 1e-9 * std::fabs(hb));
    EXPECT_NEAR(cc, m_->gccChargeChargeAll(), 1e-9 * std::fabs(cc));
    EXPECT_NEAR(all, gcc, 1e-9 * std::fabs(all));
    EXPECT_NE(m_->gccLennardJones(), 0.0);
    EXPECT_NE(m_->gccChargeChargeAll(), 0.0);
}

// The terms skip residue pairs too far apart for their cut-offs and the map builders
// measure such pairs only between polar and charged atoms; every term must still equal
// its plain sum over all atom pairs measured afresh, bit for bit.
TEST_F(RealChainTerms, TermsEqualPlainSumsOverEveryAtomPair) {
    SideChains& m = *m_;
    auto distance = [&](int r1, int s1, int r2, int s2) {
        return r1 > r2 ? calcDistanceVO(m.allAtom(r1, s1), m.allAtom(r2, s2))
                       : calcDistanceVO(m.allAtom(r2, s2), m.allAtom(r1, s1));
    };
    auto type = [&](int r) { return m.residueTypes[std::size_t(r)]; };
    for (int moved : {-1, 33}) {
        if (moved >= 0) {  // a new side chain refreshed locally
            placeRank(moved, -75.0);
            m.copyExp2All(moved);
            m.localGenerateDM_All(moved);
        }
        double negative = 0.0, other = 0.0;
        int farPairs = 0;
        for (int i = 1; i < m.nRes; ++i) {
            for (int j = 0; j < i; ++j) {
                if (i - j == 1 && (type(i) == 12 || type(j) == 12)) continue;
                bool near = false;
                for (int a = 0; a < m.allAtomCount(i); ++a) {
                    for (int b = 0; b < m.allAtomCount(j); ++b) {
                        const double d = distance(i, a, j, b);
                        near = near || d < 10.0;
                        if ((a < 5 && b < 5) || !(d < 10.0)) continue;
                        const double e = m.lccLennardJones126(m.atomElement[type(i)][a], m.atomElement[type(j)][b], d);
                        (e < 0.0 ? negative : other) += e;
                    }
                }
                farPairs += near ? 0 : 1;
            }
        }
        EXPECT_GT(farPairs, 100);  // the chain is large enough for pairs to be culled
        EXPECT_EQ(m.gccLennardJones(), 2.0 * (negative + other));
        double solvation = 0.0;
        for (int r = 0; r < m.nRes; ++r) {
            double residue = 0.0;
            for (int a = 5; a < m.allAtomCount(r); ++a) {
                const int ti = m.solvType[type(r)][a];
                double sum = 0.0;
                for (int j = 0; j < m.nRes; ++j) {
                    for (int b = 0; j != r && b < m.allAtomCount(j); ++b) {
                        const double d = distance(r, a, j, b);
                        if (d < 7.0) sum += m.lccLazaridisKarplusCalc(ti, m.solvType[type(j)][b], d);
                    }
                }
                if (std::fabs(m.lkParams[ti][3]) > std::fabs(sum)) residue += m.lkParams[ti][3] + sum;
            }
            solvation += residue;
        }
        EXPECT_EQ(m.gccLazaridisKarplus(), solvation);
        double bonds = 0.0;
        for (const auto& acc : m.acceptors) {
            double nearest = 1000.0;
            for (const auto& don : m.donors) {
                if (don.res != acc.res) nearest = std::min(nearest, distance(acc.res, acc.slot, don.res, don.slot));
            }
            bonds += SideChains::hydrogenBondDistancePenalty(nearest);
        }
        EXPECT_EQ(m.gccHydrogenAcceptorBonding(), bonds);
        double charges = 0.0;
        auto add = [&](const std::vector<SideChains::AtomRef>& x, const std::vector<SideChains::AtomRef>& y,
                       double sign) {
            for (const auto& p : x) {
                for (const auto& q : y) {
                    if (p.res == q.res) continue;
                    const double d = std::max(distance(p.res, p.slot, q.res, q.slot), 2.0);
                    charges += sign * (1.0 / (d * d));
                }
            }
        };
        add(m.positives, m.negatives, -1.0);
        add(m.negatives, m.positives, -1.0);
        add(m.positives, m.positives, 1.0);
        add(m.negatives, m.negatives, 1.0);
        EXPECT_EQ(m.gccChargeChargeAll(), 100.0 * charges);
    }
}

TEST_F(RealChainTerms, LocalRefreshEqualsGlobalRefreshBitForBit) {
    for (int res : {0, 17, 41, m_->nRes - 1}) {
        SCOPED_TRACE(res);
        placeRank(res, 37.0);
        m_->copyExp2All(res);
        m_->localGenerateDM_All(res);
        const std::vector<double> local = mapCells();
        const double localEnergy = m_->lccAllAtom(res);
        m_->globalGenerateDM_All();
        const std::vector<double> global = mapCells();
        ASSERT_EQ(local.size(), global.size());
        std::size_t differing = 0;
        for (std::size_t k = 0; k < local.size(); ++k) differing += local[k] == global[k] ? 0 : 1;
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(m_->lccAllAtom(res), localEnergy);
    }
}

TEST_F(RealChainTerms, PrintingVariantsReportAndKeepTheirValues) {
    testing::internal::CaptureStdout();
    const double shown = m_->gccLazaridisKarplusShow();
    const double score = m_->scoreSideChains();
    const std::string out = testing::internal::GetCapturedStdout();
    double sum = 0.0;
    testing::internal::CaptureStdout();
    for (int i = 0; i < m_->nRes; ++i) sum += m_->lccLazaridisKarplusTest(i);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown, sum);
    EXPECT_EQ(score, 0.0);
    EXPECT_NE(out.find("total VDW energy: "), std::string::npos);
    // One line per residue for each report, plus the VDW total line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 * m_->nRes + 1);
    for (int i = 0; i < m_->nRes; ++i) {
        const double f = m_->lccLazaridisKarplusPercent(i);
        EXPECT_TRUE(std::isfinite(f));
    }
}

}  // namespace
}  // namespace kestrelon
