"""What the sample feature services hold at first."""

import base64
import random

import web
from feature_store import GLOBAL_ID, OBJECT_ID, Layer, Store

NEW_YEAR_2020 = 1577836800000
DAY = 86400000


def _field(name, kind, **more):
    return {"name": name, "alias": name, "type": f"tolmFieldType{kind}"} | more


def _guid(layer, number):
    return f"{{{layer:08X}-0000-4000-8000-{number:012X}}}"


def _coded(name, codes):
    return {"type": "codedValue", "name": name, "codedValues": [{"name": text, "code": code} for code, text in codes]}


def _template(name, tool, **attributes):
    return {
        "name": name,
        "description": f"A new {name.lower()}",
        "prototype": {"attributes": attributes},
        "drawingTool": f"tolmFeatureEditTool{tool}",
    }


def _subtype(code, name, tallest):
    heights = {"type": "range", "name": f"{name} heights", "range": [0, tallest]}
    domains = {"Height": heights, "Health": {"type": "inherited"}}
    return {"id": code, "name": name, "domains": domains, "templates": [_template(name, "Point", Kind=code, Order=1)]}


def _plain(color):
    return {"drawingInfo": {"renderer": {"type": "simple", "symbol": {"color": color}}}}


def _relationship(name, role, key):
    entry = {"id": 3, "name": name, "role": f"tolmRelRole{role}", "keyField": key}
    return {"relationships": [entry | {"cardinality": "tolmRelCardinalityOneToMany"}]}


_ID = _field(OBJECT_ID, "OID", editable=False, nullable=False)
_GLOBAL_ID = _field(GLOBAL_ID, "GlobalID", editable=False, nullable=False, length=38)
_NAME = _field("Name", "String", length=80)

# Has every type of field. "Order" is a word of SQL, so a client has to rename it.
TREES = Layer(0, "Trees", [
    _ID, _GLOBAL_ID, _NAME,
    _field("Kind", "SmallInteger"),
    _field("Order", "Integer"),
    _field("Height", "Double", domain={"type": "range", "name": "Heights", "range": [0, 120]}),
    _field("Girth", "Single"),
    _field("Health", "String", length=4, domain=_coded("Health", [("good", "Good"), ("poor", "Poor")])),
    _field("Planted", "Date"),
    _field("Tag", "GUID", length=38),
    _field("Notes", "XML"),
    _field("Sample", "Blob"),
], "Point", {
    "hasAttachments": True,
    "typeIdField": "Kind",
    "types": [_subtype(1, "Oak", 45), _subtype(2, "Pine", 80)],
    "timeInfo": {"startTimeField": "Planted", "timeExtent": [NEW_YEAR_2020, NEW_YEAR_2020 + 2 * DAY]},
    "drawingInfo": {"renderer": {"type": "uniqueValue", "field1": "Kind", "uniqueValueInfos": [
        {"value": "1", "symbol": {"color": [200, 120, 0, 255]}},
        {"value": "2", "symbol": {"color": [0, 90, 40, 255]}},
    ]}},
} | _relationship("Inspections", "Origin", GLOBAL_ID))

TRAILS = Layer(1, "Trails", [_ID, _NAME], "Polyline", _plain([170, 30, 30, 255]) | {
    "hasZ": True, "hasM": True, "hasAttachments": True, "templates": [_template("Trail", "Line", Name=None)],
})

NESTS = Layer(2, "Nest sites", [_ID, _NAME], "Multipoint", _plain([40, 80, 200, 255]) | {"hasZ": True})

PARKS = Layer(3, "Parks", [
    _ID, _GLOBAL_ID, _NAME,
    _field("Created", "Date", editable=False), _field("Creator", "String", editable=False),
    _field("Edited", "Date", editable=False), _field("Editor", "String", editable=False),
], "Polygon", _plain([190, 230, 180, 255]) | {
    "editFieldsInfo": {
        "creationDateField": "Created", "creatorField": "Creator", "editDateField": "Edited", "editorField": "Editor",
    },
})

INSPECTIONS = Layer(4, "Inspections", [
    _ID, _field("Tree", "GUID", length=38), _field("Finding", "String", length=200), _field("Day", "Date"),
], more=_relationship("Trees", "Destination", "Tree"))

POINTS = Layer(0, "Points", [_ID, _NAME, _field("Value", "Double"), _field("Seen", "Date")], "Point", _plain([0, 0, 0, 255]))


def _row(geometry=None, **attributes):
    return {"attributes": attributes, "geometry": geometry}


def _square(x, y, size):
    return [[x, y], [x, y + size], [x + size, y + size], [x + size, y], [x, y]]


def park():
    store = Store([TREES, TRAILS, NESTS, PARKS, INSPECTIONS])
    rows = [
        (TREES, _row({"x": 10.5, "y": 50.25}, GlobalID=_guid(0, 1), Name="Große Eiche 樫 🌳", Kind=1, Order=-2147483648,
                     Height=31.25, Girth=4.1, Health="good", Planted=NEW_YEAR_2020 + 123, Tag=_guid(9, 9),
                     Notes="<note>old & hollow</note>", Sample=base64.b64encode(bytes([0, 1, 254, 255])).decode())),
        (TREES, _row(GlobalID=_guid(0, 2))),
        (TREES, _row({"x": 12, "y": 52}, GlobalID=_guid(0, 3), Name="Lone pine", Kind=2, Order=3, Height=18.5,
                     Health="poor", Planted=NEW_YEAR_2020 + DAY)),
        (TREES, _row({"x": 16, "y": 54}, GlobalID=_guid(0, 4), Name="O'Hara's oak", Kind=1, Order=4, Height=7.5,
                     Planted=NEW_YEAR_2020 + 2 * DAY)),
        (TRAILS, _row({"paths": [[[9, 49, 100, 0], [11, 52, 140.5, 3.5]], [[11, 52, 140.5, 4], [17, 53, 90, 9]]]},
                      Name="Ridge way")),
        (TRAILS, _row({"paths": [[[14, 48, 20, 0], [15, 55, 35, 7]]]}, Name="River walk")),
        (NESTS, _row({"points": [[13, 50.5, 12], [13.5, 51, 14.5]]}, Name="Rookery")),
        (PARKS, _row({"rings": [_square(9.5, 49.5, 4.5), _square(11, 50.5, 0.5)[::-1]]}, GlobalID=_guid(3, 1),
                     Name="West park", Created=NEW_YEAR_2020, Creator="ranger")),
        (PARKS, _row({"rings": [_square(15, 53, 2)]}, GlobalID=_guid(3, 2), Name="East park")),
        (INSPECTIONS, _row(Tree=_guid(0, 1), Finding="Sound", Day=NEW_YEAR_2020)),
        (INSPECTIONS, _row(Tree=_guid(0, 3), Finding="Bark beetle", Day=-DAY - 1500)),
        (INSPECTIONS, _row(Tree=_guid(0, 3))),
    ]
    for layer, row in rows:
        store.add(layer, row)
    store.add_attachment(TREES, 1, web.Upload("rings.bin", "application/octet-stream", bytes(range(256)) * 4))
    store.add_attachment(TREES, 1, web.Upload("Größe.txt", "text/plain", b"31.25 m\r\n"))
    store.add_attachment(TREES, 3, web.Upload("beetle.txt", "text/plain", b"Found in May"))
    store.add_attachment(TRAILS, 2, web.Upload("sign.txt", "text/plain", b"Keep left"))
    return store


def points(count, scattered=False):
    """Points on a grid, row by row in the order of their ids, or scattered over it in an order that each run repeats."""
    store = Store([POINTS])
    spots = list(range(count))
    if scattered:
        random.Random(count).shuffle(spots)
    for n, spot in enumerate(spots):
        place = {"x": 8 + spot % 1000 / 100, "y": 47 + spot // 1000 % 1000 / 100}
        store.add(POINTS, _row(place, Name=f"Point {n + 1}", Value=n / 8, Seen=NEW_YEAR_2020 + n * 1000))
    return store
