# Reads a written model PDB with gemmi and mkdssp and checks it against its PXML input.
#
# usage: pdb_check.py model.pdb model.pxml workdir
# Prints one line per problem and exits 1 when there is any; exits 0 and
# prints "OK ..." with the secondary-structure agreement otherwise.
import os
import re
import subprocess
import sys

import gemmi

THREE = {'A': 'ALA', 'B': 'ALA', 'C': 'CYS', 'D': 'ASP', 'E': 'GLU', 'F': 'PHE', 'G': 'GLY',
         'H': 'HIS', 'I': 'ILE', 'K': 'LYS', 'L': 'LEU', 'M': 'MET', 'N': 'ASN', 'P': 'PRO',
         'Q': 'GLN', 'R': 'ARG', 'S': 'SER', 'T': 'THR', 'V': 'VAL', 'W': 'TRP', 'X': 'ALA',
         'Y': 'TYR', 'Z': 'ALA'}
# Heavy side-chain atoms beyond CB, so atoms per residue = N CA C O H (+CB) + these.
SIDE = {'A': 0, 'C': 1, 'D': 3, 'E': 4, 'F': 6, 'G': -1, 'H': 5, 'I': 3, 'K': 4, 'L': 3, 'M': 3,
        'N': 3, 'P': 2, 'Q': 4, 'R': 6, 'S': 1, 'T': 2, 'V': 2, 'W': 9, 'Y': 7}


def section(text, tag):
    m = re.search('<' + tag + r'.*?<predicted>(.*?)</predicted>', text, re.S)
    return re.sub(r'\s', '', m.group(1)) if m else None


def main():
    pdb_path, pxml_path, workdir = sys.argv[1:4]
    pxml = open(pxml_path).read()
    seq = re.sub(r'\s', '', re.search(r'<amino_acids>(.*?)</amino_acids>', pxml, re.S).group(1))
    ss = section(pxml, 'secondary_structure')
    problems = []

    lines = [l for l in open(pdb_path).read().split('\n') if l]
    atom_lines = [l for l in lines if l.startswith('ATOM')]
    if len(atom_lines) + 1 != len(lines):
        problems.append('records other than one REMARK and ATOM lines')

    st = gemmi.read_structure(pdb_path)
    model = st[0]
    residues = [r for ch in model for r in ch]
    if len(residues) != len(seq):
        problems.append('gemmi sees %d residues, sequence has %d' % (len(residues), len(seq)))
    expected_atoms = sum(6 + SIDE[c] for c in seq)
    if model.count_atom_sites() != expected_atoms or len(atom_lines) != expected_atoms:
        problems.append('atom count: gemmi %d, lines %d, expected %d' %
                        (model.count_atom_sites(), len(atom_lines), expected_atoms))
    k = 0
    for i, (res, letter) in enumerate(zip(residues, seq)):
        if res.name != THREE[letter] or res.seqid.num != i + 1:
            problems.append('residue %d read as %s %d' % (i + 1, res.name, res.seqid.num))
        for atom in res:
            line = atom_lines[k]
            k += 1
            want = [float(line[26:38]), float(line[38:46]), float(line[46:54])]
            got = [atom.pos.x, atom.pos.y, atom.pos.z]
            if atom.name != line[12:16].strip() or max(abs(a - b) for a, b in zip(want, got)) > 5e-4:
                problems.append('atom %s of residue %d differs from its line' % (atom.name, i + 1))
        names = {a.name for a in res}
        need = {'N', 'CA', 'C', 'O', 'H'} | (set() if letter == 'G' else {'CB'})
        if not need <= names:
            problems.append('residue %d lacks backbone atoms %s' % (i + 1, sorted(need - names)))

    # mkdssp wants a HEADER line and a chain identifier; the model has neither
    # by design, so give it both on a copy.
    copy = os.path.join(workdir, 'dssp_input.pdb')
    with open(copy, 'w') as f:
        f.write('HEADER    KESTRELON MODEL                         01-JAN-00   XXXX              \n')
        for l in atom_lines:
            f.write(l[:21] + 'A' + l[22:] + '\n')
    out = os.path.join(workdir, 'dssp_output.dssp')
    r = subprocess.run(['mkdssp', '--output-format', 'dssp', copy, out], capture_output=True, text=True)
    if r.returncode != 0 or not os.path.exists(out):
        problems.append('mkdssp failed: ' + r.stderr.strip())
        assigned = ''
    else:
        assigned = ''
        started = False
        for l in open(out):
            if l.startswith('  #  RESIDUE'):
                started = True
            elif started and len(l) > 16 and l[13] != '!':
                assigned += {'H': 'H', 'G': 'H', 'I': 'H', 'E': 'E', 'B': 'E'}.get(l[16], 'C')
    if len(assigned) != len(seq):
        problems.append('mkdssp assigned %d residues of %d' % (len(assigned), len(seq)))
        agreement = 0.0
    else:
        agreement = sum(a == b for a, b in zip(assigned, ss)) / len(seq)
        # The backbone N, CA, C are the input's and the predictions are DSSP's
        # own on that backbone; only O and H are rebuilt, so nearly all agree.
        if agreement < 0.8 or 'H' not in assigned and 'H' in ss or 'E' not in assigned and 'E' in ss:
            problems.append('secondary structure agreement %.3f\n  dssp %s\n  pxml %s' %
                            (agreement, assigned, ss))
    for p in problems[:20]:
        print(p)
    if problems:
        sys.exit(1)
    print('OK atoms=%d residues=%d dssp_agreement=%.3f' % (expected_atoms, len(seq), agreement))


main()
