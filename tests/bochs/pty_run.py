#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of its own, for run_bochs.js: Bochs's
text display (display_library: term) and its debugger need a terminal, and
Node.js opens none.

    pty_run.py COMMAND [ARG]...

Prints "pid N" on standard output as soon as the command runs, N its
process id, so that the caller can end it by its pid. Then copies what the
command writes to its terminal to standard output, and what arrives on
standard input to the terminal, nothing else: a terminal that nobody types
on (seen: Bochs runs with standard input at its end, under script(1), were
not repeatable). When standard input ends (the caller is gone), ends the
command: SIGTERM, and SIGKILL if it still runs a second later. Exits with
the command's status, 128 + the signal's number when a signal ended it."""
import errno
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

COLUMNS, ROWS = 80, 25


def end(pid):
    """SIGTERM, then SIGKILL after a second; reaps the process."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    deadline = time.monotonic() + 1.0
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return status
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    return os.waitpid(pid, 0)[1]


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.execvp(sys.argv[1], sys.argv[1:])
        except OSError as e:
            print(f"pty_run.py: {sys.argv[1]}: {e.strerror}", file=sys.stderr)
        os._exit(127)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    out = sys.stdout.buffer
    out.write(b"pid %d\n" % pid)
    out.flush()
    status = None
    watched = [master, sys.stdin.fileno()]
    while status is None:
        ready, _, _ = select.select(watched, [], [])
        if master in ready:
            try:
                data = os.read(master, 65536)
            except OSError as e:
                if e.errno != errno.EIO:
                    raise
                data = b""
            if not data:  # the command closed its terminal: it has ended
                status = os.waitpid(pid, 0)[1]
                break
            try:
                out.write(data)
                out.flush()
            except BrokenPipeError:
                status = end(pid)
        if sys.stdin.fileno() in ready:
            data = os.read(sys.stdin.fileno(), 4096)
            if not data:
                status = end(pid)
            else:
                os.write(master, data)
    sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))


if __name__ == "__main__":
    main()
