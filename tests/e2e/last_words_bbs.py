#!/usr/bin/env python3
"""The BBS of the last-words test and the drain benchmark (bench/drain_bench.py): a program
that writes a file to the caller and ends at once, as a door that shows its last screen and
exits.

  last_words_bbs.py [--modem] [--tcp PORT] FILE ENDFILE

On its standard input and output (a terminal: made raw here), or with --tcp on a connection
to 127.0.0.1:PORT (twline --tcp-listen's far end). With --modem it first answers the call as
a BBS on a modem line does (an init command, RING, ATA, CONNECT). Then it waits for the
caller's knock (any byte), says R and a newline and sends FILE: on a terminal by becoming
`cat FILE`, over TCP by writing it and closing. The moment the file was written in full is
written to ENDFILE (seconds of CLOCK_REALTIME), for the hang-up's timing.
"""

import os
import socket
import sys
import time
import tty


def main():
    args = sys.argv[1:]
    modem = "--modem" in args
    args = [a for a in args if a != "--modem"]
    sock = None
    if args[0] == "--tcp":
        port = int(args[1])
        args = args[2:]
        end = time.monotonic() + 10
        while True:
            try:
                sock = socket.create_connection(("127.0.0.1", port))
                break
            except OSError:
                if time.monotonic() > end:
                    raise
                time.sleep(0.05)
        read = lambda: sock.recv(65536)
        write = sock.sendall
    else:
        tty.setraw(0)
        read = lambda: os.read(0, 65536)

        def write(data):
            view = memoryview(data)
            while view:
                view = view[os.write(1, view):]
    path, endfile = args

    pending = bytearray()

    def read_until(token):
        nonlocal pending
        while token not in pending:
            chunk = read()
            if not chunk:
                sys.exit(0)  # hung up
            pending += chunk
        del pending[:pending.index(token) + len(token)]

    if modem:
        write(b"AT\r")
        read_until(b"OK")
        read_until(b"RING")
        write(b"ATA\r")
        read_until(b"CONNECT")
        read_until(b"\n")
    pending.clear()
    if not read():
        sys.exit(0)  # the knock
    write(b"R\n")
    if sock is None:
        os.execvp("sh", ["sh", "-c", 'cat "$1" && date +%s.%N > "$2"', "sh", path, endfile])
    with open(path, "rb") as f:
        write(f.read())
    with open(endfile, "w") as f:
        f.write(f"{time.time()}\n")
    sock.close()


if __name__ == "__main__":
    main()
