#!/usr/bin/env python3
"""Lists the files the plug-in's own threads tried to open, from a trace of the host.

    plugin_file_opens.py TRACE-LOG

TRACE-LOG is written by `strace -f -e trace=openat,open,prctl,clone,clone3 -o TRACE-LOG`. The
plug-in's analysis worker names itself (prctl PR_SET_NAME "tandro-analysis"); its threads are
that worker and every thread it or they start. Prints one opened path a line, in trace order,
failed opens included, as strace writes them (characters outside ASCII escaped); the host's own
opens (reading its state files, say) are left out.
"""
import re
import sys

WORKER_NAME = "tandro-analysis"

# "1234 syscall(args) = 5678", or the same call split into "<unfinished ...>" and
# "<... syscall resumed> ... = 5678" when another thread's call came in between.
LINE = re.compile(r"^(\d+)\s+(.*)$")
NAMED = re.compile(r'prctl\(PR_SET_NAME, "([^"]*)"')
CLONE_DONE = re.compile(r"^(?:clone3?\(|<\.\.\. clone3? resumed>).*= (\d+)$")
OPEN = re.compile(r'^(?:openat\([^,]+, |open\()"((?:[^"\\]|\\.)*)"')
EXITED = re.compile(r"^\+\+\+ (?:exited|killed)")


def main():
    ours = set()
    opened = []
    with open(sys.argv[1], encoding="utf-8", errors="replace") as trace:
        for raw in trace:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            tid, call = int(m.group(1)), m.group(2)
            named = NAMED.search(call)
            if named and named.group(1) == WORKER_NAME:
                ours.add(tid)
                continue
            cloned = CLONE_DONE.match(call)
            if cloned and tid in ours:
                ours.add(int(cloned.group(1)))
                continue
            if EXITED.match(call):
                ours.discard(tid)  # its number may be given to a host thread later
                continue
            opening = OPEN.match(call)
            if opening and tid in ours:
                opened.append(opening.group(1))
    for path in opened:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
