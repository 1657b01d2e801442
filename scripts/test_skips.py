#!/usr/bin/env python3
"""Reads a ctest JUnit file and prints one line per reason the skipped tests gave:
COUNT<TAB>REASON<TAB>TEST, TEST, ... (nothing when no test was skipped). The reason is the text
gtest prints under "Skipped" (the GTEST_SKIP message)."""
import sys
import xml.etree.ElementTree as ET
from collections import defaultdict


def reason_of(output):
    lines = (output or "").splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") and i + 1 < len(lines) and lines[i + 1].strip():
            return lines[i + 1].strip()
    return "no reason given"


def main(path):
    by_reason = defaultdict(list)
    for case in ET.parse(path).getroot().iter("testcase"):
        if case.find("skipped") is None:
            continue
        out = case.find("system-out")
        by_reason[reason_of(out.text if out is not None else "")].append(case.get("name"))
    for reason, names in sorted(by_reason.items(), key=lambda item: -len(item[1])):
        print(f"{len(names)}\t{reason}\t{', '.join(sorted(names))}")


if __name__ == "__main__":
    main(sys.argv[1])
