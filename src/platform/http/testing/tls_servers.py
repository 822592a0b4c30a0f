#!/usr/bin/env python3
"""HTTPS servers on 127.0.0.1 for the Windows tests, which run under wine and
cannot start the in-process TLS servers of the Linux tests.

    tls_servers.py DIR

makes in DIR a test CA and certificates for the DNS name localhost (wine
cannot match certificates issued for IP addresses), then serves:

    trusted    a certificate for localhost from the test CA
    untrusted  a self-signed certificate for localhost
    wronghost  a certificate from the test CA for elsewhere.example
    tls10      the trusted certificate, over TLS 1.0 only
    tls11      the trusted certificate, over TLS 1.1 only
    sha1       a certificate for localhost from the test CA, signed with SHA-1
    rsa1024    a certificate for localhost from the test CA, a 1024-bit RSA key
    cnonly     a certificate from the test CA naming localhost in its common
               name only, without a subjectAltName
    nointermediate  a certificate for localhost from an intermediate of the
               test CA, served without that intermediate
    clientonly a certificate for localhost from the test CA for client
               authentication only

The servers themselves accept keys, signatures and versions of any strength:
what is refused is the client's own doing.

and writes one line "name=https://localhost:port" per server to standard
output. Each answers every request with 200 and a body naming the request
and the number of the connection it came on, keeping connections open
(HTTP/1.1), so that a test sees which requests shared one.

A last line "front=http://127.0.0.1:port" names a plain control server:

    POST /seen?port=P

answers with the number of requests the server on port P has received (so
a test can tell that a refused server saw none), and

    POST /front?cert=trusted&port=P

opens a TLS listener with that certificate ("trusted" or "untrusted") and
answers with its port; it passes every connection, once its handshake is
done, to the plain HTTP server on 127.0.0.1:P (a test's own loopback
server), byte for byte both ways. Runs until standard input closes.
"""
import http.server
import itertools
import os
import select
import socket
import ssl
import subprocess
import sys
import threading
import urllib.parse
import warnings

# The old versions served here on purpose are deprecated in Python's ssl.
warnings.filterwarnings("ignore", category=DeprecationWarning)

DAYS = "2"


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(d):
    ca_key, ca_crt = os.path.join(d, "ca.key"), os.path.join(d, "ca.crt")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", DAYS, "-subj", "/CN=vantor-ng test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            "-keyout", ca_key, "-out", ca_crt)
    mid_key, mid_crt = os.path.join(d, "intermediate.key"), os.path.join(d, "intermediate.crt")
    mid_csr, mid_ext = os.path.join(d, "intermediate.csr"), os.path.join(d, "intermediate.ext")
    with open(mid_ext, "w") as f:
        f.write("basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=vantor-ng test intermediate", "-keyout", mid_key,
            "-out", mid_csr)
    openssl("x509", "-req", "-in", mid_csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial", "-days", DAYS,
            "-extfile", mid_ext, "-out", mid_crt)
    issuers = {"ca": (ca_crt, ca_key), "intermediate": (mid_crt, mid_key)}
    made = {}
    # name, subjectAltName ("": none), common name, RSA bits, digest, issuer (None: self-signed),
    # extended key usage
    for name, san, cn, bits, digest, issuer, usage in (
            ("trusted", "DNS:localhost", "vt-test", 2048, "sha256", "ca", "serverAuth"),
            ("wronghost", "DNS:elsewhere.example", "vt-test", 2048, "sha256", "ca", "serverAuth"),
            ("untrusted", "DNS:localhost", "vt-test", 2048, "sha256", None, "serverAuth"),
            ("sha1", "DNS:localhost", "vt-test", 2048, "sha1", "ca", "serverAuth"),
            ("rsa1024", "DNS:localhost", "vt-test", 1024, "sha256", "ca", "serverAuth"),
            ("cnonly", "", "localhost", 2048, "sha256", "ca", "serverAuth"),
            ("nointermediate", "DNS:localhost", "vt-test", 2048, "sha256", "intermediate", "serverAuth"),
            ("clientonly", "DNS:localhost", "vt-test", 2048, "sha256", "ca", "clientAuth")):
        key, crt = os.path.join(d, name + ".key"), os.path.join(d, name + ".crt")
        if issuer:
            csr, ext = os.path.join(d, name + ".csr"), os.path.join(d, name + ".ext")
            with open(ext, "w") as f:
                f.write("extendedKeyUsage=%s\n" % usage)
                if san:
                    f.write("subjectAltName=%s\n" % san)
            issuer_crt, issuer_key = issuers[issuer]
            openssl("req", "-newkey", "rsa:%d" % bits, "-nodes", "-subj", "/CN=" + cn, "-keyout", key, "-out", csr)
            openssl("x509", "-req", "-" + digest, "-in", csr, "-CA", issuer_crt, "-CAkey", issuer_key,
                    "-CAcreateserial", "-days", DAYS, "-extfile", ext, "-out", crt)
        else:
            openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", DAYS, "-subj", "/CN=vt-test",
                    "-addext", "subjectAltName=" + san, "-keyout", key, "-out", crt)
        made[name] = (crt, key)
    return made


connections = itertools.count(1)
# Requests received, by the port of the server.
seen = {}
seen_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        self.connection_number = next(connections)

    def answer(self):
        with seen_lock:
            port = self.server.server_address[1]
            seen[port] = seen.get(port, 0) + 1
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        body = ("%s %s on connection %d\n" % (self.command, self.path, self.connection_number)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        # Said outright, as most servers do: some clients keep a connection
        # for reuse only then.
        self.send_header("Connection", "keep-alive")
        self.end_headers()
        self.wfile.write(body)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = answer

    def log_message(self, *args):
        pass


def server_context(crt, key, version=None):
    """Any strength, and any version unless one is named."""
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.set_ciphers("ALL:@SECLEVEL=0")
    ctx.minimum_version = version or ssl.TLSVersion.TLSv1
    if version:
        ctx.maximum_version = version
    ctx.load_cert_chain(crt, key)
    return ctx


def serve(crt, key, version=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = server_context(crt, key, version)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def pump(tls, plain):
    """Copies bytes both ways until either side closes."""
    try:
        while True:
            ready = [tls] if tls.pending() else select.select([tls, plain], [], [])[0]
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                (plain if s is tls else tls).sendall(data)
    except OSError:
        pass
    finally:
        for s in (tls, plain):
            try:
                s.close()
            except OSError:
                pass


def front(crt, key, backend_port):
    ctx = server_context(crt, key)
    listener = socket.create_server(("127.0.0.1", 0))

    def connection(raw):
        try:
            tls = ctx.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            # A client that refuses the certificate ends the handshake.
            raw.close()
            return
        try:
            plain = socket.create_connection(("127.0.0.1", backend_port))
        except OSError:
            tls.close()
            return
        pump(tls, plain)

    def accept():
        while True:
            raw, _ = listener.accept()
            threading.Thread(target=connection, args=(raw,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def control_server(made):
    class Control(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = urllib.parse.urlsplit(self.path)
            args = urllib.parse.parse_qs(query.query)
            if query.path == "/seen" and args.get("port", [""])[0].isdigit():
                with seen_lock:
                    body = str(seen.get(int(args["port"][0]), 0)).encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            name, port = args.get("cert", [""])[0], args.get("port", ["0"])[0]
            if query.path != "/front" or name not in ("trusted", "untrusted") or not port.isdigit():
                self.send_error(400)
                return
            body = str(front(*made[name], int(port))).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Control)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    made = make_certificates(d)
    for name in ("trusted", "untrusted", "wronghost", "sha1", "rsa1024", "cnonly", "nointermediate",
                 "clientonly"):
        print("%s=https://localhost:%d" % (name, serve(*made[name])), flush=True)
    for name, version in (("tls10", ssl.TLSVersion.TLSv1), ("tls11", ssl.TLSVersion.TLSv1_1)):
        print("%s=https://localhost:%d" % (name, serve(*made["trusted"], version)), flush=True)
    print("front=http://127.0.0.1:%d" % control_server(made), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
