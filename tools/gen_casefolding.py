#!/usr/bin/env python3
"""Generates lib/core/kdCaseFoldingRes.cpp from the Unicode character database.

The library folds and maps case with the Unicode 6.3 repertoire: newer data
files are read and every code point assigned after 6.3 is left out, so the
tables do not change when the installed data does.

Simple foldings (status C, then status S) and the simple upper/lower case
mappings are encoded as run records (step, delta, count): a running code point
starts at 0 for each table, each record repeats |count| times
"cp += step; map[cp] = cp + delta" (cp - delta for a negative count).
Full foldings (status F) are kept as (code point, UTF-16 text) records.

Usage: tools/gen_casefolding.py [unicode-dir] [output]
  unicode-dir defaults to /usr/share/unicode (Debian's unicode-data),
  output to lib/core/kdCaseFoldingRes.cpp beside this script.
"""

import os
import sys

MAX_AGE = (6, 3)
# Record counts the encoding gives for Unicode 6.3; a different figure means
# the data or the encoding changed and the start-up sizes must be re-checked.
EXPECTED = {"C": 218, "S": 10, "F": 104}
MAX_RUN = 127  # |count| is a signed 8-bit value


def parse_range(text):
    if ".." in text:
        lo, hi = text.split("..")
        return int(lo, 16), int(hi, 16)
    cp = int(text, 16)
    return cp, cp


def read_ages(path):
    """Code point -> (major, minor) of the version that assigned it."""
    ages = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            rng, age = [x.strip() for x in line.split(";")]
            lo, hi = parse_range(rng)
            major, minor = (int(x) for x in age.split("."))
            for cp in range(lo, hi + 1):
                ages[cp] = (major, minor)
    return ages


def old_enough(ages, cp):
    return cp in ages and ages[cp] <= MAX_AGE


def read_folding(path, ages):
    simple = {"C": [], "S": []}
    full = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            cp, status, mapping = int(fields[0], 16), fields[1], fields[2]
            if not old_enough(ages, cp):
                continue
            target = [int(x, 16) for x in mapping.split()]
            for t in target:
                assert old_enough(ages, t), "U+%04X folds to a newer U+%04X" % (cp, t)
            if status in simple:
                simple[status].append((cp, target[0]))
            elif status == "F":
                full.append((cp, target))
            # T (Turkic) entries are not part of the default folding.
    return simple, full


def read_case_maps(path, ages):
    """Simple one-to-one upper and lower mappings of code points >= 128."""
    upper, lower = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp = int(fields[0], 16)
            if cp < 128 or not old_enough(ages, cp):
                continue
            for index, table in ((12, upper), (13, lower)):
                if fields[index]:
                    t = int(fields[index], 16)
                    if old_enough(ages, t):
                        table.append((cp, t))
    return upper, lower


def encode_runs(pairs):
    """(code point, target) pairs in ascending order -> (step, delta, count) records."""
    records = []
    prev = 0
    for cp, target in pairs:
        step = cp - prev
        diff = target - cp
        assert 0 < step <= 0xFFFF, "step out of range at U+%04X" % cp
        assert diff != 0 and abs(diff) <= 0xFFFF, "delta out of range at U+%04X" % cp
        assert (cp & 0xFF0000) == (target & 0xFF0000), "U+%04X maps across planes" % cp
        sign = 1 if diff > 0 else -1
        if records:
            last = records[-1]
            if (last[0] == step and last[1] == abs(diff)
                    and (last[2] > 0) == (sign > 0) and abs(last[2]) < MAX_RUN):
                records[-1] = (step, abs(diff), last[2] + sign)
                prev = cp
                continue
        records.append((step, abs(diff), sign))
        prev = cp
    return records


def decode_runs(records):
    result = {}
    cp = 0
    for step, delta, count in records:
        for _ in range(abs(count)):
            cp += step
            result[cp] = cp + delta if count > 0 else cp - delta
    return result


def utf16(cps):
    units = []
    for cp in cps:
        if cp >= 0x10000:
            cp -= 0x10000
            units += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
        else:
            units.append(cp)
    return units


def emit_runs(out, name, records, comment):
    out.append("// %s: %d records." % (comment, len(records)))
    out.append("extern const TCaseRun %s[] = {" % name)
    line = "   "
    for step, delta, count in records:
        item = " {0x%04X, 0x%04X, %d}," % (step, delta, count)
        if len(line) + len(item) > 100:
            out.append(line)
            line = "   "
        line += item
    out.append(line)
    out.append("};")
    out.append("extern const int %sCount = int(sizeof(%s) / sizeof(%s[0]));" % (name, name, name))
    out.append("")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    udir = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "lib", "core",
                                                                "kdCaseFoldingRes.cpp")
    ages = read_ages(os.path.join(udir, "DerivedAge.txt"))
    simple, full = read_folding(os.path.join(udir, "CaseFolding.txt"), ages)
    upper, lower = read_case_maps(os.path.join(udir, "UnicodeData.txt"), ages)

    c_runs = encode_runs(simple["C"])
    s_runs = encode_runs(simple["S"])
    upper_runs = encode_runs(upper)
    lower_runs = encode_runs(lower)
    for pairs, records in ((simple["C"], c_runs), (simple["S"], s_runs),
                           (upper, upper_runs), (lower, lower_runs)):
        assert decode_runs(records) == dict(pairs), "run encoding does not round-trip"

    counts = {"C": len(c_runs), "S": len(s_runs), "F": len(full)}
    if counts != EXPECTED:
        sys.exit("record counts %r differ from the expected %r" % (counts, EXPECTED))
    assert simple["C"][0][0] == 0x41 and simple["C"][-1][0] == 0x10427
    assert simple["S"][0][0] == 0x1E9E and simple["S"][-1][0] == 0x1FFC
    assert all(cp < 0x10000 for cp, _ in full)

    out = [
        "// Generated by tools/gen_casefolding.py from the Unicode character database,",
        "// restricted to code points assigned up to Unicode 6.3. Do not edit.",
        "#include \"kdCaseFoldingRes.h\"",
        "",
        "namespace kdCaseFoldingRes {",
        "",
    ]
    emit_runs(out, "GSimpleRuns", c_runs, "Simple foldings (status C), U+0041..U+10427")
    emit_runs(out, "GSpecialRuns", s_runs, "Simple foldings (status S), U+1E9E..U+1FFC")
    out.append("// Full foldings (status F): %d records." % len(full))
    out.append("extern const TFullFolding GFullFoldings[] = {")
    for cp, cps in full:
        units = utf16(cps)
        # \u cannot name a surrogate in C++; full foldings stay in the BMP.
        assert all(not 0xD800 <= u <= 0xDFFF for u in units)
        text = "".join("\\u%04X" % u for u in units)
        out.append("    {0x%04X, u\"%s\"}," % (cp, text))
    out.append("};")
    out.append("extern const int GFullFoldingsCount = "
               "int(sizeof(GFullFoldings) / sizeof(GFullFoldings[0]));")
    out.append("")
    emit_runs(out, "GUpperRuns", upper_runs,
              "Simple upper-case mappings of code points from U+0080")
    emit_runs(out, "GLowerRuns", lower_runs,
              "Simple lower-case mappings of code points from U+0080")
    out.append("} // namespace kdCaseFoldingRes")

    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    print("C %d, S %d, F %d, upper %d (%d code points), lower %d (%d code points)" % (
        len(c_runs), len(s_runs), len(full), len(upper_runs), len(upper),
        len(lower_runs), len(lower)))


if __name__ == "__main__":
    main()
