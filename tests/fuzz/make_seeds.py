#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into seeds/<target>/.

The targets read their inputs with FuzzedDataProvider: numbers and choices
from the end of the input, one byte each here, texts from the front. A seed
is therefore its texts followed by its choice bytes in reverse order of use.
"""
import os

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    d = os.path.join(here, 'seeds', target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


def seed(texts, choices):
    return b''.join(texts) + bytes(reversed(choices))


# Kolvex: the choices of the machine (all zero: the default machine, the
# panel only, no report; all one: the report appended to an existing file),
# then the tail's length; the tail and the keys are the texts.
zero, one = [0] * 48, [1] * 48
write('kolvex_title', 'short_title', seed([b'Test title\r'], zero))
write('kolvex_title', 'full_title', seed([b'a' * 125, b'\r'], zero))
write('kolvex_title', 'edit_keys', seed([b' ', b'ab\x00K\x00Kx\x00G\x00O\x08\x1bxyz\x09\x09\r'], one))
write('kolvex_title', 'right_next_row', seed([b'\x00M' * 90, b'q\x00K\x00K\x08\r'], zero))
write('kolvex_title', 'drive_d_bypass', seed([b' d:', b'\x1b'], [3] * 48))

# Kolsnap: the choices, then the whole rest is the command tail.
write('kolsnap_capture', 'default', seed([], [0] * 40))
write('kolsnap_capture', 'out', seed([b' out.txt'], [0] * 40))
write('kolsnap_capture', 'sub', seed([b' c:\\sub\\cap.txt'], [1] * 40))
write('kolsnap_capture', 'two_words', seed([b' d:kolsnap.txt more'], [0x80] * 40))


# DOS paths: the current drive, then per call its kind (0 create, 1 open,
# 2 delete, 3 write, 4 close, 5 read) and for the first three a raw path,
# its length and then the create's or open's choices.
def calls(drive, *ops):
    texts, choices = [], [drive]
    for op in ops:
        kind, path = op[0], op[1] if len(op) > 1 else None
        choices.append(kind)
        if path is not None:
            choices += [1, len(path)]  # a raw path of that length
            texts.append(path)
        if kind == 0:
            choices.append(1)  # attributes 0
        if kind == 1:
            choices += [1, 2]  # access 2
    return seed(texts, choices)


write('dos_path', 'create_open', calls(0, (0, b'C:\\SUB\\NEW.TXT'), (4,), (1, b'c:\\sub\\..\\..\\file.txt'), (3,)))
write('dos_path', 'out_of_root', calls(0, (1, b'..\\..\\SENTINEL.TXT'), (0, b'C:\\DIROUT\\OUT.TXT'),
                                       (2, b'C:\\LINKOUT'), (0, b'C:\\CXLINK\\NEW.TXT')))
write('dos_path', 'drive_d', calls(2, (0, b'NEW   '), (1, b'D:DATA.BIN'), (5,), (2, b'D:\\DATA.BIN')))
