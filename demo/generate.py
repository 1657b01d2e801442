#!/usr/bin/env python3
"""Writes the demo data: a sample library manifest and the stand-in's feed fixtures.

Every artist, album and title is made up for this project. Run it again after a change:
    python3 demo/generate.py
The output (demo/library.tsv, demo/fixtures/) is committed, so the demo needs no Python.
"""
import hashlib
import os
import random
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(20101016)

ARTISTS = [
    "Velvet Static", "Northern Ember", "Glass Harbor", "Midnight Orchard", "Copper Tides",
    "Lunar Freight", "Hollow Pines", "Saint Juniper", "The Quiet Engines", "Amber Radio",
    "Sigrún Ólafsdóttir", "Les Étoiles Noires", "Mårten & the Fjords", "Zoë Kraft", "Kōhei Mori",
]
WORDS_A = ["Paper", "Silver", "Hidden", "Broken", "Golden", "Electric", "Quiet", "Burning",
           "Frozen", "Distant", "Crimson", "Wandering", "Hollow", "Northern", "Velvet"]
WORDS_B = ["Moon", "River", "Signal", "Garden", "Harbor", "Lanterns", "Highway", "Echo",
           "Letters", "Winter", "Orbit", "Tide", "Mirror", "Station", "Sparrow"]
SPECIAL_TITLES = ["Café Lumière", "Naïve Heart", "Smörgåsbord Blues", "Ça Va", "Rock & Roll Ghost"]
TAGS = ["indie", "dream pop", "post-rock", "folk", "electronic"]


def esc(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def fixture_name(value):
    return "".join(c if (c.isascii() and (c.isalnum() or c in "_-")) else
                   "".join("%%%02X" % b for b in c.encode()) for c in value)


def make_library():
    tracks = []  # (path, size, length, title, artist, album, date, tracknumber)
    used = set()
    special = list(SPECIAL_TITLES)
    for ai, artist in enumerate(ARTISTS):
        for album_no in range(2):
            album = f"{rng.choice(WORDS_A)} {rng.choice(WORDS_B)}s"
            year = 1998 + (ai * 2 + album_no) % 24
            for n in range(1, 11):
                while True:
                    title = f"{rng.choice(WORDS_A)} {rng.choice(WORDS_B)}"
                    if (artist, title) not in used:
                        break
                if special and n == 5 and album_no == 0:
                    title = special.pop()
                used.add((artist, title))
                length = round(rng.uniform(150, 330), 3)
                kbps = rng.choice([192, 256, 320])
                size = int(length * kbps * 1000 / 8)
                safe_artist = artist.replace("/", "-")
                path = f"/srv/music/{safe_artist}/{year} - {album}/{n:02d} {title}.mp3"
                tracks.append((path, size, length, title, artist, album, str(year), f"{n}/10"))
    # A second, lossless copy of a few songs: the bit-rate preference picks one of them.
    for t in rng.sample(tracks, 12):
        path = t[0].replace("/srv/music/", "/srv/music/flac/").replace(".mp3", ".flac")
        tracks.append((path, int(t[2] * 900 * 1000 / 8), t[2]) + t[3:])
    return tracks


def track_xml(title, artist, playcount=None, rank=None):
    rank_attr = f' rank="{rank}"' if rank else ""
    pc = f"<playcount>{playcount}</playcount>" if playcount is not None else ""
    return (f"<track{rank_attr}><name>{esc(title)}</name>{pc}<mbid></mbid>"
            f"<url>https://www.last.fm/music/x</url>"
            f"<artist><name>{esc(artist)}</name><mbid></mbid><url>https://www.last.fm/music/x</url></artist>"
            f'<image size="small"></image></track>')


def lfm(body):
    return f'<?xml version="1.0" encoding="utf-8"?>\n<lfm status="ok">\n{body}\n</lfm>\n'


def toptracks(entries, attrs=""):
    items = "\n".join(track_xml(t, a, pc, i + 1) for i, (t, a, pc) in enumerate(entries))
    return lfm(f"<toptracks{attrs}>\n{items}\n</toptracks>")


def write(rel, text):
    path = os.path.join(HERE, "fixtures", rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def feed_from(tracks, count, matched_share, with_counts=True):
    """count entries, about matched_share of them from the library, the rest unknown to it."""
    out = []
    library = [(t[3], t[4]) for t in tracks]
    for i in range(count):
        if rng.random() < matched_share:
            title, artist = rng.choice(library)
            # Feeds spell names their own way now and then.
            if rng.random() < 0.2:
                title = title.upper()
        else:
            title, artist = f"{rng.choice(WORDS_B)} of {rng.choice(WORDS_A)}", rng.choice(
                ["Unheard Band", "The Missing Tapes", "Ghost Frequency", "Élan Vital"])
        out.append((title, artist, rng.randint(5, 400) if with_counts else None))
    if with_counts:
        out.sort(key=lambda e: -e[2])
    return out


def main():
    tracks = make_library()
    with open(os.path.join(HERE, "library.tsv"), "w", encoding="utf-8") as f:
        f.write("path\tsize\tlength\ttitle\tartist\talbum\tdate\ttracknumber\n")
        for t in tracks:
            f.write("\t".join(str(v) for v in t) + "\n")

    shutil.rmtree(os.path.join(HERE, "fixtures"), ignore_errors=True)
    user = "demo_user"
    write(f"user.getTopTracks/{user}.xml", toptracks(feed_from(tracks, 40, 0.6), f' user="{user}"'))
    neighbours = ["river_fox", "kite_runner", "night_owl"]
    write(f"user.getNeighbours/{user}.xml", lfm(
        f'<neighbours user="{user}">\n' + "\n".join(
            f"<user><name>{n}</name><match>0.{9 - i}</match></user>" for i, n in enumerate(neighbours))
        + "\n</neighbours>"))
    write(f"user.getFriends/{user}.xml", lfm(
        f'<friends for="{user}">\n<user><name>river_fox</name></user>\n</friends>'))
    for n in neighbours:
        write(f"user.getTopTracks/{n}.xml", toptracks(feed_from(tracks, 30, 0.5), f' user="{n}"'))
    loved = feed_from(tracks, 25, 0.7, with_counts=False)
    write(f"user.getLovedTracks/{user}.xml", lfm(
        f'<lovedtracks user="{user}">\n' + "\n".join(track_xml(t, a) for t, a, _ in loved)
        + "\n</lovedtracks>"))
    recent = feed_from(tracks, 20, 0.7, with_counts=False)
    write(f"user.getRecentTracks/{user}.xml", lfm(
        f'<recenttracks user="{user}">\n' + "\n".join(
            f"<track><artist>{esc(a)}</artist><name>{esc(t)}</name></track>" for t, a, _ in recent)
        + "\n</recenttracks>"))
    for tag in TAGS:
        write(f"tag.getTopTracks/{fixture_name(tag)}.xml",
              toptracks(feed_from(tracks, 30, 0.5, with_counts=False), f' tag="{esc(tag)}"'))
    write("tag.getTopTags/index.xml", lfm(
        "<toptags>\n" + "\n".join(f"<tag><name>{esc(t)}</name><count>{100 - i}</count></tag>"
                                  for i, t in enumerate(TAGS)) + "\n</toptags>"))
    for artist in ARTISTS:
        mine = [(t[3], t[4]) for t in tracks if t[4] == artist][:12]
        entries = [(t, a, rng.randint(100, 5000)) for t, a in mine] + [
            (f"{artist} Live Session", artist, 50)]
        write(f"artist.getTopTracks/{fixture_name(artist)}.xml",
              toptracks(entries, f' artist="{esc(artist)}"'))
        similar = rng.sample([a for a in ARTISTS if a != artist], 4)
        write(f"artist.getSimilar/{fixture_name(artist)}.xml", lfm(
            f'<similarartists artist="{esc(artist)}">\n' + "\n".join(
                f"<artist><name>{esc(s)}</name><match>0.{8 - i}</match></artist>"
                for i, s in enumerate(similar)) + "\n</similarartists>"))

    # Similar tracks of every library song, so a recursion finds something at each level.
    for t in tracks:
        if "/flac/" in t[0]:
            continue
        picks = rng.sample(tracks, 6)
        entries = [(p[3], p[4]) for p in picks] + [("Lost B-Side", "Unheard Band")]
        items = "\n".join(
            f"<track><name>{esc(title)}</name><playcount></playcount><match>0.{9 - i}</match>"
            f"<artist><name>{esc(artist)}</name></artist></track>" for i, (title, artist) in enumerate(entries))
        write(f"track.getSimilar/{fixture_name(t[4] + ' - ' + t[3])}.xml",
              lfm(f'<similartracks track="{esc(t[3])}" artist="{esc(t[4])}">\n{items}\n</similartracks>'))

    # The demo's Last.fm account for the signed calls: made-up credentials for the stand-in only.
    password = "demo password"
    digest = hashlib.md5(password.encode()).hexdigest()
    with open(os.path.join(HERE, "standin-users.txt"), "w") as f:
        f.write(f"# demo account of the stand-in (password: '{password}')\n{user} {digest}\n")
    print(f"{len(tracks)} tracks, fixtures in demo/fixtures")


if __name__ == "__main__":
    main()
