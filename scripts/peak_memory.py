#!/usr/bin/env python3
"""Runs a command and prints how it ended, how long it took and the most
memory it held:

    peak_memory.py [--limit-kb N] [--stop-after S] [--in F] [--out F] [--err F] -- CMD ARG...

prints one line "STATUS SECONDS PEAK_KB": the exit status (128 + N after
signal N), the wall-clock time and the peak resident set of the command
(getrusage's ru_maxrss). --limit-kb caps its address space as ulimit -v
does; --stop-after sends it SIGINT after S seconds, as Ctrl-C stops a filter
that reads an endless input. Standard input, output and error are the
files named, else this script's own.
"""
import argparse
import os
import resource
import signal
import sys
import time


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--limit-kb", type=int)
    p.add_argument("--stop-after", type=float)
    p.add_argument("--in", dest="stdin")
    p.add_argument("--out")
    p.add_argument("--err")
    p.add_argument("cmd", nargs=argparse.REMAINDER)
    a = p.parse_args()
    cmd = a.cmd[1:] if a.cmd[:1] == ["--"] else a.cmd
    if not cmd:
        p.error("no command")
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            if a.limit_kb:
                limit = a.limit_kb * 1024
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            for name, fd, mode in ((a.stdin, 0, os.O_RDONLY), (a.out, 1, os.O_WRONLY | os.O_CREAT | os.O_TRUNC),
                                   (a.err, 2, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)):
                if name:
                    os.dup2(os.open(name, mode, 0o666), fd)
            os.execvp(cmd[0], cmd)
        finally:
            os._exit(127)
    if a.stop_after is not None:
        deadline = start + a.stop_after
        while time.monotonic() < deadline:
            if os.waitpid(pid, os.WNOHANG) != (0, 0):
                sys.exit("peak_memory.py: %s ended before it was stopped" % cmd[0])
            time.sleep(0.05)
        os.kill(pid, signal.SIGINT)
    _, status, usage = os.wait4(pid, 0)
    seconds = time.monotonic() - start
    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)
    print("%d %.3f %d" % (code, seconds, usage.ru_maxrss))


if __name__ == "__main__":
    main()
