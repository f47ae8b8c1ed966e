#!/usr/bin/env python3
"""Checks that no hand-written document quotes a measured figure: every
value in the figure tables of docs/figures.md (made by scripts/figures.sh)
is looked for in README.md, docs/*.md but figures.md, and
docs/kolvex_txt.in, and each place it stands is a fault, unless the value
is one of the explanatory constants in explanatory_figures.txt beside this
check. A value is a number of four digits or more (36,400 and 36400 are one
value), or of three digits with the word after it (2.43 s, 445 bytes): a
smaller number, or one of three digits alone, says too little to tell a
figure from a count, a version or a size (DOS 4.00, 1.44 MB).

    quoted_figures.py ROOT [EXPLANATORY]

Prints each fault with its file and line; exits 1 on any, or when
docs/figures.md holds no figure."""
import glob
import os
import re
import sys

NUMBER = re.compile(r'(?<![\w.,])(\d{1,3}(?:,\d{3})+(?:\.\d+)?|\d+(?:\.\d+)?)(?!\w)(?: ([A-Za-z][A-Za-z/]*))?')
TABLE_HEADER = re.compile(r'^\|\s*figure\s*\|\s*value\s*\|\s*command\s*\|\s*$')


def value_of(match):
    """The value a number stands for, its thousands separators dropped, with
    its word when it has three digits; None for one too small to count."""
    token, word = match.group(1), match.group(2)
    digits = sum(c.isdigit() for c in token)
    if digits >= 4:
        return token.replace(',', '')
    if digits == 3 and word:
        return f"{token.replace(',', '')} {word}"
    return None


def cells(row):
    # A pipe written \| inside a cell does not end it.
    return [c.strip() for c in re.split(r'(?<!\\)\|', row.strip().strip('|'))]


def measured(figures_md):
    """Each value of the figure tables' value column, with the figure it
    belongs to."""
    found = {}
    in_table = False
    with open(figures_md, encoding='utf-8') as f:
        for line in f:
            if TABLE_HEADER.match(line):
                in_table = True
                continue
            if not line.startswith('|'):
                in_table = False
                continue
            row = cells(line)
            if not in_table or len(row) < 3 or set(row[1]) <= set('-: '):
                continue
            for m in NUMBER.finditer(row[1]):
                value = value_of(m)
                if value:
                    found.setdefault(value, row[0])
    return found


def explanatory(path):
    allowed = set()
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                allowed.add(line.replace(',', ''))
    return allowed


def hand_written(root):
    docs = [os.path.join(root, 'README.md'), os.path.join(root, 'docs', 'kolvex_txt.in')]
    docs += [p for p in sorted(glob.glob(os.path.join(root, 'docs', '*.md')))
             if os.path.basename(p) != 'figures.md']
    return [p for p in docs if os.path.exists(p)]


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    allowed = explanatory(argv[2] if len(argv) == 3 else os.path.join(here, 'explanatory_figures.txt'))
    figures_md = os.path.join(root, 'docs', 'figures.md')
    if not os.path.exists(figures_md):
        print(f"no {figures_md}: scripts/figures.sh writes it")
        return 1
    figures = measured(figures_md)
    if not figures:
        print(f"{figures_md} holds no figure table (| figure | value | command |)")
        return 1
    faults = 0
    for doc in hand_written(root):
        with open(doc, encoding='utf-8', errors='replace') as f:
            for n, line in enumerate(f, 1):
                for m in NUMBER.finditer(line):
                    value = value_of(m)
                    if value in figures and value not in allowed:
                        print(f"{os.path.relpath(doc, root)}:{n}: {m.group(1)} is measured in docs/figures.md "
                              f"({figures[value]}): link there instead")
                        faults += 1
    print(f"{len(figures)} measured values, {len(hand_written(root))} hand-written documents, {faults} quoted")
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
