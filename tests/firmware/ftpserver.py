"""A loopback FTP server for the tests: serves a folder read-only to one user and logs every command.

Usage: ftpserver.py ROOT USER PASSWORD LOGFILE [--masquerade ADDRESS] [--listen ADDRESS]

Prints "PORT <n>" once it listens on 127.0.0.1 (or the --listen address, e.g. ::1). A file whose name
begins with "cut" breaks off after half its bytes. With --masquerade, passive replies name ADDRESS instead
of the server's own address.
"""
import argparse
import errno
import logging
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class CutFile:
    """Reads the first half of a file, then fails."""

    def __init__(self, file):
        self._file = file
        self._left = os.fstat(file.fileno()).st_size // 2
        self.name = file.name

    @property
    def closed(self):
        return self._file.closed

    def close(self):
        self._file.close()

    def read(self, size=-1):
        if self._left <= 0:
            raise OSError(errno.EIO, "transfer cut")
        data = self._file.read(self._left if size < 0 else min(size, self._left))
        self._left -= len(data)
        return data


class CutFS(AbstractedFS):
    def open(self, filename, mode):
        file = super().open(filename, mode)
        return CutFile(file) if os.path.basename(filename).startswith("cut") else file


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("user")
    parser.add_argument("password")
    parser.add_argument("log")
    parser.add_argument("--masquerade")
    parser.add_argument("--listen", default="127.0.0.1")
    args = parser.parse_args()

    logging.basicConfig(filename=args.log, level=logging.DEBUG, format="%(message)s")
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.abstracted_fs = CutFS
    Handler.use_sendfile = False
    Handler.auth_failed_timeout = 0
    if args.masquerade:
        Handler.masquerade_address = args.masquerade
    server = FTPServer((args.listen, 0), Handler)
    print("PORT", server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
