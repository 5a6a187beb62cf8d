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
import sys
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
    print(f"http://127.0.0.1:{server.server_port}", flush=True)
    if arguments.until_input_ends:
        threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
