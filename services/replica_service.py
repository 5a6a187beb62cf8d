"""The replica operations of the sync-enabled feature services; docs/REPLICAS.md describes them.

/control/replicas lists the names of a site's replicas, and /control/forget forgets them all, as a service restarted
without its state of replicas would."""

import base64
import json
import math

import feature_service
import web
from feature_service import edit_result, open_layer, service_route
from feature_store import OBJECT_ID

EARTH_RADIUS = 6378137


class Replicas(dict):
    """For each replica's name: the ids given to its adds, by (layer, target, local id)."""


@web.route(r"/control/replicas")
def list_replicas(request):
    return {"replicas": list(request.site.state(Replicas))}


@web.route(r"/control/forget")
def forget_replicas(request):
    request.site.state(Replicas).clear()
    return {}


def _replicas(request, service):
    if not service.sync_enabled:
        raise web.ServiceError(400, "The service is not sync-enabled")
    return request.site.state(Replicas)


def _replica(request, service):
    replicas, name = _replicas(request, service), request.params["replicaName"]
    if name not in replicas:
        raise web.ServiceError(404, f"There is no replica {name}")
    return replicas[name]


def _degrees(area):
    box = [area[side] for side in ("xmin", "ymin", "xmax", "ymax")]
    code = area.get("spatialReference", {}).get("wkid", 4326)
    if code in (3857, 102100, 102113):
        angles = [side / EARTH_RADIUS for side in box]
        return [math.degrees(math.atan(math.sinh(angle)) if n % 2 else angle) for n, angle in enumerate(angles)]
    if code != 4326:
        raise web.ServiceError(400, f"Cannot project from {code}")
    return box


def _contents(request, service, layer, box):
    rows = service.store.select(layer, [OBJECT_ID], box=box if layer.geometry_type else None, geometry=False)
    ids = [row["attributes"][OBJECT_ID] for row in rows]
    attachments = [
        {"id": attachment_id, "owner": owner, "name": file.name, "contentType": file.content_type}
        for owner in (ids if layer.more.get("hasAttachments") else [])
        for attachment_id, file in service.store.attachments(layer, owner).items()
    ]
    description = feature_service.describe_layer(request, service, layer)
    return {"id": layer.id, "description": description, "objectIds": ids, "attachments": attachments}


@service_route("/createReplica")
def create_replica(request, service):
    replicas = _replicas(request, service)
    box = _degrees(json.loads(request.params["area"])) if "area" in request.params else None
    layers = [open_layer(request, service, one) for one in request.params.get("layers", "").split(",") if one]
    replicas.setdefault(request.params["replicaName"], {})
    return {"layers": [_contents(request, service, layer, box) for layer in layers]}


@service_route("/readReplica")
def read_replica(request, service):
    _replica(request, service)
    layer, ids = open_layer(request, service, request.params["layer"]), map(int, request.params["objectIds"].split(","))
    return {"features": service.store.select(layer, ids=ids, limit=service.record_limit)}


def _edit_row(store, layer, edit, object_id):
    if edit["kind"] == "delete":
        return store.delete(layer, object_id) if store.exists(layer, object_id) else object_id
    if object_id is None:
        return store.add(layer, edit["row"])
    return store.update(layer, edit["row"] | {"attributes": edit["row"]["attributes"] | {OBJECT_ID: object_id}})


def _edit_attachment(store, layer, edit, attachment_id):
    owner = edit["owner"]
    if edit["kind"] == "delete":
        exists = attachment_id in store.attachments(layer, owner)
        return store.delete_attachment(layer, owner, attachment_id) if exists else attachment_id
    upload = web.Upload(edit["name"], edit["contentType"], base64.b64decode(edit["data"]))
    if attachment_id is None:
        return store.add_attachment(layer, owner, upload)
    return store.update_attachment(layer, owner, attachment_id, upload)


@service_route("/synchronizeReplica")
def synchronize_replica(request, service):
    given_ids, layer = _replica(request, service), open_layer(request, service, request.params["layer"])
    target, apply = ("rows", _edit_row) if "rows" in request.params else ("attachments", _edit_attachment)

    def owner_of(attachment_id):
        return service.store.attachment_owner(layer, attachment_id) if target == "attachments" else None

    def make(edit):
        if edit["kind"] == "delete" and "localId" in edit:
            # The delete of an add whose answer was lost, which may or may not have come.
            given = given_ids.pop((layer.id, target, edit["localId"]), None)
            return -1 if given is None else apply(service.store, layer, edit | {"owner": owner_of(given)}, given)
        if edit["kind"] != "add":
            return apply(service.store, layer, edit, edit["id"])
        # An add that comes again, its answer lost, updates what it made the first time.
        key = layer.id, target, edit["localId"]
        given_ids[key] = apply(service.store, layer, edit, given_ids.get(key))
        return given_ids[key]

    return {"results": [edit_result(request, make, edit) for edit in json.loads(request.params[target])]}


@service_route("/unregisterReplica")
def unregister_replica(request, service):
    _replicas(request, service).pop(request.params["replicaName"], None)
    return {"success": True}
