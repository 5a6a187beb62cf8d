"""What the sample map and image services share: views, pictures, legends, time ranges and switches."""

import base64
import dataclasses
import io
import json
import math
import secrets

from PIL import Image

from web import Response, ServiceError, route

SIDE = 10240
SPATIAL_REFERENCE = {"wkid": 3857}
EXTENT = {"xmin": 0, "ymin": 0, "xmax": SIDE, "ymax": SIDE, "spatialReference": SPATIAL_REFERENCE}
BACKGROUND = (255, 255, 255)
DAY = 86_400_000
FIRST_DAY = 1_577_836_800_000  # 2020-01-01
TIME_INFO = {"timeExtent": [FIRST_DAY, FIRST_DAY + 2 * DAY], "timeInterval": 1, "timeIntervalUnits": "tolmTimeUnitsDays"}

_EARTH_RADIUS = 6378137
_KEPT_OUTPUTS = 64


def read_wkid(text):
    """The code of a spatial reference given as a number or as JSON; Web Mercator when there is none."""
    value = json.loads(text) if text else 3857
    wkid = value.get("wkid") if isinstance(value, dict) else value
    if wkid not in (3857, 102100, 102113, 4326):
        raise ServiceError(400, f"Unsupported spatial reference {text}")
    return wkid


def project(x, y, wkid):
    """A position of the data in the given spatial reference."""
    if wkid != 4326:
        return x, y
    return math.degrees(x / _EARTH_RADIUS), math.degrees(math.atan(math.sinh(y / _EARTH_RADIUS)))


def read_box(text):
    if text.lstrip().startswith("{"):
        return tuple(json.loads(text)[name] for name in ("xmin", "ymin", "xmax", "ymax"))
    return tuple(map(float, text.split(",")))


def read_time(text):
    """The range that an instant or a pair stands for, in milliseconds. No text and "null" leave it open."""
    ends = (text or "null").split(",")
    return -math.inf if ends[0] == "null" else float(ends[0]), math.inf if ends[-1] == "null" else float(ends[-1])


@dataclasses.dataclass
class View:
    box: tuple
    size: tuple
    wkid: int = 3857

    @staticmethod
    def requested(params, description):
        width, height = map(int, params["size"].split(","))
        limit = [max(description.get(name, 0), 0) or 2048 for name in ("maxImageWidth", "maxImageHeight")]
        if not (0 < width <= limit[0] and 0 < height <= limit[1]):
            raise ServiceError(400, f"Invalid image size {width}x{height}")
        return View(read_box(params["bbox"]), (width, height), read_wkid(params.get("bboxSR")))

    def pixel(self, x, y):
        x, y = project(x, y, self.wkid)
        left, bottom, right, top = self.box
        return (x - left) / (right - left) * self.size[0], (top - y) / (top - bottom) * self.size[1]

    def new_picture(self):
        return Image.new("RGBA", self.size, BACKGROUND + (0,))

    def fill(self, picture, box, colour, margin=0):
        """Paints the pixels whose centres lie in the box, widened by the margin in pixels."""
        (left, top), (right, bottom) = self.pixel(box[0], box[3]), self.pixel(box[2], box[1])
        edges = zip((left - margin, top - margin, right + margin, bottom + margin), self.size * 2)
        picture.paste(tuple(colour) + (255,), [min(max(math.floor(edge + 0.5), 0), most) for edge, most in edges])


def encode(picture, image_format, transparent=True):
    """Only png32 has an alpha channel; the other PNG forms and GIF name the background as their transparent colour."""
    kind = {"jpg": "JPEG", "bmp": "BMP", "gif": "GIF", "tiff": "TIFF"}.get(image_format, "PNG")
    options = {"compress_level": 1, "quality": 95} if kind in ("PNG", "JPEG") else {}
    if not (transparent and image_format in ("png32", "jpgpng")):
        picture = picture.convert("RGB")
        if image_format in ("png8", "png", "gif"):
            picture = picture.quantize()
            if transparent and BACKGROUND in picture.palette.colors:
                options["transparency"] = picture.palette.colors[BACKGROUND]
        elif transparent and kind == "PNG":
            options["transparency"] = BACKGROUND
    data = io.BytesIO()
    picture.save(data, kind, **options)
    return Response(data.getvalue(), f"image/{kind.lower()}")


def _outputs():
    return {}


def deliver(request, view, image):
    """The image itself for f=image, otherwise an answer whose "href" names it."""
    if request.params.get("f") == "image":
        return image
    name = secrets.token_hex(8) + "." + image.content_type.removeprefix("image/").replace("jpeg", "jpg")
    outputs = request.site.state(_outputs)
    with request.site.lock:
        outputs[name] = image
        if len(outputs) > _KEPT_OUTPUTS:
            del outputs[next(iter(outputs))]
    href = request.site.state(Switches).href or f"{request.site_url}/output/{name}"
    return {"href": href, "width": view.size[0], "height": view.size[1]}


@route(r"/output/([\w.]+)")
def output(request, name):
    return request.site.state(_outputs).get(name) or Response(b"Not found", "text/plain", 404)


def legend_entry(label, colour):
    swatch = encode(Image.new("RGBA", (16, 16), tuple(colour) + (255,)), "png32")
    data = base64.b64encode(swatch.body).decode()
    return {"label": label, "contentType": swatch.content_type, "imageData": data, "width": 16, "height": 16}


@dataclasses.dataclass
class Switches:
    members: dict = dataclasses.field(default_factory=dict)
    href: str = ""

    def describe(self, description):
        return {name: value for name, value in (description | self.members).items() if value is not None}


@route(r"/control/description")
def set_description(request):
    given = {name: json.loads(value) for name, value in request.params.items() if name != "f"}
    request.site.state(Switches).members.update(given)
    return {}


@route(r"/control/href")
def set_href(request):
    request.site.state(Switches).href = request.params.get("url", "")
    return {}
