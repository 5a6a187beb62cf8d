"""The world map as tiles, and as pictures of any box, from which MapProxy makes its services.

    /tiles/LAYER/LEVEL/COLUMN/ROW.png or .jpg      Web Mercator, rows from the top; LAYER is world, land or cities
    /pictures?LAYERS=&SRS=&BBOX=&WIDTH=&HEIGHT=    a PNG
"""

import functools
import io

import world
from web import Response, route

TILE_SIZE = 256
_LAYERS = {"world": world.draw_world, "land": world.draw_land, "cities": world.draw_cities}


def _encoded(picture, extension):
    kind = "PNG" if extension == "png" else "JPEG"
    data = io.BytesIO()
    (picture if kind == "PNG" else picture.convert("RGB")).save(data, kind, quality=90)
    return Response(data.getvalue(), f"image/{kind.lower()}", headers={"Cache-Control": "public, max-age=86400"})


@functools.lru_cache(4096)
def _tile(layer, level, column, row, extension):
    span = 2 * world.HALF_WORLD / 2**level
    left, top = column * span - world.HALF_WORLD, world.HALF_WORLD - row * span
    return _encoded(_LAYERS[layer]((left, top - span, left + span, top), (TILE_SIZE, TILE_SIZE)), extension)


@route(r"/tiles/(world|land|cities)/(\d\d?)/(\d+)/(\d+)\.(png|jpg)")
def tile(request, layer, level, column, row, extension):
    level, column, row = int(level), int(column), int(row)
    if level > 24 or max(column, row) >= 2**level:
        return Response(b"No such tile", "text/plain", 404)
    return _tile(layer, level, column, row, extension)


@route(r"/pictures")
def picture(request):
    given = {name.upper(): value for name, value in request.params.items()}
    box, size = tuple(map(float, given["BBOX"].split(","))), (int(given["WIDTH"]), int(given["HEIGHT"]))
    return _encoded(_LAYERS[given["LAYERS"]](box, size, int(given["SRS"].removeprefix("EPSG:"))), "png")
