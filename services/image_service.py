"""Sample image services: /SITE/rest/services/Terrain/ImageServer, and SecureTerrain, which demands a token.

The image covers 0..10240 in x and y of Web Mercator, in four plain quarters:

    north-west (200, 60, 40)     north-east (60, 160, 80)
    south-west (40, 90, 200)     south-east (230, 200, 60)

It was taken on 2020-01-01 and again on 2020-01-03; a "time" that ends before the first shows nothing, and one that
leaves out the second shows the west half alone. "bandIds" reorders the channels, and the "renderingRule"
{"rasterFunction": "Invert"} inverts them, in the legend too. The switches are those of map_service.
"""

import json

import drawing
from web import route

SERVICE = r"/rest/services/(Terrain|SecureTerrain)/ImageServer"

HALF = drawing.SIDE // 2
QUARTERS = [
    ("North-west", (0, HALF), (200, 60, 40)),
    ("North-east", (HALF, HALF), (60, 160, 80)),
    ("South-west", (0, 0), (40, 90, 200)),
    ("South-east", (HALF, 0), (230, 200, 60)),
]


def authorise(request, name):
    if name == "SecureTerrain":
        request.require_token()


def rendered(colour, params):
    bands = [colour[int(band)] for band in (params.get("bandIds") or "0,1,2").split(",")]
    invert = json.loads(params.get("renderingRule") or "{}").get("rasterFunction") == "Invert"
    return [255 - value if invert else value for value in (bands * 3)[:3]]


@route(SERVICE)
def describe(request, name):
    authorise(request, name)
    return request.site.state(drawing.Switches).describe(
        {
            "currentVersion": 10.2,
            "name": name,
            "description": "Four quarters of land",
            "copyrightText": "Sample data",
            "extent": drawing.EXTENT,
            "bandCount": 3,
            "maxImageWidth": 4096,
            "maxImageHeight": 4096,
            "timeInfo": drawing.TIME_INFO,
        }
    )


@route(SERVICE + "/exportImage")
def export_image(request, name):
    view = drawing.View.requested(request.params, describe(request, name))
    picture = view.new_picture()
    _, until = drawing.read_time(request.params.get("time"))
    for _, (x, y), colour in QUARTERS:
        if until >= drawing.TIME_INFO["timeExtent"][x > 0]:
            view.fill(picture, (x, y, x + HALF, y + HALF), rendered(colour, request.params))
    return drawing.deliver(request, view, drawing.encode(picture, request.params.get("format", "jpgpng").lower()))


@route(SERVICE + "/legend")
def legend(request, name):
    authorise(request, name)
    entries = [drawing.legend_entry(label, rendered(colour, request.params)) for label, _, colour in QUARTERS]
    return {"layers": [{"layerId": 0, "layerName": name, "legend": entries}]}
