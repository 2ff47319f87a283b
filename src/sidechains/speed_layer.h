// The side-chain model's speed layer: what it lists, keeps and skips so that map refreshes,
// rotamer sweeps and global terms cost far less than the plain algorithm, and the rules that
// keep every result the same to the bit. The side-chain model calls it through these parts:
//
//   PairLists       (pair_lists.h)   which residue pairs the map lists and which are near,
//                                    what each block was measured from, change stamps
//   KeptSums        (kept_sums.h)    the global Lennard-Jones values per pair and the
//                                    solvation per residue, kept between global sums
//   RankTrial,      (rank_trials.h)  one rank tried in a buffer of its own, and the fixed
//   TrialRows                        rows every rank of the residue shares
//   KeptTrials      (kept_trials.h)  each residue's scored ranks, kept across sweeps
//
// The side-chain model's kernels over them (term_kernels.cpp) list the trial rows, score the
// trials and keep the global values, beside the plain terms (energy_terms.cpp), whose pair
// loops both inline (near_term_loops.h).
//
// Exactness. Each rule is what the speed layer relies on; break one and results change.
//
//  1. Skips add nothing. A pair, a row of a block or a residue is skipped only when a test
//     with a margin far above rounding (kNearPairMargin) shows that every atom pair it holds
//     lies beyond the term's cut-off. Every value that is added is added in the plain
//     order, so sums are the same bits; minima (the nearest donor) do not depend on order.
//  2. The lists cover every placement. A type's reach bound only grows, and a listing holds
//     every pair whose CA atoms lie within the largest cut-off plus both bounds; a residue
//     whose reach outgrows its bound, or whose CA moves, lists the pairs again before it is
//     measured or scored. So no pair left out can be near for any placement either residue
//     has had since.
//  3. A cell is measured as the plain refresh measures it (larger residue's atom first,
//     same arithmetic); a trial measuring from coordinates gets the cells' very bits. A
//     block keeps its cells only while it is complete (all measured from the atoms last
//     taken) and near; a refresh measures again every cell of an atom that moved.
//  4. A kept value is used only while everything it read is unchanged: its block's stamp
//     (or its residue's) moves whenever a cell it reads is written or a sphere its near
//     tests read changes in a way that may flip them (tested with the old and the new
//     sphere, looser than the terms); a new listing drops every kept value.
//  5. Trials write nothing shared. A rank is placed in its own buffer and scored from it;
//     the model's atoms, spheres and map are written only by placing the chosen rank (and
//     by a trial the lists do not cover, which goes through the plain refresh, rule 2).
//     So there is no sphere to restore after the trials, and ranks may be scored in any
//     order or side by side; they are chosen in rank order with a strict `<`.
//  6. A kept trial is used again only while its keys (type, phi/psi bins, rank count and
//     the library's chi angles), the backbone and every atom no rotamer moves (the CA above
//     all, so rule 2's lists still hold it) are as when it was scored, and no atom of
//     another residue has moved within the largest near cut-off of its sphere. The far
//     terms (hydrogen bonds, charges) read far atoms and are scored afresh for every rank.
//  7. Global values are kept at the end of a sweep and by a global refresh once any are
//     kept; const terms only read them, computing any that are not current on the fly.
//  8. Threads write nothing shared either. The pool's pieces (a residue's trial rows, a
//     rank's trial and scores, a run of residues' global values) each write only their own
//     buffer, rows slot or scratch, and read only what no piece writes; a rank waits for
//     its residue's rows, handed out before any rank. Whatever is shared (kept values,
//     stamps, a trial through the model) is written afterwards by one thread, in the order
//     one thread would have taken. Ranks of the next residues in the visiting order may be
//     scored ahead of their turn in the same batch: they are kept trials like any other, so
//     rule 6 drops those that a residue placed before their turn disturbs.
//
// Shortcuts::None turns every part off and gives the same results (the tests compare).
#pragma once

#include "sidechains/kept_sums.h"
#include "sidechains/kept_trials.h"
#include "sidechains/pair_lists.h"
#include "sidechains/rank_trials.h"

namespace kestrelon {

// Which shortcuts the side-chain model takes; every choice gives the same results.
enum class Shortcuts {
    All,          // the whole speed layer
    FreshTrials,  // no kept trials: every rank placed in the model, the map refreshed, scored afresh
    None,         // the plain algorithm: every pair listed and measured, nothing skipped or kept
};

}  // namespace kestrelon
