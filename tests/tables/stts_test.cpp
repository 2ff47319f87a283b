// Table store: shapes of the sixteen members, fillers writing disjoint cells of their own tables, order independence.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tables/stts.h"

namespace kestrelon {
namespace {

// Pins each member's dimensions. The byte-range checks below rely on this layout, together with
// the whole-object size.
static_assert(sizeof(STTS::Psep) == sizeof(double) * 20 * 2 * 4);
static_assert(sizeof(STTS::Ppair) == sizeof(double) * 20 * 20 * 2 * 4);
static_assert(sizeof(STTS::Penv) == sizeof(double) * 20 * 51);
static_assert(sizeof(STTS::Penv_energy) == sizeof(double) * 20 * 41);
static_assert(sizeof(STTS::P_pair) == sizeof(double) * 20 * 20 * 2 * 2 * 4);
static_assert(sizeof(STTS::P_pair_six) == sizeof(double) * 20 * 20 * 4);
static_assert(sizeof(STTS::pp_sep_6_rat) == sizeof(double) * 20 * 20 * 17 * 4);
static_assert(sizeof(STTS::Ppair_CT) == sizeof(double) * 5 * 21 * 21);
static_assert(sizeof(STTS::Pss_r) == sizeof(double) * 4 * 3);
static_assert(sizeof(STTS::Pss_sigma) == sizeof(double) * 4 * 3 * 5);
static_assert(sizeof(STTS::Pss_phi_theta) == sizeof(double) * 4 * 3 * 5 * 5);
static_assert(sizeof(STTS::Pss_hb) == sizeof(double) * 4 * 3 * 20);
static_assert(sizeof(STTS::close_approach) == sizeof(double) * 20 * 20);
static_assert(sizeof(STTS::centro_symmetric) == sizeof(double) * 20 * 4);
static_assert(sizeof(STTS::kolinski_pp) == sizeof(double) * 20 * 20 * 3 * 2 * 2 * 2);
static_assert(sizeof(STTS::SkolnickOrientPenv) == sizeof(double) * 20 * 9 * 9 * 9);
// Sixteen double tables end to end, nothing else in the object.
static_assert(sizeof(STTS) == sizeof(double) * (160 + 3200 + 1020 + 820 + 6400 + 1600 + 27200 + 2205 + 12 + 60 + 300 +
                                                240 + 400 + 80 + 9600 + 14580));

using Filler = void (STTS::*)();

// Pairs a filler method with the half-open byte ranges [offset, offset + size) of the tables it is
// allowed to write.
struct FillerInfo {
    Filler run;
    const char* name;
    std::vector<std::pair<std::size_t, std::size_t>> tables;  // byte ranges it may write
};

// Turns a member into its byte offset within STTS and its size in bytes.
#define KESTRELON_TABLE(member) std::make_pair(offsetof(STTS, member), sizeof(STTS::member))

// In the constructor's order.
const std::vector<FillerInfo>& fillers() {
    // There are fourteen fillers. set_pp_sep_6_rat and set_close_approach each own two tables,
    // which accounts for all sixteen tables.
    static const std::vector<FillerInfo> list = {
        {&STTS::setPenv, "setPenv", {KESTRELON_TABLE(Penv)}},
        {&STTS::setPsep, "setPsep", {KESTRELON_TABLE(Psep)}},
        {&STTS::setPpair, "setPpair", {KESTRELON_TABLE(Ppair)}},
        {&STTS::setP_pair, "setP_pair", {KESTRELON_TABLE(P_pair)}},
        {&STTS::setP_pair_six, "setP_pair_six", {KESTRELON_TABLE(P_pair_six)}},
        {&STTS::set_pp_sep_6_rat, "set_pp_sep_6_rat", {KESTRELON_TABLE(pp_sep_6_rat), KESTRELON_TABLE(Ppair_CT)}},
        {&STTS::setPss_r, "setPss_r", {KESTRELON_TABLE(Pss_r)}},
        {&STTS::setPss_hb, "setPss_hb", {KESTRELON_TABLE(Pss_hb)}},
        {&STTS::setPss_sigma, "setPss_sigma", {KESTRELON_TABLE(Pss_sigma)}},
        {&STTS::setPss_phi_theta, "setPss_phi_theta", {KESTRELON_TABLE(Pss_phi_theta)}},
        {&STTS::set_close_approach,
         "set_close_approach",
         {KESTRELON_TABLE(close_approach), KESTRELON_TABLE(Penv_energy)}},
        {&STTS::set_centro_symmetric, "set_centro_symmetric", {KESTRELON_TABLE(centro_symmetric)}},
        {&STTS::set_kolinski_pp, "set_kolinski_pp", {KESTRELON_TABLE(kolinski_pp)}},
        {&STTS::setSkolnickOrientPenv, "setSkolnickOrientPenv", {KESTRELON_TABLE(SkolnickOrientPenv)}},
    };
    return list;
}

#undef KESTRELON_TABLE

// A store whose every cell is 0.0 again, so that one filler's writes can be seen alone.
std::unique_ptr<STTS> blank_store() {
    // The constructor has already filled every table, so zeroing the whole object afterwards
    // leaves only what a filler called next writes.
    auto s = std::make_unique<STTS>();
    std::memset(static_cast<void*>(s.get()), 0, sizeof(STTS));
    return s;
}

std::vector<double> cells_of(const STTS& s) {
    // Reads the object as one array of doubles. This is sound here only because the size assertion
    // shows the object holds nothing but doubles.
    std::vector<double> cells(sizeof(STTS) / sizeof(double));
    std::memcpy(cells.data(), static_cast<const void*>(&s), sizeof(STTS));
    return cells;
}

TEST(Store, FillersInReverseOrderGiveTheSameContents) {
    const auto built = std::make_unique<STTS>();
    auto reversed = blank_store();
    // Runs each filler on a blank store, last to first. Byte equality with a normally built store
    // means the contents do not depend on this reversal of the order.
    for (auto it = fillers().rbegin(); it != fillers().rend(); ++it) ((*reversed).*(it->run))();
    EXPECT_EQ(
        std::memcmp(static_cast<const void*>(built.get()), static_cast<const void*>(reversed.get()), sizeof(STTS)), 0);
}

TEST(Store, EachFillerWritesOnlyItsOwnTablesAndNoCellTwice) {
    // Records, for each cell, the index of the filler that wrote it, or -1 if no filler has.
    std::vector<int> owner(sizeof(STTS) / sizeof(double), -1);
    for (std::size_t k = 0; k < fillers().size(); ++k) {
        const FillerInfo& f = fillers()[k];
        // Uses a fresh blank store for each filler, so the nonzero cells are that filler's writes
        // alone.
        auto s = blank_store();
        ((*s).*(f.run))();
        const std::vector<double> cells = cells_of(*s);
        std::size_t written = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (cells[i] == 0.0) continue;  // a cell whose constant is 0.0 is indistinguishable here
            ++written;
            bool inside = false;
            for (const auto& [offset, size] : f.tables)
                inside = inside || (i * sizeof(double) >= offset && i * sizeof(double) < offset + size);
            EXPECT_TRUE(inside) << f.name << " wrote cell " << i << " outside its tables";
            // A cell that an earlier filler already wrote means two fillers overlap.
            EXPECT_EQ(owner[i], -1) << f.name << " wrote cell " << i << " already written by another filler";
            owner[i] = static_cast<int>(k);
        }
        // Each filler must leave at least one nonzero cell. Otherwise its range checks would pass
        // without testing anything.
        EXPECT_GT(written, 0u) << f.name << " wrote nothing";
    }
}

}  // namespace
}  // namespace kestrelon
