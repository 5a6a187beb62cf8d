"""Sample map, image, feature and tile services on loopback.

Prints its address, then serves. Every address starts with the name of a site, which is made on first use and has its
own data, request log and switches, so that tests running side by side do not meet:

    /SITE/rest/services/NAME/MapServer ...      whatever the modules in this folder route
    /SITE/control/requests                      the requests since the last such call, as JSON
    /SITE/control/fault?...                     see web.Fault
"""

import argparse
import importlib
import os
import pathlib
import ssl
import subprocess
import sys
import tempfile
import threading

import web


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--until-input-ends", action="store_true", help="end when standard input is closed")
    arguments = parser.parse_args()

    for module in sorted(pathlib.Path(__file__).parent.glob("*_service.py")):
        importlib.import_module(module.stem)

    server = web.Server(arguments.port)
    secure = secure_server()
    print(f"http://127.0.0.1:{server.server_port}", flush=True)
    print(f"https://127.0.0.1:{secure.server_port}", flush=True)
    threading.Thread(target=secure.serve_forever, daemon=True).start()
    if arguments.until_input_ends:
        threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


def secure_server():
    """The same services over https, with a certificate that no authority has signed."""
    folder = tempfile.mkdtemp()
    key, certificate = os.path.join(folder, "key.pem"), os.path.join(folder, "certificate.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1"]
        + ["-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate],
        check=True,
        capture_output=True,
    )
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server = web.Server(0)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    return server


if __name__ == "__main__":
    main()
