#!/usr/bin/env python3
"""Turns the benchmark programs' JSON output into the table of scripts/bench."""
import json
import os
import sys

folder = sys.argv[1]


def load(name):
    """Benchmarks by name; where repetitions were run, their median stands for the name."""
    with open(os.path.join(folder, name + ".json")) as f:
        runs = json.load(f)["benchmarks"]
    out = {}
    for b in runs:
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                out[b["run_name"]] = b
        else:
            out.setdefault(b["run_name"], b)
    return out


def find(runs, prefix):
    """The one benchmark whose name is prefix, or begins with prefix and '/'."""
    hits = [v for k, v in runs.items() if k == prefix or k.startswith(prefix + "/")]
    if len(hits) != 1:
        raise SystemExit(f"bench table: {len(hits)} benchmarks named {prefix}")
    return hits[0]


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale


rows = []
xml = load("bench_xml_reader")
for n in (1000, 10000):
    # The ratio from the rounds that alternate ours and pugixml; RapidXML from the medians of its
    # own runs, beside ours measured the same way.
    pair = find(xml, f"BM_parse_walk_paired/{n}")
    ours, rapid = find(xml, f"BM_parse_walk_ours/{n}"), find(xml, f"BM_parse_walk_rapidxml/{n}")
    a, b = pair["ours_mb_s"], pair["reference_mb_s"]
    c = rapid["bytes_per_second"] / 1e6
    r = 1 / pair["ratio"]
    rows.append((f"XML parse and walk, {n:,} tracks, warm heap", f"{a:.0f} MB/s",
                 f"pugixml {b:.0f} MB/s (RapidXML {c:.0f} MB/s, "
                 f"{ours['bytes_per_second'] / rapid['bytes_per_second']:.2f})", r, ">= 1.5", r >= 1.5))
peaks = {r: find(xml, f"BM_peak_memory_{r}")["peak_per_mb"] for r in ("ours", "pugixml", "rapidxml")}
rows.append(("XML peak memory per MB of reply, 10,000 tracks", f"{peaks['ours']:.1f}",
             f"pugixml {peaks['pugixml']:.1f}, RapidXML {peaks['rapidxml']:.1f}", None, "", True))
for kind, what in (("empty", "empty elements, 16 bytes each"), ("nested", "nested elements, 16 bytes each"),
                   ("bare", "bare empty elements, 4 bytes each (refused)")):
    peak = find(xml, f"BM_peak_memory_dense_{kind}")["peak_per_mb"]
    rows.append((f"XML peak memory per MB, {what}", f"{peak:.1f}", "", None, "<= 8 (64 MiB in a few hundred MB)",
                 peak <= 8))

m = load("bench_matching")
for n in (100000, 1000000):
    pair = find(m, f"BM_build_paired/{n}")
    r = pair["ratio"]
    rows.append((f"library index build, {n:,} tracks", f"{pair['ours_s'] * 1e3:.0f} ms",
                 f"fold and sort titles {pair['reference_s'] * 1e3:.0f} ms", r, "<= 1.5", r <= 1.5))
for n in (100000, 1000000):
    pair = find(m, f"BM_match_paired/{n}")
    r = pair["ratio"]
    rows.append((f"match_track per query, {n:,} tracks", f"{pair['ours_s'] * 1e9:.0f} ns",
                 f"equal_range {pair['reference_s'] * 1e9:.0f} ns", r, "<= 2.0", r <= 2.0))
    ours, floor = find(m, f"BM_match_track_degenerate/{n}"), find(m, f"BM_match_floor_degenerate/{n}")
    r = ms(ours) / ms(floor)
    rows.append((f"match_track, 1,000 copies by one artist, {n:,} tracks", f"{ms(ours) * 1e6:.0f} ns",
                 f"equal_range {ms(floor) * 1e6:.0f} ns", r, "<= 20", r <= 20))

t = load("bench_tolerant_matching")
pair = find(t, "BM_build_near_matches_paired")
r = pair["ratio"]
rows.append(("index build with near matches and one miss, 100,000 tracks", f"{pair['ours_s'] * 1e3:.0f} ms",
             f"near matches off {pair['reference_s'] * 1e3:.0f} ms", r, "<= 1.5", r <= 1.5))
pair = find(t, "BM_second_search_paired")
r = pair["ratio"]
rows.append(("near-match second search per query, 100,000 tracks", f"{pair['ours_s'] * 1e9:.0f} ns",
             f"first search floor {pair['reference_s'] * 1e9:.0f} ns", r, "<= 2.0", r <= 2.0))

j = load("bench_jobs")
per10 = find(j, "BM_PlaycountMerge/users:10/growing_pool:0")["ns_per_entry"]
per100 = find(j, "BM_PlaycountMerge/users:100/growing_pool:0")["ns_per_entry"]
rows.append(("play-count merge, 100 users x 10,000 entries", f"{per100:.0f} ns/entry",
             f"10 users {per10:.0f} ns/entry", per100 / per10, "<= 1.5 (linear)", per100 / per10 <= 1.5))
sim = find(j, "BM_SimilarTracksJob/gzip_only:0")
rows.append(("similar-tracks job, 421 requests at 20 ms", f"{ms(sim) / 1000:.2f} s",
             "421 x 20 ms = 8.42 s", sim["vs_floor"], "<= 1.15", sim["vs_floor"] <= 1.15))

s = load("bench_library_scan")
pair = find(s, "BM_scan_paired")
rescan = find(s, "BM_rescan_unchanged")
one = find(s, "BM_taglib_threads/1")
every = find(s, "BM_taglib_threads/0")
cores = int(pair["cores"])
ours, ideal, real = pair["ours_files_s"], pair["reference_files_s"] * cores, every["files/s"]
r = 1 / pair["ratio"] / cores
rows.append((f"library scan, 10,000 new files, {cores} processors", f"{ours:,.0f} files/s",
             f"TagLib 1 thread x {cores} = {ideal:,.0f} files/s (on {cores} threads, apart: "
             f"{real:,.0f})", r, ">= 0.8", r >= 0.8))
rows.append(("library re-scan, nothing changed", f"{ms(rescan):.0f} ms", "", None, "", True))
reader = find(s, "BM_host_reader_one_thread")
rows.append(("the scan's tag reader alone, 1 thread", f"{reader['files/s']:,.0f} files/s",
             f"TagLib on its own stream, 1 thread: {one['files/s']:,.0f} files/s",
             reader["files/s"] / one["files/s"], "", True))

lib = load("bench_library_load")
sizes = sorted({int(k.split("/")[1]) for k in lib if k.startswith("BM_load_library/")})
for n in sizes:
    pair = find(lib, f"BM_load_paired/{n}")
    r = pair["ratio"]
    rows.append((f"library load, {n:,} tracks, 1 processor", f"{pair['ours_s'] * 1e3:.0f} ms",
                 f"the two queries in the SQLite C API {pair['reference_s'] * 1e3:.0f} ms", r,
                 "<= 1.3", r <= 1.3))
    per = find(lib, f"BM_load_library/{n}")["bytes_per_track_beyond_text"]
    rows.append((f"library memory per track beyond its text, {n:,} tracks", f"{per:.0f} bytes", "",
                 None, "<= 250", per <= 250))
    pl = find(lib, f"BM_startup_playlists/{n}")
    rows.append((f"`playlists` start-up, {n:,} tracks", f"{ms(pl):.0f} ms, {pl['peak_mb']:.0f} MB", "",
                 None, "< 50 ms, < 30 MB", ms(pl) < 50 and pl["peak_mb"] < 30))
    st = find(lib, f"BM_startup_library_stats/{n}")
    rows.append((f"`library stats` start-up (reads the library), {n:,} tracks",
                 f"{ms(st):.0f} ms, {st['peak_mb']:.0f} MB", "", None, "", True))
    imp, ins = find(lib, f"BM_import_manifest/{n}"), find(lib, f"BM_import_bare_insert/{n}")
    r = ms(imp) / ms(ins)
    rows.append((f"library import, {n:,} rows", f"{ms(imp):.0f} ms",
                 f"prepared-INSERT loop {ms(ins):.0f} ms", r, "<= 1.5", r <= 1.5))
    proc = find(lib, f"BM_import_process/{n}")
    rows.append((f"`library import` process peak memory, {n:,} rows",
                 f"{proc['peak_mb']:.0f} MB", "", None, "", True))
if len(sizes) == 2:
    small, large = sizes
    pair = find(lib, f"BM_import_scaling/{small}/{large}")
    t, limit = pair["ratio"], 1.1 * large / small
    rows.append((f"library import, time for {large // small}x the rows", f"{t:.1f}x",
                 f"{pair['ours_s']:.1f} s against {pair['reference_s']:.2f} s", None,
                 f"<= {limit:.0f}x", t <= limit))

print("| work | ours | reference (same run) | ratio | target | met |")
print("|---|---|---|---|---|---|")
for work, ours, ref, ratio, target, met in rows:
    print(f"| {work} | {ours} | {ref} | {'' if ratio is None else f'{ratio:.2f}'} | {target} | "
          f"{'yes' if met else 'NO'} |")
