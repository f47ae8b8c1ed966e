#!/usr/bin/env python3
"""Checks the project's documents: every relative link leads to a file that
exists (and to a heading of it, for a link with #), and every path of the
sources that a document names (in backticks or on a command line of its own)
exists. Prints each fault with its file and line; exits 1 on any."""
import os
import re
import sys

TOP = ('scripts/', 'tests/', 'tools/', 'docs/', 'web/', 'platform/', 'lib/', 'bench/', 'snap/',
       'host_programs/', 'cmake/', '.ci/')
LINK = re.compile(r'\]\(([^)\s]+)\)')
CODE = re.compile(r'`([^`]+)`')


def slug(heading):
    # GitHub's anchors: lower case, punctuation dropped, blanks to hyphens.
    text = re.sub(r'[^\w\- ]', '', heading.strip().lower())
    return text.replace(' ', '-')


def anchors(path):
    found, fence = set(), False
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('```'):
                fence = not fence
            elif not fence and line.startswith('#'):
                found.add(slug(line.lstrip('#')))
    return found


def named_paths(line):
    """The source paths a line names: in backticks, or as the first word of
    an indented command line."""
    words = [m.group(1).split()[0] for m in CODE.finditer(line) if m.group(1).split()]
    if line.startswith('    ') and line.strip():
        words.append(line.split()[0])
    for word in words:
        word = word.rstrip('.,;:)')
        if word.startswith(TOP) and not any(c in word for c in '*{}<>$'):
            yield word


def check(root, doc):
    faults = []
    here = os.path.dirname(doc)
    with open(doc, encoding='utf-8') as f:
        lines = f.read().split('\n')
    fence = False
    for number, line in enumerate(lines, 1):
        if line.startswith('```'):
            fence = not fence
            continue
        where = f'{os.path.relpath(doc, root)}:{number}'
        for target in LINK.findall(line):
            if re.match(r'[a-z]+:', target):
                continue
            file, _, anchor = target.partition('#')
            path = os.path.normpath(os.path.join(here, file)) if file else doc
            if not os.path.exists(path):
                faults.append(f'{where}: {target}: no such file')
            elif anchor and path.endswith('.md') and anchor not in anchors(path):
                faults.append(f'{where}: {target}: no heading #{anchor} there')
        if fence:
            continue
        for name in named_paths(line):
            if not os.path.exists(os.path.join(root, name)):
                faults.append(f'{where}: {name}: no such file in the sources')
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    docs = [os.path.join(root, 'README.md')]
    docs += sorted(os.path.join(root, 'docs', n) for n in os.listdir(os.path.join(root, 'docs')) if n.endswith('.md'))
    faults = [fault for doc in docs for fault in check(root, doc)]
    for fault in faults:
        print(fault)
    print(f'{len(docs)} documents, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
