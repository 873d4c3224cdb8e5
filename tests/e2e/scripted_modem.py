"""A small scripted Hayes modem for the end-to-end tests of remote lines.

Every byte it receives is appended to LOG as it came (so a test can check the init string
byte for byte). Each command line ending in CR is answered: ATA with CONNECT 9600 (data) or
NO CARRIER (voice), anything else with OK. A file named "ring" appearing in the current
directory makes it ring once (the file is taken away).

  scripted_modem.py pty DEVICE LOG
      The modem on a pseudo-terminal: the far end of a socat pair whose other end a serial
      server serves. A pseudo-terminal has no carrier, so every call is a voice call.
  scripted_modem.py rfc2217 PORT LOG
      The modem behind pyserial's RFC 2217 server side (serial.rfc2217.PortManager) on
      127.0.0.1:PORT: it raises DCD once it has answered, so the call is a data call.
"""

import os
import select
import socket
import sys
import termios
import time
import tty

POLL = 0.05


class Modem:
    def __init__(self, log, has_carrier):
        self.log = open(log, "ab", buffering=0)
        self.has_carrier = has_carrier
        self.command = b""
        self.out = b""
        self.due = []  # (time, bytes, carrier after)
        # The modem lines pyserial's server reads and sets.
        self.cd = False
        self.cts = True
        self.dsr = True
        self.ri = False
        self.dtr = False
        self.rts = False
        self.break_condition = False
        self.baudrate, self.bytesize, self.parity, self.stopbits = 9600, 8, "N", 1
        self.rtscts = self.xonxoff = False

    def reset_input_buffer(self):
        pass

    def reset_output_buffer(self):
        pass

    def write(self, data):
        self.log.write(data)
        for b in data:
            if b == 13:
                self.answer(self.command.strip().upper())
                self.command = b""
            elif b != 10:
                self.command += bytes([b])

    def answer(self, command):
        if not command.startswith(b"AT"):
            return
        if command == b"ATA":
            if self.has_carrier:
                self.due.append((time.time() + 0.5, b"\r\nCONNECT 9600\r\n", True))
            else:
                self.due.append((time.time() + 0.5, b"\r\nNO CARRIER\r\n", False))
        else:
            if command.startswith(b"ATH"):
                self.cd = False
            self.out += b"\r\nOK\r\n"

    def tick(self):
        now = time.time()
        for item in [d for d in self.due if d[0] <= now]:
            self.due.remove(item)
            self.out += item[1]
            self.cd = item[2]
        if os.path.exists("ring"):
            os.unlink("ring")
            self.out += b"\r\nRING\r\n"

    def take_output(self):
        out, self.out = self.out, b""
        return out


def run_pty(device, log):
    modem = Modem(log, has_carrier=False)
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd, termios.TCSANOW)
    while True:
        ready, _, _ = select.select([fd], [], [], POLL)
        if ready:
            try:
                data = os.read(fd, 512)
            except OSError:  # the far end is gone for now (the server restarts)
                time.sleep(POLL)
                data = b""
            modem.write(data)
        modem.tick()
        out = modem.take_output()
        if out:
            os.write(fd, out)


class Connection:
    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def run_rfc2217(port, log):
    import serial.rfc2217

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    while True:
        sock, _ = listener.accept()
        modem = Modem(log, has_carrier=True)
        manager = serial.rfc2217.PortManager(modem, Connection(sock))
        while True:
            ready, _, _ = select.select([sock], [], [], POLL)
            if ready:
                data = sock.recv(512)
                if not data:
                    break
                modem.write(b"".join(manager.filter(data)))
            modem.tick()
            out = modem.take_output()
            if out:
                sock.sendall(b"".join(manager.escape(out)))
            manager.check_modem_lines()
        sock.close()


def main():
    kind, where, log = sys.argv[1:4]
    if kind == "pty":
        run_pty(where, log)
    else:
        run_rfc2217(int(where), log)


if __name__ == "__main__":
    main()
