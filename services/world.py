"""A sketch map of the world, drawn for any box in WGS 84 or Web Mercator. Adjoining boxes join without a seam."""

import functools
import math

from PIL import Image, ImageDraw, ImageFont

EARTH_RADIUS = 6378137
HALF_WORLD = math.pi * EARTH_RADIUS

_SEA, _LAND, _ICE, _COAST = (170, 211, 233), (238, 232, 205), (250, 250, 252), (84, 130, 160)
_GRATICULE, _CITY, _LABEL = (140, 184, 212), (200, 50, 40), (40, 40, 40)
_OVERSAMPLING = 2
_LABELLED_FROM = 900  # pixels round the equator

# Outlines as "longitude,latitude" pairs.
_LANDS = """
-168,66 -162,70 -156,71 -141,69.5 -128,70 -115,68 -108,68 -96,68 -94,72 -88,68 -82,69 -82,66 -88,64 -94,60 -93,57 -83,55
 -80,51 -77,56 -78,62 -73,62 -69,58.5 -64,60 -60,55 -56,52 -60,50 -66,50 -70,47 -65,49 -64,46 -60,46 -66,43.5 -70,43.5
 -70,41.7 -74,40.5 -76,37 -75.5,35 -81,31.5 -80,25 -82,26.5 -84,30 -89,30.3 -90,29 -94,29.5 -97.5,27 -97.5,22 -95,18.3
 -91,18.7 -90,21 -87,21.5 -88.5,16 -83,15.5 -83.5,11 -81,9 -77.5,9.3 -78,7.5 -80,7.5 -85.5,10 -88,13 -94,16 -97,15.7
 -105,19 -106,23 -113,31 -114.7,31.5 -109.5,23 -112,25 -117,32.5 -120.5,34.5 -124,40 -124,48 -128,51 -134,58 -146,61
 -152,59 -164,54.5 -158,58.5 -165,60.5 -161,64.5
-77.5,8.5 -72,12 -63,10.7 -58,6.5 -52,5 -50,0 -44,-2.5 -35,-5.5 -35,-9 -39,-13 -41,-22 -48,-25 -49,-29 -54,-35 -58,-34
 -57,-38 -62,-39 -65,-42 -67.5,-46 -66,-48 -69,-52 -65,-55 -71,-55 -75,-51 -73,-42 -73.5,-37 -71.5,-32 -70,-18.5 -76,-14
 -81.3,-5 -80,1 -77,4
-6,36 -2,35 3,37 11,37.3 10,34 19,30.3 21,33 29,31 32.5,31.2 33,28 37,21 39,16 43,12 44,10.5 51.3,12 48,4.5 40,-3 39,-7
 40.7,-15 35,-20 35.5,-24 32.7,-26 32,-29 27,-33.7 20,-35 18,-33 15,-27 12,-18 13.5,-11 9,-1 9.7,4 6,4.3 4,6.4 -2,4.7
 -8,4.4 -13,8 -17.5,14.5 -16,18 -17,21.5 -13,27.7 -10,30 -9,33
-5.7,36 -9,37 -9.4,39 -9,43.3 -1.6,43.4 -1.2,46 -4.7,48.4 -1.5,49 1.5,50.5 5,53.2 8.6,53.7 8.2,57 10.5,57.6 10,54.5 14,54
 21,55 21.5,57.5 24,57.3 23.5,59.3 30,60 22,60 21,63 25.5,65 22,66 17.3,62 19,60 16,56 13,55.4 10.7,59.6 7,58 5,59 5,62
 11,65 15,68.5 25,71 31,70 41,67 34,66 37,64 44,66.5 44,68.5 60,69 68,68.5 69,73 80,73 88,75.5 104,77.7 113,74 128,73 131,71
 141,72.7 160,69.7 170,70 180,69 180,65 177,62.5 164,60 162,55 156.7,51 156,57 163,62 154,59.3 143,59.3 135,54.7 141,53
 140,48 135,43 131,43 127.5,39.5 129.4,35.3 126.3,34.5 126.5,37.7 124.5,40 121.5,40.7 117.7,39 122.5,37.2 119.3,35 122,30
 119,25 114,22.3 108,21.5 105.7,19 109.3,13 105,8.6 100.5,13.5 99.3,10 103.4,4.5 104,1.3 101,3 98.3,8 97.5,17 94.3,16 91.5,22.7
 87,21.3 80.2,15.5 79.8,10.3 77.4,8 73,17 72.6,21.3 70,21 66.7,25.4 57.5,25.7 56.5,27.2 52,27.7 48.5,30.3 48,29 51.5,24 56.3,26
 57,24 59.8,22.4 55,17 43.5,12.7 42.7,16.7 39,22 35,28 34,27.8 32.6,30 34.3,31.4 36,36.7 28,36.7 26,40 23.5,40.3 24,38 22,36.6
 19.4,40.3 19.4,42 13.5,45.7 12.3,45 14,42.5 18.5,40.1 16.7,40.4 17,39 15.8,38 15.7,40 11,42.5 9,44.4 6,43 3.3,43.3 3,41.8
 0,39.7 -0.5,38 -2,36.7
114,-22 121,-19.5 126,-14 129.5,-15 131,-12 137,-12 135.5,-15 140.5,-17.7 142.4,-10.7 146,-19 153,-25 153.5,-29 150,-37.5
 146,-39 140.5,-38 138,-34 135.5,-34.8 131,-31.5 124,-33.7 116,-35 115.5,-31 113.4,-26
-5.5,50 1.4,51 1.6,52.8 -0.3,53.7 -2.5,56 -1.8,57.6 -4,57.6 -3,58.7 -5.5,58.4 -6,56 -3,54.5 -3,53.4 -4.6,53.2 -5,51.8 -3,51.4
-10,51.5 -6.3,52.2 -5.5,54.5 -8,55.3 -10,54
-24,65.5 -22.5,66.5 -15,66.5 -13.5,65 -18.5,63.4 -22.5,63.8
130,31.3 132,33 136,33.5 140.7,35.3 142,39.5 141,41.5 145.6,43.4 142,45.5 140,42.3 139.5,38.5 136,36 131,34.4
44,-25 47,-25.3 50.4,-15.5 49.3,-12 44,-16.5 43.3,-22
95.3,5.6 98,4 104,-1 106,-3.5 105.5,-6 101,-2.5
105.5,-6.6 107,-6 114.5,-7.5 114.5,-8.7
109,1.5 113,3 117,7 119,5 117.5,1 116,-4 110,-3
131,-1 138,-1.6 145,-4.3 151,-10.6 144,-7.6 142.5,-9.3 138,-8.3 137.5,-5 132.5,-4
120.5,18.5 122.4,18.3 122,14.5 126.5,8 125.5,5.7 122,7 123,11 120,14.5
166.5,-46 172.5,-40.6 174.3,-41.7 171,-46.5
172.8,-34.5 176,-37.6 178.5,-37.7 175.3,-41.6 173.8,-39.3
144.7,-40.7 148.3,-40.8 147.5,-43.6 145.7,-43.2
79.8,9.8 82,7.3 80.4,5.9
-85,22 -81,23.2 -74,20.2 -77.7,19.9 -80,21.8
-74.4,18.4 -72.7,20 -68.4,18.6 -71.3,17.7
-59.3,47.7 -55.7,51.6 -52.7,47.3
-89,73.5 -78,73.5 -68,70 -61.5,66.6 -66,62 -78,64.5 -73,67.5 -78,70 -88,70.3
-125,72 -122,74.5 -106,73.5 -101,69.5 -114,68.8
"""
_ICES = """
-73,78 -60,82 -35,83.5 -13,81.5 -20,76 -22,70 -33,68 -40,65 -43,60 -49,61.5 -54,67 -52,70 -58,75.5 -69,76
-180,-90 -180,-90 -180,-78 -180,-78 -158,-77 -135,-74.5 -103,-74 -76,-73 -67,-67 -57,-63.3 -62,-69 -61,-75 -40,-78 -12,-71
 30,-70 54,-66 72,-69 90,-66.5 135,-66 170,-71 164,-77 180,-78 180,-78 180,-90 180,-90
"""
_LAKES = """
27.7,42.5 31,46.7 34,44.5 38,47 37,45 41.7,42 38,41 34,42 29,41.2
47,45 52,47 53,45.3 50.5,44.5 54,40.5 54,36.8 49,37.6 49.7,40.6
-92,46.7 -87.5,49 -84.5,46.5 -80,45 -82.5,43 -85,45.7 -87.3,41.7 -87.7,46.3
31.7,-2.5 32,0.2 34.5,0 33.5,-2.6
"""
_CITIES = {
    "London": (-0.1, 51.5), "Madrid": (-3.7, 40.4), "Rome": (12.5, 41.9), "Moscow": (37.6, 55.8), "Cairo": (31.2, 30),
    "Lagos": (3.4, 6.5), "Nairobi": (36.8, -1.3), "Cape Town": (18.4, -33.9), "Delhi": (77.2, 28.6),
    "Beijing": (116.4, 39.9), "Tokyo": (139.7, 35.7), "Singapore": (103.8, 1.4), "Sydney": (151.2, -33.9),
    "New York": (-74, 40.7), "Vancouver": (-123.1, 49.3), "Mexico City": (-99.1, 19.4), "Lima": (-77, -12),
    "Rio de Janeiro": (-43.2, -22.9), "Buenos Aires": (-58.4, -34.6),
}  # fmt: skip


def project(longitude, latitude, wkid):
    if wkid == 4326:
        return longitude, latitude
    latitude = math.radians(max(-89, min(latitude, 89)))
    return math.radians(longitude) * EARTH_RADIUS, math.asinh(math.tan(latitude)) * EARTH_RADIUS


def _edges(ring):
    return zip(ring, ring[1:] + ring[:1])


def _between(a, b, share):
    return a[0] + (b[0] - a[0]) * share, a[1] + (b[1] - a[1]) * share


@functools.cache
def _rings(outlines, wkid):
    """The outlines with their corners rounded off, projected."""
    rings = []
    for outline in outlines.strip().replace("\n ", " ").splitlines():
        ring = [tuple(map(float, pair.split(","))) for pair in outline.split()]
        for _ in range(2):
            ring = [_between(a, b, share) for a, b in _edges(ring) for share in (0.15, 0.85)]
        rings.append([project(*point, wkid) for point in ring])
    return rings


def _clipped(ring, size, margin=16):
    """The part of a ring near the picture: far-away corners overflow the drawing library."""
    for axis in (0, 1):
        for limit, side in ((-margin, 1), (size[axis] + margin, -1)):
            kept = []
            for a, b in _edges(ring):
                inside = (a[axis] - limit) * side >= 0
                if inside:
                    kept.append(a)
                if inside != ((b[axis] - limit) * side >= 0):
                    kept.append(_between(a, b, (limit - a[axis]) / (b[axis] - a[axis])))
            ring = kept
    return ring


def _to_pixels(box, size):
    left, bottom, right, top = box
    return lambda x, y: ((x - left) / (right - left) * size[0], (top - y) / (top - bottom) * size[1])


def _world_width(box, size, wkid):
    return size[0] * 2 * project(180, 0, wkid)[0] / (box[2] - box[0])


def _draw_graticule(pen, box, size, wkid):
    """Lines some way apart at every scale, so that no view is blank."""
    pixel = _to_pixels(box, size)
    step = 30 / 2 ** max(0, math.floor(math.log2(_world_width(box, size, wkid) / 3000)))
    west, south, east, north = box
    if wkid != 4326:
        west, east = (math.degrees(x / EARTH_RADIUS) for x in (west, east))
        south, north = (math.degrees(math.atan(math.sinh(max(-9, min(y / EARTH_RADIUS, 9))))) for y in (south, north))
    for index in range(math.floor(max(west, -180) / step), math.ceil(min(east, 180) / step) + 1):
        x = round(pixel(*project(index * step, 0, wkid))[0])
        pen.rectangle((x - 1, 0, x, size[1]), _GRATICULE)
    for index in range(math.floor(max(south, -89) / step), math.ceil(min(north, 89) / step) + 1):
        y = round(pixel(*project(0, index * step, wkid))[1])
        pen.rectangle((0, y - 1, size[0], y), _GRATICULE)


def draw_land(box, size, wkid=3857):
    large = (size[0] * _OVERSAMPLING, size[1] * _OVERSAMPLING)
    picture = Image.new("RGB", large, _SEA)
    pen, pixel = ImageDraw.Draw(picture), _to_pixels(box, large)
    _draw_graticule(pen, box, large, wkid)
    for outlines, colour in ((_LANDS, _LAND), (_ICES, _ICE), (_LAKES, _SEA)):
        for ring in _rings(outlines, wkid):
            if len(ring := _clipped([pixel(*point) for point in ring], large)) > 2:
                pen.polygon(ring, colour)
                pen.line(ring + ring[:1], _COAST, _OVERSAMPLING)
    return picture.reduce(_OVERSAMPLING)


def draw_cities(box, size, wkid=3857):
    """On a transparent ground."""
    picture = Image.new("RGBA", size, (255, 255, 255, 0))
    pen, pixel = ImageDraw.Draw(picture), _to_pixels(box, size)
    for name, place in _CITIES.items():
        x, y = map(round, pixel(*project(*place, wkid)))
        if -100 < x < size[0] + 10 and -10 < y < size[1] + 10:
            pen.ellipse((x - 3, y - 3, x + 2, y + 2), _CITY)
            if _world_width(box, size, wkid) >= _LABELLED_FROM:
                pen.text((x + 6, y - 6), name, _LABEL, _font())
    return picture


def draw_world(box, size, wkid=3857):
    picture, cities = draw_land(box, size, wkid), draw_cities(box, size, wkid)
    picture.paste(cities, mask=cities)
    return picture


_font = functools.cache(ImageFont.load_default)
