#!/usr/bin/python3
"""analyze --write-tags over a table of files of every container and tag layout, and the cache
over the same table.

Each file is made with the usual tools (sox, flac, lame, oggenc) and mutagen, tagged in one run,
and then checked: its audio decoded before and after by our decoder and by an independent one,
its audio bytes (WAV/AIFF chunks, MPEG frames, FLAC frames, Ogg packets) unchanged, every tag,
frame, picture and comment that is not ours as it was (mutagen's reading, before and after), every
WAV and AIFF written accepted by a strict chunk reader and by Python's own readers where they read
the original. Files whose chunks disagree with their size are refused with their reason and stay
byte for byte as they were. Then a cached run prints what a fresh run prints: after the tagging,
under other names through symbolic and hard links (and links renamed and pointed elsewhere), and
after touch -r set the times back.

Usage: tag_table_test.py PATH-TO-CLI PATH-TO-DECODE-CLIP
"""

import base64
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import warnings

import mutagen
import mutagen.apev2
import mutagen.flac
import mutagen.id3 as id3
import mutagen.oggvorbis
import mutagen.wave
import mutagen.aiff

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import aifc
import wave

CLI, DECODE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = 0


def check(what, condition, detail=""):
    global failures
    if condition:
        print("ok: " + what)
    else:
        failures += 1
        print("FAIL: " + what + (("\n    " + detail) if detail else ""))


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def sha(data):
    return hashlib.sha256(data).hexdigest()[:16]


# --- audio to start from: a chord in A minor over clicks at about 128 BPM ---

def make_base(work):
    tones = []
    for n in ("220", "261.63", "329.63"):
        tones.append(os.path.join(work, "tone_%s.wav" % n))
        run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", tones[-1], "synth", "3", "sine", n, "vol", "0.2"])
    clicks = os.path.join(work, "clicks.wav")
    run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", clicks, "synth", "0.04", "sine", "1500",
         "fade", "0", "0.04", "0.03", "pad", "0", "0.43", "repeat", "6"])
    base = os.path.join(work, "base.wav")
    run(["sox", "-m"] + tones + [clicks, "-c", "2", base])
    return base


# --- RIFF and AIFF chunks ---

def chunks(data, big):
    """The top-level chunks as (id, body) of a well-formed file; raises on anything a strict reader
    refuses: a size that is not the file's, a chunk past the end, a missing pad byte."""
    if len(data) < 12:
        raise ValueError("shorter than a header")
    outer = struct.unpack(">I" if big else "<I", data[4:8])[0]
    if outer + 8 != len(data):
        raise ValueError("outer size %d, file %d" % (outer + 8, len(data)))
    at, out = 12, []
    while at < len(data):
        if at + 8 > len(data):
            raise ValueError("chunk header past the end at %d" % at)
        cid = data[at:at + 4]
        size = struct.unpack(">I" if big else "<I", data[at + 4:at + 8])[0]
        if at + 8 + size + (size & 1) > len(data):
            raise ValueError("chunk %r past the end (or no pad byte) at %d" % (cid, at))
        out.append((cid, data[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    return out


def id3_chunk_sound(body):
    """An ID3 chunk's body starts with a whole ID3v2 tag."""
    if body[:3] != b"ID3" or len(body) < 10:
        return False
    size = (body[6] << 21) | (body[7] << 14) | (body[8] << 7) | body[9]
    return 10 + size <= len(body)


def strict_riff(path):
    """None when a strict reader takes the WAV file, else why not."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return "no RIFF/WAVE header"
    try:
        cs = chunks(data, False)
    except ValueError as e:
        return str(e)
    ids = [c[0] for c in cs]
    if ids.count(b"fmt ") != 1 or ids.count(b"data") != 1 or ids.index(b"fmt ") > ids.index(b"data"):
        return "fmt and data chunks: %r" % ids
    fmt = dict(cs)[b"fmt "]
    channels, rate, byte_rate, align, bits = struct.unpack("<HIIHH", fmt[2:16])
    if align != channels * ((bits + 7) // 8) or byte_rate != rate * align:
        return "fmt chunk inconsistent"
    if len(dict(cs)[b"data"]) % align != 0:
        return "data not whole frames"
    for cid, body in cs:
        if cid in (b"id3 ", b"ID3 ") and not id3_chunk_sound(body):
            return "ID3 chunk holds no whole tag"
        if cid == b"LIST":
            at = 4
            while at < len(body):
                if at + 8 > len(body):
                    return "LIST entry header past its end"
                n = struct.unpack("<I", body[at + 4:at + 8])[0]
                at += 8 + n + (n & 1)
                if at > len(body):
                    return "LIST entry past its end"
    return None


def strict_aiff(path):
    data = open(path, "rb").read()
    if data[:4] != b"FORM" or data[8:12] not in (b"AIFF", b"AIFC"):
        return "no FORM/AIFF header"
    try:
        cs = chunks(data, True)
    except ValueError as e:
        return str(e)
    ids = [c[0] for c in cs]
    if ids.count(b"COMM") != 1 or ids.count(b"SSND") != 1:
        return "COMM and SSND chunks: %r" % ids
    if data[8:12] == b"AIFC" and b"FVER" not in ids:
        return "AIFC without FVER"
    comm, ssnd = dict(cs)[b"COMM"], dict(cs)[b"SSND"]
    channels, frames, bits = struct.unpack(">hIh", comm[:8])
    offset = struct.unpack(">I", ssnd[:4])[0]
    if len(ssnd) - 8 - offset != frames * channels * ((bits + 7) // 8):
        return "SSND holds %d bytes, COMM says %d frames" % (len(ssnd) - 8 - offset, frames)
    for cid, body in cs:
        if cid == b"ID3 " and not id3_chunk_sound(body):
            return "ID3 chunk holds no whole tag"
    return None


def python_reader_frames(path):
    """The frames Python's own reader gives (wave or aifc), or None when it refuses the file."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            r = (wave if path.endswith(".wav") else aifc).open(path, "rb")
            frames = r.readframes(r.getnframes())
            r.close()
        return sha(frames)
    except Exception:
        return None


# --- what a tag reader sees, minus our own fields ---

OURS_ID3 = {"TBPM", "TKEY", "TXXX:TANDRO_ANALYSIS"}
OURS_COMMENTS = {"BPM", "INITIALKEY", "TANDRO_ANALYSIS"}


def id3_dump(tags):
    if tags is None:
        return []
    return sorted("%s %s" % (f.HashKey, f._writeData().hex()) for f in tags.values() if f.HashKey not in OURS_ID3)


# A 2.2 tag's frames by the names they get in 2.3.
NAMES_2_2 = {"TT2": "TIT2", "TP1": "TPE1", "RVA": "RVAD", "TYE": "TYER", "TDA": "TDAT", "TIM": "TIME", "TSI": "TSIZ",
             "COM": "COMM", "PIC": "APIC", "ULT": "USLT"}


def raw_frame_names(tag):
    """The frame names of the ID3v2 tag at the start of `tag`, as they are in the bytes (a reader
    that keys frames by name shows one of two copies), but ours."""
    if tag[:3] != b"ID3":
        return []
    version, flags = tag[3], tag[5]
    end = 10 + ((tag[6] << 21) | (tag[7] << 14) | (tag[8] << 7) | tag[9])
    at = 10
    if flags & 0x40 and version >= 3:
        at += 4 + (int.from_bytes(tag[10:14], "big") if version == 3 else
                   ((tag[10] << 21) | (tag[11] << 14) | (tag[12] << 7) | tag[13]) - 4)
    names = []
    head = 6 if version == 2 else 10
    while at + head <= end and tag[at:at + 1] not in (b"\0", b""):
        if version == 2:
            name, n = NAMES_2_2.get(tag[at:at + 3].decode("latin-1"), tag[at:at + 3].decode("latin-1")), int.from_bytes(tag[at + 3:at + 6], "big")
        else:
            b = tag[at + 4:at + 8]
            n = int.from_bytes(b, "big") if version == 3 else (b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3]
            name = tag[at:at + 4].decode("latin-1")
        body = tag[at + head:at + head + n]
        ours = name == "TXXX" and any(m in body for m in (b"TANDRO_ANALYSIS", "TANDRO_ANALYSIS".encode("utf-16-le")))
        if name not in ("TBPM", "TKEY") and not ours:
            names.append(name)
        at += head + n
    return ["raw frames " + " ".join(sorted(names))] if names else []


def load_id3(path, version):
    # A 2.2 tag is read as its 2.3 frames (what it is upgraded to); 2.3 and 2.4 as they are.
    try:
        if version == 2:
            return id3.ID3(path, translate=True, v2_version=3)
        return id3.ID3(path, translate=False)
    except id3.ID3NoHeaderError:
        return None


def comment_dump(comments):
    # Field names are case-insensitive, and their order across names is not kept; the values of
    # one name keep their order.
    by_name = {}
    for k, v in comments or []:
        if k.upper() not in OURS_COMMENTS:
            by_name.setdefault(k.upper(), []).append(v)
    return sorted("%s=%r" % (k, v) for k, v in by_name.items())


def picture_dump(p):
    return "picture type=%d mime=%s desc=%r %dx%dx%d colors=%d data=%s" % (
        p.type, p.mime, p.desc, p.width, p.height, p.depth, p.colors, sha(p.data))


def tag_dump(path, kind, id3_version):
    """Every tag, frame, picture and comment mutagen reads, but ours, one string each."""
    out = []
    data = open(path, "rb").read()
    if kind == "mp3":
        out += id3_dump(load_id3(path, id3_version))
        out += raw_frame_names(data)
        try:
            ape = mutagen.apev2.APEv2(path)
            out += sorted("APE %s %s" % (k, sha(bytes(v.value) if hasattr(v, "value") and isinstance(v.value, bytes) else str(v).encode()))
                          for k, v in ape.items())
        except mutagen.apev2.APENoHeaderError:
            pass
        if data[-128:-125] == b"TAG":
            out.append("ID3v1 " + data[-128:].hex())
    elif kind in ("wav", "aiff"):
        f = (mutagen.wave.WAVE if kind == "wav" else mutagen.aiff.AIFF)(path)
        out += id3_dump(load_id3_chunk(f, id3_version))
        out += [l for c, b in chunks(data, kind == "aiff") if c in (b"id3 ", b"ID3 ") for l in raw_frame_names(b)]
    elif kind == "flac":
        f = mutagen.flac.FLAC(path)
        out += comment_dump(f.tags)
        out.append("vendor %r" % (f.tags.vendor if f.tags else None))
        out += [picture_dump(p) for p in f.pictures]
        if f.cuesheet is not None:
            c = f.cuesheet
            out.append("cuesheet %r %d %r %r" % (c.media_catalog_number, c.lead_in_samples, c.compact_disc,
                                                [(t.track_number, t.start_offset, t.isrc, t.type, t.pre_emphasis,
                                                  [(i.index_number, i.index_offset) for i in t.indexes]) for t in c.tracks]))
        if f.seektable is not None:
            out.append("seektable %r" % [tuple(p) for p in f.seektable.seekpoints])
        out.append("streaminfo %s %d" % (f.info.md5_signature, f.info.total_samples))
        out += ["block %d %s" % (b.code, sha(b.write())) for b in f.metadata_blocks if b.code not in (0, 1, 3, 4, 5, 6)]
        out += ["front " + l for l in id3_dump(front_id3(path))]
    elif kind == "ogg":
        f = mutagen.oggvorbis.OggVorbis(path)
        out += comment_dump(f.tags)
        out.append("vendor %r" % f.tags.vendor)
    return out


def load_id3_chunk(f, version):
    if f.tags is None:
        return None
    if version == 2:
        f.tags.update_to_v23()
    return f.tags


def front_id3(path):
    # An ID3v2 tag some programs put in front of a FLAC stream.
    if open(path, "rb").read(3) != b"ID3":
        return None
    return id3.ID3(path, translate=False)


def id3_version_of(path, kind):
    try:
        if kind == "wav":
            t = mutagen.wave.WAVE(path).tags
        elif kind == "aiff":
            t = mutagen.aiff.AIFF(path).tags
        elif kind == "mp3":
            t = id3.ID3(path, translate=False)
        else:
            return 0
        # An ID3v1 tag alone reads as version 1: no ID3v2 tag.
        return t.version[1] if t is not None and t.version[0] == 2 else 0
    except (id3.ID3NoHeaderError, mutagen.MutagenError):
        return 0


# --- the audio itself, as bytes and decoded ---

def ogg_packets(data):
    """Every packet of every logical stream, as (serial, index in its stream, packet)."""
    at, open_packets, counts, out = 0, {}, {}, []
    while at < len(data):
        if data[at:at + 4] != b"OggS":
            raise ValueError("no page at %d" % at)
        serial = struct.unpack("<I", data[at + 14:at + 18])[0]
        nseg = data[at + 26]
        lacing = data[at + 27:at + 27 + nseg]
        body = at + 27 + nseg
        for n in lacing:
            open_packets[serial] = open_packets.get(serial, b"") + data[body:body + n]
            body += n
            if n < 255:
                out.append((serial, counts.get(serial, 0), open_packets.pop(serial)))
                counts[serial] = counts.get(serial, 0) + 1
        at = body
    return out


def audio_bytes(path, kind):
    """The bytes that carry the audio, which tagging must not touch, with what is around them."""
    data = open(path, "rb").read()
    if kind in ("wav", "aiff"):
        # Every chunk but the ID3 one, in order: audio, format and the other chunks.
        return [(c, sha(b)) for c, b in chunks(data, kind == "aiff") if c not in (b"id3 ", b"ID3 ")]
    if kind == "mp3":
        start = 0
        if data[:3] == b"ID3":
            start = 10 + ((data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9])
        end = len(data)
        if data[end - 128:end - 125] == b"TAG":
            end -= 128
        if data[end - 32:end - 24] == b"APETAGEX":
            size = struct.unpack("<I", data[end - 20:end - 16])[0]
            flags = struct.unpack("<I", data[end - 12:end - 8])[0]
            end -= size + (32 if flags & 0x80000000 else 0)
        return [sha(data[start:end])]
    if kind == "flac":
        at = data.index(b"fLaC")
        at += 4
        while True:
            last, size = data[at] & 0x80, int.from_bytes(data[at + 1:at + 4], "big")
            at += 4 + size
            if last:
                break
        return [sha(data[at:])]
    if kind == "ogg":
        packets = ogg_packets(data)
        first = packets[0][0]
        # The first stream's comment header is the one tagging rewrites.
        return [(s, i, sha(p)) for s, i, p in packets if not (s == first and i == 1)]
    return []


def decoded(path, kind):
    """Our decoder's samples and an independent decoder's, as hashes."""
    ours = run([DECODE, "--samples-hash", path]).stdout.decode().strip()
    tool = {
        "wav": ["sox", path, "-t", "raw", "-"],
        "aiff": ["sox", path, "-t", "raw", "-"],
        "mp3": ["mpg123", "-q", "-s", path],
        "flac": ["flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=signed", path],
        "ogg": ["oggdec", "-Q", "-R", "-o", "-", path],
    }[kind]
    r = run(tool)
    return ours, (sha(r.stdout) if r.returncode == 0 and r.stdout else "error")


# --- the table ---

def le(v):
    return struct.pack("<I", v)


def riff(chunk_list):
    body = b"WAVE" + b"".join(c + le(len(b)) + b + (b"\0" if len(b) & 1 else b"") for c, b in chunk_list)
    return b"RIFF" + le(len(body)) + body


def form(kind, chunk_list):
    body = kind + b"".join(c + struct.pack(">I", len(b)) + b + (b"\0" if len(b) & 1 else b"") for c, b in chunk_list)
    return b"FORM" + struct.pack(">I", len(body)) + body


def info_list(entries):
    return b"INFO" + b"".join(k + le(len(v)) + v + (b"\0" if len(v) & 1 else b"") for k, v in entries)


def id3_bytes(frames, version):
    t = id3.ID3()
    for fr in frames:
        t.add(fr)
    path = tempfile.mktemp()
    t.save(path, v2_version=version, v23_sep="/", padding=lambda info: 200)
    data = open(path, "rb").read()
    os.remove(path)
    return data


def png(seed, n=300):
    return b"\x89PNG\r\n\x1a\n" + bytes((seed * 7 + i) % 256 for i in range(n))


def rich_v23_frames():
    return [id3.TIT2(encoding=1, text="rich"), id3.TPE1(encoding=0, text=["one", "two"]),
            id3.TYER(encoding=0, text="2001"), id3.TDAT(encoding=0, text="0102"), id3.TIME(encoding=0, text="1230"),
            id3.RVAD(data=b"\x03\x10\x00\x10\x00\x10"), id3.TRDA(encoding=0, text="1-2 January"),
            id3.TSIZ(encoding=0, text="1234"), id3.COMM(encoding=1, lang="eng", desc="", text="a comment"),
            id3.COMM(encoding=0, lang="deu", desc="other", text="noch einer"),
            id3.APIC(encoding=0, mime="image/png", type=3, desc="front", data=png(1)),
            id3.APIC(encoding=1, mime="image/png", type=4, desc="back", data=png(2, 501)),
            id3.TXXX(encoding=1, desc="DJ", text="someone else's"), id3.USLT(encoding=1, lang="eng", desc="", text="la la"),
            id3.POPM(email="me@example.org", rating=196, count=7), id3.PRIV(owner="example", data=b"\x00\x01\x02"),
            id3.WXXX(encoding=0, desc="home", url="http://example.org/"),
            id3.GEOB(encoding=0, mime="application/octet-stream", filename="x.bin", desc="blob", data=bytes(range(40)))]


def make_table(work, base):
    """(name, kind, expected): expected 'tagged' or the refusal's words."""
    t = os.path.join(work, "table")
    os.mkdir(t)
    wav = open(base, "rb").read()
    wc = chunks(wav, False)
    fmt, pcm = dict(wc)[b"fmt "], dict(wc)[b"data"]
    aiff_path = os.path.join(work, "base.aiff")
    run(["sox", base, aiff_path])
    ac = dict(chunks(open(aiff_path, "rb").read(), True))
    mp3_plain = os.path.join(work, "plain.mp3")
    run(["lame", "--quiet", base, mp3_plain])
    mp3 = open(mp3_plain, "rb").read()
    table = []

    def put(name, kind, data, expected="tagged"):
        open(os.path.join(t, name), "wb").write(data)
        table.append((name, kind, expected))

    # WAV: plain, LIST/INFO, ID3 chunks of 2.3 and 2.4, odd chunks with their pad, 24-bit
    # extensible, float with a fact chunk.
    put("Groove_64bpm_plain.wav", "wav", wav)
    info = info_list([(b"INAM", b"title\0"), (b"IART", b"artist"), (b"ICMT", b"odd")])
    put("wav_info.wav", "wav", riff([(b"fmt ", fmt), (b"LIST", info), (b"data", pcm)]))
    put("wav_id3v23.wav", "wav", riff([(b"fmt ", fmt), (b"data", pcm), (b"id3 ", id3_bytes(rich_v23_frames(), 3))]))
    put("wav_info_id3v24.wav", "wav", riff([(b"fmt ", fmt), (b"LIST", info), (b"data", pcm),
                                            (b"id3 ", id3_bytes([id3.TIT2(encoding=3, text="v24"), id3.TDRC(encoding=3, text="2001-02-03"),
                                                                 id3.APIC(encoding=3, mime="image/png", type=3, desc="c", data=png(3))], 4))]))
    put("wav_odd_chunks.wav", "wav", riff([(b"fmt ", fmt), (b"odd ", b"abc"), (b"data", pcm), (b"tail", b"xyzzy")]))
    run(["sox", base, "-b", "24", "-c", "4", os.path.join(t, "wav_24bit_extensible.wav")])
    table.append(("wav_24bit_extensible.wav", "wav", "tagged"))
    run(["sox", base, "-e", "floating-point", "-b", "32", os.path.join(t, "wav_float.wav")])
    table.append(("wav_float.wav", "wav", "tagged"))
    # Broken WAV headers: each refused with its reason.
    d = wav.index(b"data")

    def patch(b, at, v):
        return b[:at] + le(v) + b[at + 4:]
    put("wav_data_past_end.wav", "wav", wav[:-1000], "a chunk runs past the end of the file")
    put("wav_streaming.wav", "wav", patch(patch(wav, 4, 0xFFFFFFFF), d + 4, 0xFFFFFFFF), "a chunk of unknown size")
    put("wav_data_unknown_size.wav", "wav", patch(wav, d + 4, 0xFFFFFFFF), "a chunk of unknown size")
    put("wav_riff_zero.wav", "wav", patch(wav, 4, 0), "a chunk size of 0 in the header")
    # Two the analysis cannot read either: refused before any tagging.
    put("wav_data_zero.wav", "wav", patch(wav, d + 4, 0), "unsupported format")
    no_pad_end = wav + b"junk" + le(3) + b"abc"
    put("wav_no_pad_end.wav", "wav", patch(no_pad_end, 4, len(no_pad_end) - 8), "an odd-sized chunk without its pad byte")
    no_pad_mid = b"RIFF" + le(0) + b"WAVE" + b"fmt " + le(len(fmt)) + fmt + b"odd " + le(3) + b"abc" + b"data" + le(len(pcm)) + pcm
    put("wav_no_pad_mid.wav", "wav", patch(no_pad_mid, 4, len(no_pad_mid) - 8), "unsupported format")
    put("wav_trailing_bytes.wav", "wav", wav + bytes(100), "the header's size is not the file's")

    # AIFF and AIFC: plain, text chunks (one odd, padded) with an ID3 chunk, and a broken one.
    shutil.copy(aiff_path, os.path.join(t, "aiff_plain.aiff"))
    table.append(("aiff_plain.aiff", "aiff", "tagged"))
    run(["sox", base, "-t", "aifc", os.path.join(t, "aifc_plain.aifc")])
    table.append(("aifc_plain.aifc", "aiff", "tagged"))
    put("aiff_text_id3.aiff", "aiff", form(b"AIFF", [(b"COMM", ac[b"COMM"]), (b"NAME", b"a name"), (b"ANNO", b"odd"),
                                                     (b"SSND", ac[b"SSND"]), (b"ID3 ", id3_bytes(rich_v23_frames(), 3))]))
    put("aiff_past_end.aiff", "aiff", open(aiff_path, "rb").read()[:-1000], "a chunk runs past the end of the file")

    # MP3: ID3v2.2 (by hand: three-letter frames), 2.3 and 2.4 rich, APEv2, ID3v1, all three.
    def fr22(fid, body):
        return fid + len(body).to_bytes(3, "big") + body
    body22 = (fr22(b"TT2", b"\x00kept") + fr22(b"TP1", b"\x01\xff\xfea\x00b\x00") + fr22(b"RVA", b"\x03\x10\x00\x10\x00\x10")
              + fr22(b"TYE", b"\x002001") + fr22(b"TDA", b"\x000102") + fr22(b"TIM", b"\x001230")
              + fr22(b"TSI", b"\x001234") + fr22(b"COM", b"\x00eng\x00a comment")
              + fr22(b"PIC", b"\x00PNG\x03cover\x00" + png(4)) + fr22(b"ULT", b"\x00eng\x00words") + bytes(64))
    size22 = bytes((len(body22) >> s) & 0x7f for s in (21, 14, 7, 0))
    put("mp3_id3v22.mp3", "mp3", b"ID3\x02\x00\x00" + size22 + body22 + mp3)
    put("Groove_64bpm_id3v23.mp3", "mp3", id3_bytes(rich_v23_frames(), 3) + mp3)
    put("mp3_id3v24.mp3", "mp3", id3_bytes([id3.TIT2(encoding=3, text="v24"), id3.TDRC(encoding=3, text="2001-02-03T12:30"),
                                            id3.RVA2(desc="track", channel=1, gain=-2.5, peak=0.9),
                                            id3.APIC(encoding=3, mime="image/png", type=3, desc="", data=png(5)),
                                            id3.COMM(encoding=3, lang="eng", desc="", text="v24 comment"),
                                            id3.TXXX(encoding=3, desc="OTHER", text=["a", "b"]),
                                            id3.TIPL(encoding=3, people=[["mix", "someone"]]),
                                            id3.POPM(email="x@example.org", rating=50, count=0)], 4) + mp3)
    ape_path = os.path.join(t, "mp3_apev2.mp3")
    open(ape_path, "wb").write(mp3)
    ape = mutagen.apev2.APEv2()
    ape["Title"] = "ape title"
    ape["Artist"] = "ape artist"
    ape["Cover Art (Front)"] = mutagen.apev2.APEValue(b"cover.png\x00" + png(6), mutagen.apev2.BINARY)
    ape.save(ape_path)
    table.append(("mp3_apev2.mp3", "mp3", "tagged"))
    v1 = b"TAG" + b"v1 title".ljust(30, b"\0") + b"v1 artist".ljust(30, b"\0") + b"v1 album".ljust(30, b"\0") + b"1999" + b"v1 comment".ljust(28, b"\0") + b"\0\x03\x11"
    put("mp3_id3v1.mp3", "mp3", mp3 + v1)
    all_path = os.path.join(t, "mp3_v23_ape_v1.mp3")
    open(all_path, "wb").write(id3_bytes(rich_v23_frames()[:6], 3) + mp3)
    ape.save(all_path)
    open(all_path, "ab").write(v1)
    table.append(("mp3_v23_ape_v1.mp3", "mp3", "tagged"))
    put("mp3_untagged.mp3", "mp3", mp3)

    # FLAC: pictures, a cuesheet, a seek table and many comments (repeated, lower-case, not ASCII);
    # one with the legacy COVERART comment, one with an ID3v2 tag in front.
    rich = os.path.join(t, "flac_rich.flac")
    cue = os.path.join(work, "a.cue")
    open(cue, "w").write('FILE "a.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
                         '  TRACK 02 AUDIO\n    INDEX 00 00:01:00\n    INDEX 01 00:02:00\n')
    run(["flac", "-s", "-f", "-S", "10x", "-o", rich, base])
    run(["metaflac", "--import-cuesheet-from=" + cue, rich])
    f = mutagen.flac.FLAC(rich)
    for i in range(40):
        f.tags.append(("COMMENT" if i % 3 else "note", "value %d \u00e9\u00e8 %s" % (i, "x" * i)))
    f.tags.append(("title", "lower-case name"))
    f.tags.append(("ARTIST", "first"))
    f.tags.append(("ARTIST", "second"))
    for ty, seed in ((3, 7), (4, 8)):
        p = mutagen.flac.Picture()
        p.type, p.mime, p.desc, p.width, p.height, p.depth, p.data = ty, "image/png", "pic %d" % ty, 10, 20, 24, png(seed)
        f.add_picture(p)
    f.save()
    table.append(("flac_rich.flac", "flac", "tagged"))
    flac_plain = os.path.join(t, "Groove_64bpm_plain.flac")
    run(["flac", "-s", "-f", "-T", "TITLE=kept", "-o", flac_plain, base])
    table.append(("Groove_64bpm_plain.flac", "flac", "tagged"))
    flac_cover = os.path.join(t, "flac_coverart.flac")
    shutil.copy(flac_plain, flac_cover)
    f = mutagen.flac.FLAC(flac_cover)
    f.tags.append(("COVERART", base64.b64encode(png(11)).decode()))
    f.tags.append(("COVERARTMIME", "image/png"))
    f.save()
    table.append(("flac_coverart.flac", "flac", "tagged"))
    put("flac_id3_in_front.flac", "flac", id3_bytes([id3.TIT2(encoding=3, text="in front")], 4) + open(flac_plain, "rb").read())

    # Ogg Vorbis: plain, chained (two streams, each with its comments), the legacy COVERART
    # comment, a picture comment with many others.
    ogg_plain = os.path.join(t, "ogg_plain.ogg")
    run(["oggenc", "-Q", "-t", "kept", "-o", ogg_plain, base])
    table.append(("ogg_plain.ogg", "ogg", "tagged"))
    second = os.path.join(work, "second.ogg")
    run(["sox", base, os.path.join(work, "half.wav"), "trim", "0", "2"])
    run(["oggenc", "-Q", "-t", "second", "-a", "someone", "-o", second, os.path.join(work, "half.wav")])
    put("ogg_chained.ogg", "ogg", open(ogg_plain, "rb").read() + open(second, "rb").read())
    cover = os.path.join(t, "ogg_coverart.ogg")
    shutil.copy(ogg_plain, cover)
    f = mutagen.oggvorbis.OggVorbis(cover)
    f["COVERART"] = base64.b64encode(png(9)).decode()
    f["COVERARTMIME"] = "image/png"
    f.save()
    table.append(("ogg_coverart.ogg", "ogg", "tagged"))
    pic = os.path.join(t, "ogg_picture.ogg")
    shutil.copy(ogg_plain, pic)
    f = mutagen.oggvorbis.OggVorbis(pic)
    p = mutagen.flac.Picture()
    p.type, p.mime, p.desc, p.width, p.height, p.depth, p.data = 3, "image/png", "front", 10, 20, 24, png(10)
    f["METADATA_BLOCK_PICTURE"] = base64.b64encode(p.write()).decode()
    for i in range(30):
        f["COMMENT%d" % (i % 5)] = f.get("COMMENT%d" % (i % 5), []) + ["value %d" % i]
    f.save()
    table.append(("ogg_picture.ogg", "ogg", "tagged"))
    return t, table


def snapshot(path, kind, expected):
    s = {"bytes": open(path, "rb").read()}
    s["id3"] = id3_version_of(path, kind)
    if expected != "tagged":
        return s
    s["tags"] = tag_dump(path, kind, s["id3"])
    s["audio"] = audio_bytes(path, kind)
    s["decoded"] = decoded(path, kind)
    if kind in ("wav", "aiff"):
        s["python"] = python_reader_frames(path)
    return s


def analyze(*args):
    r = run([CLI, "analyze", "-j", "2"] + list(args))
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def main():
    work = tempfile.mkdtemp()
    try:
        os.chdir(work)
        os.environ["XDG_CACHE_HOME"] = os.path.join(work, "xdg")
        base = make_base(work)
        folder, table = make_table(work, base)
        folder = "table"
        print("%d files in the table" % len(table))
        before = {n: snapshot(os.path.join(folder, n), k, e) for n, k, e in table}
        cache = ["--cache", os.path.join(work, "cache.sqlite")]

        # A cached run first, so that the tagging run finds its entries and must replace them.
        analyze(*cache, folder)
        status, out, err = analyze(*cache, "--write-tags", folder)
        lines = {}
        for line in out.splitlines():
            name, rest = line.split("\t", 1)
            if rest.startswith("tags written") or rest.startswith("error:"):
                lines[os.path.basename(name)] = rest
        check("the tagging run fails only for the refused files", status == 1)
        tagged = [n for n, _, e in table if e == "tagged"]
        lost = samples_changed = tags_changed = refused_wrong = strict_refused = 0
        for name, kind, expected in table:
            path = os.path.join(folder, name)
            b = before[name]
            line = lines.get(name, "(no line)")
            if expected != "tagged":
                ok = line.startswith("error: " + expected) and open(path, "rb").read() == b["bytes"]
                refused_wrong += not ok
                check("%s: refused (%s), byte for byte as it was" % (name, expected), ok, line)
                continue
            check("%s: tags written" % name, line.startswith("tags written\tBPM "), line)
            after_version = id3_version_of(path, kind)
            a_tags = tag_dump(path, kind, b["id3"])
            same_tags = a_tags == b["tags"]
            tags_changed += not same_tags
            check("%s: every tag but ours as it was" % name, same_tags,
                  "lost: %r\n    new: %r" % (sorted(set(b["tags"]) - set(a_tags)), sorted(set(a_tags) - set(b["tags"]))))
            same_audio = audio_bytes(path, kind) == b["audio"] and decoded(path, kind) == b["decoded"]
            samples_changed += not same_audio
            check("%s: audio bytes and decoded samples unchanged" % name, same_audio)
            if b["id3"]:
                # A tag keeps its version; a 2.2 one, which cannot be written, becomes 2.3.
                check("%s: ID3v2.%d becomes 2.%d" % (name, b["id3"], max(3, b["id3"])), after_version == max(3, b["id3"]),
                      "2.%d" % after_version)
            if kind in ("wav", "aiff"):
                why = (strict_riff if kind == "wav" else strict_aiff)(path)
                strict_refused += why is not None
                check("%s: a strict chunk reader takes it" % name, why is None, str(why))
                if b["python"] is not None:
                    check("%s: Python's reader takes it, same frames" % name, python_reader_frames(path) == b["python"])
        check("no staged copies left", not [n for n in os.listdir(folder) if n.startswith(".tandro-")])
        print("figures: %d files, %d tagged, %d refused; samples changed %d, tags lost or altered %d, "
              "RIFF/AIFF a strict reader refuses %d, refusals wrong %d"
              % (len(table), len(tagged), len(table) - len(tagged), samples_changed, tags_changed, strict_refused, refused_wrong))

        # The cache: after each change a run through the cache prints what a fresh run prints, and
        # so does the next one, which takes every result from the cache.
        def same_as_fresh(what, paths, text=False):
            fresh = analyze("--no-cache", "--json", *paths)[1]
            for attempt in ("first", "second"):
                cached = analyze(*cache, "--json", *paths)[1]
                mismatch = [(a, b) for a, b in zip(cached.splitlines(), fresh.splitlines()) if a != b]
                check("cached run (%s) as fresh: %s" % (attempt, what),
                      cached == fresh and len(fresh.splitlines()) >= len(paths), "%r" % mismatch[:3])
            if text:
                check("cached text as fresh: %s" % what, analyze(*cache, *paths)[1] == analyze("--no-cache", *paths)[1])

        names = sorted(os.path.join(folder, n) for n, _, _ in table)
        same_as_fresh("after tagging", names, text=True)
        # Links under other names: a neutral name for a file named with a tempo, a name with a
        # tempo for a neutral one; symbolic and hard links.
        os.mkdir("links")
        links = []
        for i, n in enumerate(sorted(n for n, _, _ in table)):
            ext = os.path.splitext(n)[1]
            soft = os.path.join("links", ("loop_%d" if "bpm" in n else "Beat_96bpm_%d") % i + ext)
            hard = os.path.join("links", ("hard_%d" if "bpm" in n else "Hard_64bpm_%d") % i + ext)
            os.symlink(os.path.join("..", folder, n), soft)
            os.link(os.path.join(folder, n), hard)
            links += [soft, hard]
        same_as_fresh("through links", links)
        # Links renamed, and each symbolic link pointed at another file of the table under the
        # name the previous one had.
        renamed = []
        for l in links:
            head, tail = os.path.split(l)
            os.rename(l, os.path.join(head, "r_" + tail))
            renamed.append(os.path.join(head, "r_" + tail))
        soft = [l for l in renamed if os.path.islink(l)]
        targets = [os.readlink(l) for l in soft]
        for l, target in zip(soft, targets[1:] + targets[:1]):
            os.remove(l)
            os.symlink(target, l)
        same_as_fresh("links renamed and pointed elsewhere", renamed)
        # touch -r: every file's times set back to an old file's.
        ref = os.path.join(work, "ref")
        open(ref, "w").close()
        os.utime(ref, (1e9, 1e9))
        for n in names:
            run(["touch", "-r", ref, n])
        same_as_fresh("after touch -r", names + renamed)
    finally:
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
