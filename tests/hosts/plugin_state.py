#!/usr/bin/env python3
"""Reads and writes the plug-in's saved state inside a session of the headless host.

    plugin_state.py lv2|vst3 SESSION-DIR set PATH-A PATH-B
        Puts the two clip paths into the state of the first instance of the plug-in.
    plugin_state.py lv2|vst3 SESSION-DIR check PATH-A PATH-B
        Exits 0 when the first instance's saved state holds exactly those two paths and the
        second instance's saved state holds two empty slots; prints what it found.
    plugin_state.py lv2|vst3 SESSION-DIR session
        Prints the first instance's saved session text (tempo, shifts, clip tempos and phases).
    plugin_state.py lv2|vst3 SESSION-DIR session-fields N VALUE [N VALUE ...]
        Sets field N (1-based) of the first instance's saved session text to VALUE, as a save
        after the user changed it in the window would have.

LV2 state lives in the session's plugins/<id>/<state-dir>/state.ttl; VST3 state is the
component's block, base64 inside the session file's <chunk>, framed by the host's own header
and list of blocks.
"""
import base64
import os
import re
import struct
import sys
import urllib.parse
import xml.etree.ElementTree as ET

LV2_URI = "urn:tandro:lab-lite"
VST3_NAME = "TANDRO LAB LITE"
KEYS = ("file_a", "file_b")


def session_file(session_dir):
    return os.path.join(session_dir, os.path.basename(session_dir.rstrip("/")) + ".ardour")


def instances(root, fmt):
    if fmt == "lv2":
        found = [p for p in root.iter("Processor") if p.get("type") == "lv2" and p.get("unique-id") == LV2_URI]
    else:
        found = [p for p in root.iter("Processor") if p.get("type") == "vst3" and p.get("name") == VST3_NAME]
    if len(found) != 2:
        sys.exit(f"expected two instances of the plug-in in the session, found {len(found)}")
    return found


# ---- LV2 -------------------------------------------------------------------------------------

def lv2_state_file(session_dir, processor):
    state_dir = processor.find("lv2").get("state-dir")
    return os.path.join(session_dir, "plugins", processor.get("id"), state_dir, "state.ttl")


def lv2_read(path):
    text = open(path, encoding="utf-8").read()
    values = {}
    for key in KEYS:
        m = re.search(r"<%s#%s>\s+<([^>]*)>" % (re.escape(LV2_URI), key), text)
        if not m:
            sys.exit(f"{key} missing from {path}")
        uri = m.group(1)
        # An empty slot is saved as the state folder itself, a relative <>.
        values[key] = urllib.parse.unquote(uri[len("file://"):]) if uri.startswith("file://") else ""
    m = re.search(r'<urn:distrho:session>\s+"([^"]*)"', text)
    values["session"] = m.group(1) if m else None
    return values


def lv2_write_session(path, session):
    text = open(path, encoding="utf-8").read()
    text, n = re.subn(r'(<urn:distrho:session>\s+)"[^"]*"', lambda m: m.group(1) + '"' + session + '"', text)
    if n != 1:
        sys.exit(f"cannot set the session text in {path}")
    open(path, "w", encoding="utf-8").write(text)


def lv2_write(path, paths):
    text = open(path, encoding="utf-8").read()
    for key, value in zip(KEYS, paths):
        uri = "file://" + urllib.parse.quote(value)
        text, n = re.subn(r"(<%s#%s>\s+)<[^>]*>" % (re.escape(LV2_URI), key), lambda m: m.group(1) + "<" + uri + ">", text)
        if n != 1:
            sys.exit(f"cannot set {key} in {path}")
    open(path, "w", encoding="utf-8").write(text)


# ---- VST3 ------------------------------------------------------------------------------------
# Host frame: "VST3", version (int32), class id (32 chars), offset of the block list (int64),
# then the blocks, then "List", a count (int32) and per block its id (4 chars), offset and size
# (int64 each). The component block is the plug-in's own text: NUL-separated keys and values.

def vst3_blocks(chunk):
    data = base64.b64decode(chunk)
    if data[:4] != b"VST3":
        sys.exit("not a VST3 state chunk")
    list_at = struct.unpack_from("<q", data, 40)[0]
    if data[list_at:list_at + 4] != b"List":
        sys.exit("VST3 state chunk without its block list")
    count = struct.unpack_from("<i", data, list_at + 4)[0]
    blocks = {}
    at = list_at + 8
    for _ in range(count):
        name = data[at:at + 4].decode()
        offset, size = struct.unpack_from("<qq", data, at + 4)
        blocks[name] = data[offset:offset + size]
        at += 20
    return data[:40], blocks


def vst3_frame(header, blocks):
    body = b""
    entries = b""
    for name, block in blocks.items():
        entries += name.encode() + struct.pack("<qq", 48 + len(body), len(block))
        body += block
    data = header + struct.pack("<q", 48 + len(body)) + body + b"List" + struct.pack("<i", len(blocks)) + entries
    return base64.b64encode(data).decode()


def dpf_states(block):
    begin = block.index(b"__dpf_state_begin__\0") + len(b"__dpf_state_begin__\0")
    end = block.index(b"__dpf_state_end__\0")
    fields = block[begin:end].split(b"\0")[:-1]
    return [(fields[i].decode(), fields[i + 1].decode()) for i in range(0, len(fields), 2)]


def with_states(block, states):
    begin = block.index(b"__dpf_state_begin__\0") + len(b"__dpf_state_begin__\0")
    end = block.index(b"__dpf_state_end__\0")
    middle = b"".join(k.encode() + b"\0" + v.encode() + b"\0" for k, v in states)
    return block[:begin] + middle + block[end:]


def vst3_chunk(processor):
    chunk = processor.find("vst3/chunk")
    if chunk is None or not chunk.text:
        sys.exit("the VST3 instance saved no state chunk")
    return chunk


def vst3_read(processor):
    _, blocks = vst3_blocks(vst3_chunk(processor).text.strip())
    states = dict(dpf_states(blocks["Comp"]))
    return {"file_a": states.get("file_a"), "file_b": states.get("file_b"), "session": states.get("session")}


def vst3_write(processor, values):
    chunk = vst3_chunk(processor)
    header, blocks = vst3_blocks(chunk.text.strip())
    states = [(k, values.get(k, v)) for k, v in dpf_states(blocks["Comp"])]
    blocks["Comp"] = with_states(blocks["Comp"], states)
    chunk.text = vst3_frame(header, blocks)


# ---- main ------------------------------------------------------------------------------------

def main():
    fmt, session_dir, action = sys.argv[1:4]
    path_a, path_b = (sys.argv[4:6] + ["", ""])[:2]
    tree = ET.parse(session_file(session_dir))
    first, second = instances(tree.getroot(), fmt)
    if action == "session-fields":
        state = lv2_read(lv2_state_file(session_dir, first)) if fmt == "lv2" else vst3_read(first)
        fields = state["session"].split("|")
        edits = sys.argv[4:]
        for i in range(0, len(edits), 2):
            fields[int(edits[i]) - 1] = edits[i + 1]
        if fmt == "lv2":
            lv2_write_session(lv2_state_file(session_dir, first), "|".join(fields))
        else:
            vst3_write(first, {"session": "|".join(fields)})
            tree.write(session_file(session_dir), encoding="UTF-8", xml_declaration=True)
        return 0
    if action == "session":
        state = lv2_read(lv2_state_file(session_dir, first)) if fmt == "lv2" else vst3_read(first)
        if not state["session"]:
            sys.exit("the first instance saved no session text")
        print(state["session"])
        return 0
    if action == "set":
        if fmt == "lv2":
            lv2_write(lv2_state_file(session_dir, first), (path_a, path_b))
        else:
            vst3_write(first, dict(zip(KEYS, (path_a, path_b))))
            tree.write(session_file(session_dir), encoding="UTF-8", xml_declaration=True)
        return 0
    read = (lambda p: lv2_read(lv2_state_file(session_dir, p))) if fmt == "lv2" else vst3_read
    got_first, got_second = read(first), read(second)
    print(f"{fmt} instance with clips: {got_first}")
    print(f"{fmt} empty instance: {got_second}")
    ok = (got_first["file_a"], got_first["file_b"]) == (path_a, path_b)
    ok = ok and (got_second["file_a"], got_second["file_b"]) == ("", "")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
