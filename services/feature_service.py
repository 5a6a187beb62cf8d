"""Feature services that keep their edits, at /rest/services/NAME/FeatureServer:

    Park            points, lines, multipoints, polygons and a table (see feature_data)
    Sync/Park       the same, sync-enabled
    Secure/Park     the same, only with a token
    Limited/Park    the same, with a record limit of 2
    Large/N         one layer of N points, with a record limit of 2000, laid out row by row of a grid in the order of
                    their ids
    Scattered/N     the same points, in a fixed pseudo-random order, as the features of a real layer lie
    Unlimited/N     the same, without a limit

/control/refuse?skip=N&count=M refuses M single edits, of rows or of attachments, after letting N through.
/control/layer?id=N&fault=KIND fails every request for layer or table N until it is asked again without a fault:
    "error" (an error answer), "missing" (the service no longer lists it) or "closed" (the user may not see it).
"""

import functools
import json

import feature_data
import web
from feature_store import GLOBAL_ID, OBJECT_ID, Refused

SERVICE = r"/rest/services/((?:Sync/|Secure/|Limited/)?Park|(?:Large|Scattered|Unlimited)/\d+)/FeatureServer"
REFERENCE = {"wkid": 4326}
EXTENT = {"xmin": 8, "ymin": 47, "xmax": 18, "ymax": 57, "spatialReference": REFERENCE}


class Service:
    def __init__(self, name):
        folder, _, last = name.rpartition("/")
        self.store = feature_data.points(int(last), folder == "Scattered") if last.isdigit() else feature_data.park()
        self.sync_enabled = folder == "Sync"
        self.secured = folder == "Secure"
        self.record_limit = {"Limited": 2, "Large": 2000, "Scattered": 2000, "Unlimited": 10**9}.get(folder, 1000)
        self.capabilities = "Query,Create,Update,Delete,Editing" + (",Sync" if self.sync_enabled else "")


class Refusals:
    skip = count = 0

    def check(self):
        if self.skip > 0:
            self.skip -= 1
        elif self.count > 0:
            self.count -= 1
            raise Refused("The service was told to refuse this edit")


@web.route(r"/control/refuse")
def set_refusals(request):
    refusals = request.site.state(Refusals)
    refusals.skip, refusals.count = int(request.params.get("skip", 0)), int(request.params.get("count", 1))
    return {}


class LayerFaults(dict):
    """For each failing layer's id, how it fails."""


_LAYER_FAULTS = {
    "error": (500, "The service was told to fail"),
    "missing": (400, "Invalid URL"),
    "closed": (403, "You do not have permissions to access this resource or perform this operation."),
}


@web.route(r"/control/layer")
def set_layer_fault(request):
    faults = request.site.state(LayerFaults)
    layer_id, fault = int(request.params["id"]), request.params.get("fault")
    if fault:
        faults[layer_id] = fault
    else:
        faults.pop(layer_id, None)
    return {}


def open_layer(request, service, layer_id):
    """The service's layer or table, unless it is told to fail."""
    if fault := request.site.state(LayerFaults).get(int(layer_id)):
        raise web.ServiceError(*_LAYER_FAULTS[fault])
    return service.store.layer(layer_id)


def service_route(pattern):
    """Routes a path below a service. The handler gets the request, the Service and the groups as numbers, and runs
    alone in its site."""

    def register(handler):
        @web.route(SERVICE + pattern)
        def serve(request, name, *numbers):
            service = request.site.state(Service, name)
            if service.secured:
                request.require_token()
            with request.site.lock:
                return handler(request, service, *map(int, numbers))

        return handler

    return register


def layer_route(pattern):
    """The same below a layer, which the handler gets after the Service."""

    def register(handler):
        @service_route(r"/(\d+)" + pattern)
        def serve(request, service, layer_id, *numbers):
            return handler(request, service, open_layer(request, service, layer_id), *numbers)

        return handler

    return register


@service_route("")
def describe_service(request, service):
    def entries(are_layers):
        layers = [layer for layer in service.store.layers.values() if faults.get(layer.id) != "missing"]
        return [{"id": layer.id, "name": layer.name} for layer in layers if bool(layer.geometry_type) == are_layers]

    faults = request.site.state(LayerFaults)

    return {
        "description": "A sample feature service",
        "copyrightText": "Sample data",
        "capabilities": service.capabilities,
        "syncEnabled": service.sync_enabled,
        "layers": entries(True),
        "tables": entries(False),
    }


@layer_route("")
def describe_layer(request, service, layer):
    description = {
        "id": layer.id,
        "name": layer.name,
        "type": "Table",
        "description": f"{layer.name} of the sample",
        "capabilities": service.capabilities,
        "maxRecordCount": service.record_limit,
        "objectIdField": OBJECT_ID,
        "fields": layer.fields,
        "types": [],
        "templates": [],
    }
    if GLOBAL_ID in layer.names:
        description["globalIdField"] = GLOBAL_ID
    if layer.geometry_type:
        description |= {"type": "Feature Layer", "geometryType": f"tolmGeometry{layer.geometry_type}"}
        description |= {"extent": EXTENT, "displayField": "Name", "minScale": 0, "maxScale": 0}
    return description | layer.more


def _numbers(text, convert=int):
    return [None if item.strip() == "null" else convert(item) for item in text.split(",") if item.strip()]


def _selection(params, layer):
    selection = {"where": params.get("where", "")}
    if params.get("objectIds"):
        selection["ids"] = _numbers(params["objectIds"])
    if params.get("geometry") and layer.geometry_type:
        selection["box"] = _numbers(params["geometry"], float)
    if params.get("time") and "timeInfo" in layer.more:
        selection["times"] = (_numbers(params["time"]) * 2)[:2]
    return selection


def _query(service, layer, params):
    selection = _selection(params, layer)
    if params.get("returnIdsOnly") == "true":
        rows = service.store.select(layer, [OBJECT_ID], geometry=False, **selection)
        return {"objectIdFieldName": OBJECT_ID, "objectIds": [row["attributes"][OBJECT_ID] for row in rows]}

    names = [name for name in params.get("outFields", "*").split(",") if name]
    names = layer.names if names == ["*"] else names
    if unknown := set(names) - set(layer.names):
        raise web.ServiceError(400, f"There is no field {min(unknown)}")
    # A client pages through a large layer with an offset and a count, which the record limit bounds.
    limit, geometry = service.record_limit, params.get("returnGeometry") != "false" and layer.geometry_type
    limit = min(limit, int(params.get("resultRecordCount") or limit))
    offset = int(params.get("resultOffset") or 0)
    rows = service.store.select(layer, names, geometry=geometry, limit=limit + 1, offset=offset, **selection)
    answer = {"geometryType": f"tolmGeometry{layer.geometry_type}", "spatialReference": REFERENCE} if geometry else {}
    return answer | {
        "fields": [field for field in layer.fields if field["name"] in names],
        "features": rows[:limit],
        "exceededTransferLimit": len(rows) > limit,
    }


# A repeated query costs nothing until the data changes, so that a benchmark measures the client.
@functools.lru_cache(maxsize=256)
def _query_answer(service, changes, layer_id, params):
    return json.dumps(_query(service, service.store.layer(layer_id), dict(params)), ensure_ascii=False).encode()


@layer_route("/query")
def query(request, service, layer):
    return web.Response(_query_answer(service, service.store.db.total_changes, layer.id, tuple(request.params.items())))


def edit_result(request, edit, *arguments, global_id=None):
    """Makes one edit, unless it is to be refused. An add's result holds the GlobalID that global_id(object id) gives."""
    try:
        request.site.state(Refusals).check()
        object_id = edit(*arguments)
        return {"objectId": object_id, "success": True} | ({"globalId": global_id(object_id)} if global_id else {})
    except Refused as refusal:
        return {"objectId": -1, "success": False, "error": {"code": 1000, "message": str(refusal)}}


def _global_id_of(store, layer):
    if GLOBAL_ID not in layer.names:
        return None
    return lambda object_id: store.select(layer, [GLOBAL_ID], ids=[object_id], geometry=False)[0]["attributes"][GLOBAL_ID]


def _rows(request, name):
    return json.loads(request.params.get(name) or "[]")


@layer_route("/applyEdits")
def apply_edits(request, service, layer):
    store, deletes = service.store, _numbers(request.params.get("deletes", ""))
    adds, updates = _rows(request, "adds"), _rows(request, "updates")
    return {
        "addResults": [edit_result(request, store.add, layer, row, global_id=_global_id_of(store, layer)) for row in adds],
        "updateResults": [edit_result(request, store.update, layer, row) for row in updates],
        "deleteResults": [edit_result(request, store.delete, layer, object_id) for object_id in deletes],
    }


@layer_route("/addFeatures")
def add_features(request, service, layer):
    global_id = _global_id_of(service.store, layer)
    rows = _rows(request, "features")
    return {"addResults": [edit_result(request, service.store.add, layer, row, global_id=global_id) for row in rows]}


@layer_route(r"/(\d+)/attachments")
def list_attachments(request, service, layer, owner):
    return {
        "attachmentInfos": [
            {"id": attachment_id, "size": len(file.data), "contentType": file.content_type, "name": file.name}
            for attachment_id, file in service.store.attachments(layer, owner).items()
        ]
    }


@layer_route(r"/(\d+)/attachments/(\d+)")
def download_attachment(request, service, layer, owner, attachment_id):
    file = service.store.attachments(layer, owner).get(attachment_id)
    return web.Response(file.data, file.content_type) if file else web.Response(b"Not found", "text/plain", 404)


@layer_route(r"/(\d+)/addAttachment")
def add_attachment(request, service, layer, owner):
    upload = request.uploads["attachment"]
    return {"addAttachmentResult": edit_result(request, service.store.add_attachment, layer, owner, upload)}


@layer_route(r"/(\d+)/updateAttachment")
def update_attachment(request, service, layer, owner):
    arguments = layer, owner, int(request.params["attachmentId"]), request.uploads["attachment"]
    return {"updateAttachmentResult": edit_result(request, service.store.update_attachment, *arguments)}


@layer_route(r"/(\d+)/deleteAttachments")
def delete_attachments(request, service, layer, owner):
    ids, delete = _numbers(request.params["attachmentIds"]), service.store.delete_attachment
    return {"deleteAttachmentResults": [edit_result(request, delete, layer, owner, one) for one in ids]}
