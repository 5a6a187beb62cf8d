"""What the sample services share: routes, sites, tokens, a request log, and faults and delays on demand."""

import dataclasses
import email.parser
import email.policy
import http.server
import json
import re
import secrets
import sys
import threading
import time
import traceback
import urllib.parse

USER = "demo"
PASSWORD = "open sesame"

_routes = []


def route(pattern):
    """Serves the paths below a site that match. The handler gets the request and the pattern's groups, and returns a
    Response or a value to send as JSON."""

    def register(handler):
        _routes.append((re.compile(pattern), handler))
        return handler

    return register


@dataclasses.dataclass
class Response:
    body: bytes
    content_type: str = "application/json"
    status: int = 200
    headers: dict = dataclasses.field(default_factory=dict)


class ServiceError(Exception):
    """Sent as an error answer, with status 200."""

    def __init__(self, code, message):
        self.answer = {"error": {"code": code, "message": message}}


@dataclasses.dataclass
class Upload:
    name: str
    content_type: str
    data: bytes


@dataclasses.dataclass
class Fault:
    """Spoils `count` requests whose path contains `match`, after letting `skip` of them through.

    Before the request is carried out: "error" (an error answer), "denied" (the user may not), "status" (500),
    "missing" (404, as a sparse cache answers for a tile that it does not hold), "empty" (204, as others answer),
    "garbage" (not JSON), "drop" (the
    connection is closed), "stall" (no answer, until the client goes away) and "slow" (a second's wait).
    Afterwards: "cut" (half an answer), "anonymous" (the answer without its object ids and GlobalIDs), "globalid"
    (without its object ids), "borrowed" (each object id is 1, which another row has) and "shared" (each object id is
    the first one).
    """

    kind: str
    match: str = ""
    skip: int = 0
    count: int = 1


class Site:
    def __init__(self):
        self.lock = threading.RLock()
        self.log = []
        self.fault = None
        # Seconds that each answer takes, as over a distant link, and how many have been under way at once.
        self.delay = 0.0
        self.underway = self.most_at_once = 0
        self.tokens = set()
        self._state = {}

    def state(self, make, *key):
        """This site's own make(*key), made on first use."""
        with self.lock:
            if (make, key) not in self._state:
                self._state[make, key] = make(*key)
            return self._state[make, key]

    def fault_for(self, path):
        with self.lock:
            fault = self.fault
            if not fault or fault.match not in path or fault.count == 0:
                return None
            if fault.skip > 0:
                fault.skip -= 1
                return None
            fault.count -= 1
            return fault.kind


@dataclasses.dataclass
class Request:
    site: Site
    site_url: str
    method: str
    path: str
    headers: object
    body: bytes
    params: dict  # of the query and the form, in the order sent
    uploads: dict

    def require_token(self):
        if "token" not in self.params:
            raise ServiceError(499, "Token required")
        if self.params["token"] not in self.site.tokens:
            raise ServiceError(498, "Invalid token")


@route(r"/tokens/generateToken")
def generate_token(request):
    if (request.params.get("username"), request.params.get("password")) != (USER, PASSWORD):
        raise ServiceError(401, "Invalid user name or password")
    token = secrets.token_urlsafe()
    request.site.tokens.add(token)
    return {"token": token, "expires": int(time.time() + 3600) * 1000}


@route(r"/control/requests")
def take_log(request):
    with request.site.lock:
        log, request.site.log = request.site.log, []
    return {"requests": log}


@route(r"/control/fault")
def set_fault(request):
    given = {name: int(value) if name in ("skip", "count") else value for name, value in request.params.items()}
    given.pop("f", None)
    request.site.fault = Fault(**given) if given else None
    return {}


@route(r"/control/delay")
def set_delay(request):
    request.site.delay = int(request.params.get("milliseconds", 0)) / 1000
    return {}


@route(r"/control/atonce")
def take_most_at_once(request):
    """The most requests that were under way at one time since the last call."""
    with request.site.lock:
        most, request.site.most_at_once = request.site.most_at_once, 0
    return {"most": most}


def _read_form(headers, body, params, uploads):
    kind = headers.get_content_type()
    if kind == "application/x-www-form-urlencoded":
        params.update(urllib.parse.parse_qsl(body.decode(), keep_blank_values=True))
    elif kind == "multipart/form-data":
        head = f"Content-Type: {headers['Content-Type']}\r\n\r\n".encode()
        for part in email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body).iter_parts():
            name, data = part.get_param("name", header="content-disposition"), part.get_payload(decode=True)
            if part.get_filename() is None:
                params[name] = data.decode()
            else:
                uploads[name] = Upload(urllib.parse.unquote(part.get_filename()), part.get_content_type(), data)


def _as_response(answer):
    return answer if isinstance(answer, Response) else Response(json.dumps(answer, ensure_ascii=False).encode())


def _answer(request):
    for pattern, handler in _routes:
        if match := pattern.fullmatch(request.path):
            try:
                return _as_response(handler(request, *match.groups()))
            except ServiceError as error:
                return _as_response(error.answer)
            except Exception as error:
                traceback.print_exc()
                return _as_response(ServiceError(500, repr(error)).answer)
    return Response(b"Not found", "text/plain", 404)


_SPOILT = {
    "error": _as_response(ServiceError(500, "The service was told to fail").answer),
    "denied": _as_response(ServiceError(403, "You do not have permissions to perform this operation.").answer),
    "status": Response(b"The service was told to fail", "text/plain", 500),
    "missing": Response(b"Not found", "text/plain", 404),
    "empty": Response(b"", "text/plain", 204),
    "garbage": Response(b'{"this is": not JSON'),
}


def _with_other_ids(response, fault):
    """The answer with its object ids spoilt as the fault says."""
    answer, first = json.loads(response.body), []

    def spoil(name, value):
        if name == "objectId" and fault == "borrowed":
            return 1
        if name == "objectId" and fault == "shared":
            first[:] = first or [value]
            return first[0]
        return walk(value)

    def walk(value):
        if isinstance(value, dict):
            dropped = {"anonymous": ("objectId", "globalId"), "globalid": ("objectId",)}.get(fault, ())
            return {name: spoil(name, item) for name, item in value.items() if name not in dropped}
        return [walk(item) for item in value] if isinstance(value, list) else value

    return dataclasses.replace(response, body=json.dumps(walk(answer)).encode())


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def do_GET(self):
        request = self._read_request()
        site, counted = request.site, not request.path.startswith("/control/")
        if not counted:
            return self._serve(request, None)
        entry = {"method": self.command, "path": request.path, "params": request.params}
        with site.lock:
            site.log.append(entry | {"port": self.client_address[1]})
            del site.log[:-10000]
            site.underway += 1
            site.most_at_once = max(site.most_at_once, site.underway)
        try:
            time.sleep(site.delay)
            self._serve(request, site.fault_for(request.path))
        finally:
            with site.lock:
                site.underway -= 1

    def _serve(self, request, fault):
        self.close_connection |= fault in ("drop", "stall", "cut")
        if fault == "slow":
            time.sleep(1)
            fault = None
        if fault == "stall":
            self.rfile.read(1)
        elif fault != "drop":
            response = _SPOILT.get(fault) or _answer(request)
            spoilt = fault in ("anonymous", "globalid", "borrowed", "shared")
            self._send(_with_other_ids(response, fault) if spoilt else response, cut=fault == "cut")

    do_POST = do_GET

    def _read_request(self):
        url = urllib.parse.urlsplit(self.path)
        name, _, path = urllib.parse.unquote(url.path).lstrip("/").partition("/")
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        params, uploads = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True)), {}
        _read_form(self.headers, body, params, uploads)
        site, site_url = self.server.sites.setdefault(name, Site()), f"http://{self.headers['Host']}/{name}"
        return Request(site, site_url, self.command, "/" + path.rstrip("/"), self.headers, body, params, uploads)

    def _send(self, response, cut):
        self.send_response(response.status)
        headers = {"Content-Type": response.content_type, "Content-Length": len(response.body)} | response.headers
        for name, value in headers.items():
            self.send_header(name, str(value))
        self.end_headers()
        self.wfile.write(response.body[: len(response.body) // 2] if cut else response.body)

    def log_message(self, *_):
        pass


class Server(http.server.ThreadingHTTPServer):
    request_queue_size = 128

    def __init__(self, port):
        super().__init__(("127.0.0.1", port), _Handler)
        self.sites = {}

    def handle_error(self, request, client_address):
        if not isinstance(sys.exception(), ConnectionError):
            super().handle_error(request, client_address)
