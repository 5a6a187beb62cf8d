"""Sample map services: /SITE/rest/services/NAME/MapServer, where NAME is

    County          draws on request; has time and takes definition expressions
    DynamicCounty   the same, and supports dynamic layers (a "drawingInfo" renderer's symbol "color" recolours a layer)
    CachedCounty    has PNG32 tiles of 256 pixels from the origin (0, 10240), at 40, 20, 10 and 5 metres a pixel
    SecureCounty    as County, and demands a token (web.USER, web.PASSWORD)

All show the map "County", 0..10240 in x and y of Web Mercator (requests may be in WGS 84), on a white or transparent
background. Every feature has OBJECTID (from 1 in each layer), NAME, POP and FOUNDED. From the top:

    0 Towns         (220, 30, 30)   squares of 10 pixels, with time: Ashford (2560, 7680) POP 1200 on 2020-01-01,
                                    Brookside (7680, 7680) 300 on 2020-01-02, Carden (5120, 1280) 5000 on 2020-01-03
    1 Land, a group of
      2 Roads       (60, 60, 60)    4 pixels wide: High Road from (640, 5120) to (9600, 5120)
      3 Parcels     (40, 160, 70)   West Field (1280, 5760, 3840, 8960) POP 10, East Field (6400, 5760, 8960, 8960) POP 40
    4 Lakes         (40, 110, 220)  Long Water (1280, 1920, 4480, 3840)
    5 Reserves      (240, 170, 40)  Heath (6400, 1920, 8960, 3840); only after /control/layers has named it

Switches, for all map and image services of a site:

    /SITE/control/layers?ids=0,1,2,3,5                  the layers that the map has
    /SITE/control/description?maxImageWidth=100&...     members of the service description, as JSON; null removes one
    /SITE/control/href?url=...                          the "href" that exports answer with
"""

import contextlib
import dataclasses
import json
import re
import sqlite3

import drawing
from drawing import DAY, FIRST_DAY
from web import Response, ServiceError, route

SERVICE = r"/rest/services/((?:Dynamic|Cached|Secure)?County)/MapServer"

POINT, LINE, AREA = "tolmGeometryPoint", "tolmGeometryPolyline", "tolmGeometryPolygon"
SYMBOL_MARGIN = {POINT: 5, LINE: 2, AREA: 0}
TILE_SIZE = 256
RESOLUTIONS = [40, 20, 10, 5]
UNIT_LENGTH = {"Milliseconds": 1, "Seconds": 1000, "Minutes": 60_000, "Hours": 3_600_000, "Days": DAY, "Weeks": 7 * DAY}
FIELDS = [
    {"name": "OBJECTID", "alias": "OBJECTID", "type": "tolmFieldTypeOID"},
    {"name": "NAME", "alias": "Name", "type": "tolmFieldTypeString", "length": 40},
    {"name": "POP", "alias": "Population", "type": "tolmFieldTypeInteger"},
    {"name": "FOUNDED", "alias": "", "type": "tolmFieldTypeDate"},
]


@dataclasses.dataclass
class Feature:
    id: int
    name: str
    box: tuple
    population: int = 0
    founded: int = FIRST_DAY

    def attributes(self):
        return {"OBJECTID": self.id, "NAME": self.name, "POP": self.population, "FOUNDED": self.founded}

    def matches(self, where):
        query = f"SELECT 1 FROM (SELECT ? AS OBJECTID, ? AS NAME, ? AS POP, ? AS FOUNDED) WHERE {where}"
        with contextlib.closing(sqlite3.connect(":memory:")) as database:
            try:
                return database.execute(query, list(self.attributes().values())).fetchone() is not None
            except sqlite3.Error as error:
                raise ServiceError(400, f"Invalid definition expression: {error}") from error


@dataclasses.dataclass
class Layer:
    id: int
    name: str
    kind: str = ""  # empty for a group
    colour: tuple = ()
    features: tuple = ()
    parent: int = -1
    has_time: bool = False
    where: str = ""
    time_options: dict = dataclasses.field(default_factory=dict)

    def select(self, time=None):
        start, end = drawing.read_time(time if self.has_time and self.time_options.get("useTime", True) else None)
        unit = self.time_options.get("timeOffsetUnits", "").removeprefix("tolmTimeUnits")
        offset = self.time_options.get("timeOffset", 0) * UNIT_LENGTH.get(unit, DAY)
        for feature in self.features:
            at = feature.founded + offset
            if at <= end and (start <= at or self.time_options.get("timeDataCumulative")):
                if not self.where or feature.matches(self.where):
                    yield feature


TOWNS = (
    Feature(1, "Ashford", (2560, 7680) * 2, 1200),
    Feature(2, "Brookside", (7680, 7680) * 2, 300, FIRST_DAY + DAY),
    Feature(3, "Carden", (5120, 1280) * 2, 5000, FIRST_DAY + 2 * DAY),
)
PARCELS = (Feature(1, "West Field", (1280, 5760, 3840, 8960), 10), Feature(2, "East Field", (6400, 5760, 8960, 8960), 40))
LAYERS = [
    Layer(0, "Towns", POINT, (220, 30, 30), TOWNS, has_time=True),
    Layer(1, "Land"),
    Layer(2, "Roads", LINE, (60, 60, 60), (Feature(1, "High Road", (640, 5120, 9600, 5120)),), parent=1),
    Layer(3, "Parcels", AREA, (40, 160, 70), PARCELS, parent=1),
    Layer(4, "Lakes", AREA, (40, 110, 220), (Feature(1, "Long Water", (1280, 1920, 4480, 3840)),)),
    Layer(5, "Reserves", AREA, (240, 170, 40), (Feature(1, "Heath", (6400, 1920, 8960, 3840)),)),
]


def published_layers():
    return LAYERS[:5]


@route(r"/control/layers")
def set_layers(request):
    request.site.state(published_layers)[:] = [LAYERS[number] for number in read_ids(request.params["ids"])]
    return {}


def read_ids(text):
    return [int(number) for number in text.split(",") if number]


def open_map(request, name):
    if name == "SecureCounty":
        request.require_token()
    return list(request.site.state(published_layers))


def find_layer(layers, number):
    for layer in layers:
        if layer.id == number:
            return layer
    raise ServiceError(400, f"There is no layer {number}")


def read_definitions(text):
    """Expressions by layer id, from JSON or "id:expression;...". An expression on its own is for every layer (None)."""
    if text.startswith("{"):
        return {int(number): where for number, where in json.loads(text).items()}
    if re.match(r"\d+:", text):
        return {int(number): where for number, _, where in (item.partition(":") for item in text.split(";"))}
    return {None: text}


def dynamic_layers(layers, text):
    for item in json.loads(text):
        source = find_layer(layers, item.get("source", {}).get("mapLayerId", item.get("id")))
        symbol = item.get("drawingInfo", {}).get("renderer", {}).get("symbol", {})
        yield dataclasses.replace(
            source,
            id=item.get("id", source.id),
            parent=-1,
            colour=symbol.get("color", source.colour)[:3],
            where=item.get("definitionExpression", ""),
            time_options=item.get("layerTimeOptions", {}),
        )


def requested_layers(request, name):
    """The layers that a request names, with its expressions and time options. A group stands for all its layers."""
    layers, params = open_map(request, name), request.params
    if "dynamicLayers" in params:
        if not describe(request, name).get("supportsDynamicLayers"):
            raise ServiceError(400, "The service does not support dynamic layers")
        return list(dynamic_layers(layers, params["dynamicLayers"]))
    if re.search(r"\d", params.get("layers", "")):
        ids = set(read_ids(params["layers"].rpartition(":")[2])) - {-1}
        layers = [layer for layer in layers if layer.id in ids or layer.parent in ids]
    where, options = read_definitions(params.get("layerDefs", "")), json.loads(params.get("layerTimeOptions", "{}"))
    return [
        dataclasses.replace(
            layer, where=where.get(layer.id, where.get(None)), time_options=options.get(str(layer.id)) or {}
        )
        for layer in layers
    ]


def summary(layer, layers):
    children = [child.id for child in layers if child.parent == layer.id]
    return {
        "id": layer.id,
        "name": layer.name,
        "parentLayerId": layer.parent,
        "defaultVisibility": True,
        "subLayerIds": children or None,
        "minScale": 0,
        "maxScale": 0,
    }


def details(layer, layers):
    children = [child for child in layers if child.parent == layer.id]
    left, bottom, right, top = zip(*(feature.box for part in [layer, *children] for feature in part.features), strict=True)
    description = summary(layer, layers) | {
        "type": "Feature Layer" if layer.kind else "Group Layer",
        "description": f"{layer.name} of the county",
        "copyrightText": "Sample data",
        "subLayers": [{"id": child.id, "name": child.name} for child in children],
        "extent": drawing.EXTENT | {"xmin": min(left), "ymin": min(bottom), "xmax": max(right), "ymax": max(top)},
    }
    if layer.kind:
        description |= {"geometryType": layer.kind, "displayField": "NAME", "fields": FIELDS}
        description |= {"htmlPopupType": "tolmServerHTMLPopupTypeAsHTMLText"}
    return description | ({"timeInfo": drawing.TIME_INFO} if layer.has_time else {})


def tile_info():
    return {
        "rows": TILE_SIZE,
        "cols": TILE_SIZE,
        "dpi": 96,
        "format": "PNG32",
        "compressionQuality": 0,
        "origin": {"x": 0, "y": drawing.SIDE},
        "spatialReference": drawing.SPATIAL_REFERENCE,
        "lods": [{"level": at, "resolution": size, "scale": size * 96 / 0.0254} for at, size in enumerate(RESOLUTIONS)],
    }


@route(SERVICE)
def describe(request, name):
    layers, cached = open_map(request, name), name == "CachedCounty"
    return request.site.state(drawing.Switches).describe(
        {
            "currentVersion": 10.2,
            "mapName": "County",
            "description": "A small county",
            "copyrightText": "Sample data",
            "capabilities": "Map,Query,Data",
            "supportsDynamicLayers": name == "DynamicCounty",
            "supportedImageFormatTypes": "PNG32,PNG24,PNG,JPG,GIF,BMP",
            "layers": [summary(layer, layers) for layer in layers],
            "spatialReference": drawing.SPATIAL_REFERENCE,
            "units": "tolmMeters",
            "initialExtent": drawing.EXTENT,
            "fullExtent": drawing.EXTENT,
            "minScale": 0,
            "maxScale": 0,
            "maxImageWidth": 4096,
            "maxImageHeight": 4096,
            "singleFusedMapCache": cached,
            "tileInfo": tile_info() if cached else None,
            "timeInfo": None if cached else drawing.TIME_INFO | {"hasLiveData": False},
        }
    )


@route(SERVICE + "/layers")
def all_layers(request, name):
    layers = requested_layers(request, name)
    return {"layers": [details(layer, layers) for layer in layers]}


@route(SERVICE + r"/(\d+)")
def one_layer(request, name, number):
    layers = open_map(request, name)
    return details(find_layer(layers, int(number)), layers)


@route(SERVICE + "/legend")
def legend(request, name):
    return {
        "layers": [
            {"layerId": layer.id, "layerName": layer.name, "legend": [drawing.legend_entry(layer.name, layer.colour)]}
            for layer in requested_layers(request, name)
            if layer.kind
        ]
    }


def render(view, layers, time=None):
    picture = view.new_picture()
    for layer in reversed(layers):
        for feature in layer.select(time):
            view.fill(picture, feature.box, layer.colour, SYMBOL_MARGIN[layer.kind])
    return picture


@route(SERVICE + "/export")
def export(request, name):
    params = request.params
    view = drawing.View.requested(params, describe(request, name))
    picture = render(view, requested_layers(request, name), params.get("time"))
    image = drawing.encode(picture, params.get("format", "png").lower(), params.get("transparent") == "true")
    return drawing.deliver(request, view, image)


@route(SERVICE + r"/tile/(\d+)/(\d+)/(\d+)")
def tile(request, name, *address):
    level, row, column = map(int, address)
    if name != "CachedCounty" or level >= len(RESOLUTIONS) or max(row, column) >= 2**level:
        return Response(b"There is no such tile", "text/plain", 404)
    span = RESOLUTIONS[level] * TILE_SIZE
    left, top = column * span, drawing.SIDE - row * span
    view = drawing.View((left, top - span, left + span, top), (TILE_SIZE, TILE_SIZE))
    return drawing.encode(render(view, open_map(request, name)), "png32")


def projected_box(feature, wkid):
    return drawing.project(*feature.box[:2], wkid) + drawing.project(*feature.box[2:], wkid)


def result(layer, feature, wkid):
    left, bottom, right, top = projected_box(feature, wkid)
    geometry = {
        POINT: {"x": left, "y": top},
        LINE: {"paths": [[[left, bottom], [right, top]]]},
        AREA: {"rings": [[[left, bottom], [left, top], [right, top], [right, bottom], [left, bottom]]]},
    }[layer.kind]
    return {
        "layerId": layer.id,
        "layerName": layer.name,
        "displayFieldName": "NAME",
        "value": feature.name,
        "attributes": feature.attributes(),
        "geometryType": layer.kind,
        "geometry": geometry | {"spatialReference": {"wkid": wkid}},
    }


def bounds(geometry):
    if "xmin" in geometry:
        return tuple(geometry[name] for name in ("xmin", "ymin", "xmax", "ymax"))
    if "x" in geometry:
        return (geometry["x"], geometry["y"]) * 2
    points = geometry.get("points") or [point for part in geometry.get("paths") or geometry["rings"] for point in part]
    xs, ys = [point[0] for point in points], [point[1] for point in points]
    return min(xs), min(ys), max(xs), max(ys)


@route(SERVICE + "/identify")
def identify(request, name):
    """The features within "tolerance" pixels of the geometry's bounding box."""
    params = request.params
    wkid, extent = drawing.read_wkid(params.get("sr")), drawing.read_box(params["mapExtent"])
    reach = int(params["tolerance"]) * (extent[2] - extent[0]) / int(params["imageDisplay"].split(",")[0])
    shape = bounds(json.loads(params["geometry"]))

    def is_near(box):
        return all(box[axis] - reach <= shape[axis + 2] and shape[axis] <= box[axis + 2] + reach for axis in (0, 1))

    return {
        "results": [
            result(layer, feature, wkid)
            for layer in requested_layers(request, name)
            for feature in layer.select(params.get("time"))
            if is_near(projected_box(feature, wkid))
        ]
    }


@route(SERVICE + "/find")
def find(request, name):
    """The features with the text in a search field, given by name or alias; in any field when none is given. Like
    identify, it takes a "time" and "layerTimeOptions"."""
    params = request.params
    text, wanted = params["searchText"].lower(), set(params.get("searchFields", "").lower().split(",")) - {""}
    fields = [field["name"] for field in FIELDS if not wanted or {field["name"].lower(), field["alias"].lower()} & wanted]
    results = []
    for layer in requested_layers(request, name):
        for feature in layer.select(params.get("time")):
            for field in fields:
                value = str(feature.attributes()[field])
                if text == value.lower() or (params.get("contains") != "false" and text in value.lower()):
                    found = {"foundFieldName": field, "value": value}
                    results.append(result(layer, feature, drawing.read_wkid(params.get("sr"))) | found)
                    break
    return {"results": results}
