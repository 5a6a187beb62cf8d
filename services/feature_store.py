"""The layers, tables and attachments of one sample feature service, in an SQLite database in memory.

A row is {"attributes": {...}, "geometry": {...}}, as on the wire."""

import dataclasses
import json
import sqlite3
import uuid

import web

OBJECT_ID = "OBJECTID"
GLOBAL_ID = "GlobalID"


@dataclasses.dataclass
class Layer:
    """A table when it has no geometry type. `more` holds further members of its description."""

    id: int
    name: str
    fields: list
    geometry_type: str = None
    more: dict = dataclasses.field(default_factory=dict)

    @property
    def names(self):
        return [field["name"] for field in self.fields]

    @property
    def table(self):
        return f"layer{self.id}"


class Refused(Exception):
    """One edit cannot be made."""


def _quoted(name):
    return '"' + name.replace('"', '""') + '"'


def _bounds(geometry):
    if not geometry:
        return [None] * 4
    parts = geometry.get("paths") or geometry.get("rings") or [geometry.get("points", [])]
    points = [(geometry["x"], geometry["y"])] if "x" in geometry else [point for part in parts for point in part]
    xs, ys = [point[0] for point in points], [point[1] for point in points]
    return [min(xs), min(ys), max(xs), max(ys)] if points else [None] * 4


def _geometry_columns(geometry):
    values = [json.dumps(geometry) if geometry else None, *_bounds(geometry)]
    return dict(zip(["_geometry", "_xmin", "_ymin", "_xmax", "_ymax"], values))


class Store:
    """Not for two threads at once: callers hold their site's lock."""

    def __init__(self, layers):
        self.layers = {layer.id: layer for layer in layers}
        self.db = sqlite3.connect(":memory:", check_same_thread=False, isolation_level=None)
        self.db.execute("CREATE TABLE attachments (id INTEGER PRIMARY KEY AUTOINCREMENT, layer, owner, name, type, data)")
        for layer in layers:
            columns = [_quoted(name) for name in layer.names if name != OBJECT_ID] + list(_geometry_columns(None))
            self.db.execute(f"CREATE TABLE {layer.table} ({OBJECT_ID} INTEGER PRIMARY KEY AUTOINCREMENT, {', '.join(columns)})")

    def layer(self, layer_id):
        if int(layer_id) not in self.layers:
            raise web.ServiceError(400, f"There is no layer {layer_id}")
        return self.layers[int(layer_id)]

    def select(self, layer, names=None, where="", ids=None, box=None, times=None, geometry=True, limit=-1, offset=0):
        """Rows in the order of their ids, from the offset-th on. The box selects by the envelopes of the geometries."""
        names = layer.names if names is None else names
        conditions, values = [f"({where or '1=1'})"], []
        if ids is not None:
            conditions.append(f"{OBJECT_ID} IN (SELECT value FROM json_each(?))")
            values.append(json.dumps(list(ids)))
        if box:
            conditions.append("_xmax >= ? AND _ymax >= ? AND _xmin <= ? AND _ymin <= ?")
            values += box
        for comparison, time in zip((">=", "<="), times or ()):
            if time is not None:
                conditions.append(f"{_quoted(layer.more['timeInfo']['startTimeField'])} {comparison} ?")
                values.append(time)

        columns = ", ".join(["_geometry" if geometry else "NULL", *map(_quoted, names)])
        sql = f"SELECT {columns} FROM {layer.table} WHERE {' AND '.join(conditions)} ORDER BY {OBJECT_ID}"
        sql += f" LIMIT {limit} OFFSET {offset}"
        try:
            found = self.db.execute(sql, values).fetchall()
        except (sqlite3.Error, sqlite3.Warning) as error:
            raise web.ServiceError(400, f"Invalid query: {error}")
        rows = [{"attributes": dict(zip(names, row[1:]))} for row in found]
        for row, (shape, *_) in zip(rows, found):
            if shape:
                row["geometry"] = json.loads(shape)
        return rows

    def exists(self, layer, object_id):
        return bool(self.db.execute(f"SELECT 1 FROM {layer.table} WHERE {OBJECT_ID} = ?", [object_id]).fetchone())

    def _columns(self, layer, row):
        columns = {name: value for name, value in row.get("attributes", {}).items() if name != OBJECT_ID}
        if unknown := columns.keys() - layer.names:
            raise Refused(f"There is no field {min(unknown)}")
        return columns | (_geometry_columns(row["geometry"]) if "geometry" in row else {})

    def add(self, layer, row):
        """Gives the row a new object id, and a GlobalID unless it brings one."""
        columns = {OBJECT_ID: None} | self._columns(layer, row)
        if GLOBAL_ID in layer.names and not columns.get(GLOBAL_ID):
            columns[GLOBAL_ID] = "{" + str(uuid.uuid4()).upper() + "}"
        sql = f"INSERT INTO {layer.table} ({', '.join(map(_quoted, columns))}) VALUES ({', '.join('?' * len(columns))})"
        return self.db.execute(sql, list(columns.values())).lastrowid

    def update(self, layer, row):
        object_id = row.get("attributes", {}).get(OBJECT_ID)
        if not self.exists(layer, object_id):
            raise Refused(f"There is no row {object_id}")
        columns = {OBJECT_ID: object_id} | self._columns(layer, row)
        columns.pop(GLOBAL_ID, None)
        changes = ", ".join(f"{_quoted(name)} = ?" for name in columns)
        self.db.execute(f"UPDATE {layer.table} SET {changes} WHERE {OBJECT_ID} = ?", [*columns.values(), object_id])
        return object_id

    def delete(self, layer, object_id):
        """The row's attachments go with it."""
        if not self.db.execute(f"DELETE FROM {layer.table} WHERE {OBJECT_ID} = ?", [object_id]).rowcount:
            raise Refused(f"There is no row {object_id}")
        self.db.execute("DELETE FROM attachments WHERE layer = ? AND owner = ?", [layer.id, object_id])
        return object_id

    def attachments(self, layer, owner):
        """A row's attachments, as web.Upload by their ids."""
        sql = "SELECT id, name, type, data FROM attachments WHERE layer = ? AND owner = ? ORDER BY id"
        return {row[0]: web.Upload(*row[1:]) for row in self.db.execute(sql, [layer.id, owner])}

    def attachment_owner(self, layer, attachment_id):
        found = self.db.execute("SELECT owner FROM attachments WHERE layer = ? AND id = ?", [layer.id, attachment_id])
        return (found.fetchone() or [None])[0]

    def add_attachment(self, layer, owner, upload):
        if not layer.more.get("hasAttachments") or not self.exists(layer, owner):
            raise Refused(f"There is no row {owner} that can have attachments")
        values = [layer.id, owner, *dataclasses.astuple(upload)]
        return self.db.execute("INSERT INTO attachments VALUES (NULL, ?, ?, ?, ?, ?)", values).lastrowid

    def update_attachment(self, layer, owner, attachment_id, upload):
        sql = "UPDATE attachments SET name = ?, type = ?, data = ?"
        return self._change_attachment(sql, dataclasses.astuple(upload), layer, owner, attachment_id)

    def delete_attachment(self, layer, owner, attachment_id):
        return self._change_attachment("DELETE FROM attachments", (), layer, owner, attachment_id)

    def _change_attachment(self, sql, values, layer, owner, attachment_id):
        sql += " WHERE layer = ? AND owner = ? AND id = ?"
        if not self.db.execute(sql, [*values, layer.id, owner, attachment_id]).rowcount:
            raise Refused(f"Row {owner} has no attachment {attachment_id}")
        return attachment_id
