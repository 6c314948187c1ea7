#!/usr/bin/env python3
"""Writes the FBX test files of this folder (ASCII FBX 7.4, one binary).

The files are ours: every value below is chosen so that tests can check it by
hand. Run from anywhere: python3 make_fixtures.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TICKS = 46186158000  # FBX time units per second


class L(int):
    """An integer written as a 64-bit value."""


class Longs(list):
    """An array of 64-bit integers."""


class Node:
    def __init__(self, name, *props, children=None):
        self.name = name
        self.props = list(props)
        self.children = list(children or [])

    def add(self, *nodes):
        self.children.extend(nodes)
        return self


def named(cls, name):
    return ("named", cls, name)


# ---------------------------------------------------------------- writers

def fmt_number(v):
    if isinstance(v, float):
        if v == int(v) and abs(v) < 1e15:
            return "%d" % int(v) if v != 0 or math.copysign(1, v) > 0 else "-0"
        return repr(v)
    return str(int(v))


def fmt_prop(p):
    if isinstance(p, tuple) and p[0] == "named":
        return '"%s::%s"' % (p[1], p[2])
    if isinstance(p, str):
        return '"%s"' % p
    return fmt_number(p)


def write_ascii(nodes, path):
    out = ["; FBX 7.4.0 project file", "; Made for the Quorvel FBX tests", ""]

    def emit(node, depth):
        pad = "\t" * depth
        arrays = [p for p in node.props if isinstance(p, list)]
        if arrays:
            values = arrays[0]
            out.append("%s%s: *%d {" % (pad, node.name, len(values)))
            out.append("%s\ta: %s" % (pad, ",".join(fmt_number(v) for v in values)))
            out.append("%s}" % pad)
            return
        head = "%s%s: %s" % (pad, node.name, ", ".join(fmt_prop(p) for p in node.props))
        if node.children or not node.props:
            out.append(head.rstrip() + " {")
            for c in node.children:
                emit(c, depth + 1)
            out.append(pad + "}")
        else:
            out.append(head)

    for n in nodes:
        emit(n, 0)
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def bin_prop(p):
    if isinstance(p, tuple) and p[0] == "named":
        s = ("%s\x00\x01%s" % (p[2], p[1])).encode()
        return b"S" + struct.pack("<I", len(s)) + s
    if isinstance(p, str):
        s = p.encode()
        return b"S" + struct.pack("<I", len(s)) + s
    if isinstance(p, L):
        return b"L" + struct.pack("<q", p)
    if isinstance(p, bool):
        return b"C" + struct.pack("<?", p)
    if isinstance(p, int):
        return b"I" + struct.pack("<i", p)
    if isinstance(p, float):
        return b"D" + struct.pack("<d", p)
    if isinstance(p, Longs):
        raw = struct.pack("<%dq" % len(p), *p)
        code = b"l"
    elif all(isinstance(v, int) for v in p):
        raw = struct.pack("<%di" % len(p), *p)
        code = b"i"
    else:
        raw = struct.pack("<%dd" % len(p), *[float(v) for v in p])
        code = b"d"
    # Long arrays are stored compressed, as exporters do.
    if len(raw) > 64:
        data = zlib.compress(raw)
        return code + struct.pack("<III", len(p), 1, len(data)) + data
    return code + struct.pack("<III", len(p), 0, len(raw)) + raw


def write_binary(nodes, path):
    out = bytearray(b"Kaydara FBX Binary  \x00\x1a\x00")
    out += struct.pack("<I", 7400)

    def emit(node):
        start = len(out)
        props = b"".join(bin_prop(p) for p in node.props)
        name = node.name.encode()
        out.extend(b"\0" * 12)
        out.append(len(name))
        out.extend(name)
        out.extend(props)
        if node.children or not node.props:
            for c in node.children:
                emit(c)
            out.extend(b"\0" * 13)
        struct.pack_into("<III", out, start, len(out), len(node.props), len(props))

    for n in nodes:
        emit(n)
    out.extend(b"\0" * 13)
    with open(path, "wb") as f:
        f.write(out)


# ---------------------------------------------------------------- FBX parts

class Scene:
    def __init__(self, frame_rate_mode=6, custom_rate=-1.0, unit=1.0):
        self.mode = frame_rate_mode
        self.custom = custom_rate
        self.unit = unit
        self.objects = []
        self.connections = []
        self.next_id = 1000
        self.takes = []

    def new_id(self):
        self.next_id += 1
        return L(self.next_id)

    def connect(self, child, parent, prop=None):
        if prop:
            self.connections.append(Node("C", "OP", L(child), L(parent), prop))
        else:
            self.connections.append(Node("C", "OO", L(child), L(parent)))

    def model(self, name, kind, parent=0, t=None, r=None, s=None, extra=None):
        mid = self.new_id()
        props = Node("Properties70")
        if extra:
            for key, value in extra:
                props.add(Node("P", key, "Vector3D", "Vector", "", *[float(v) for v in value]))
        for key, value in (("Lcl Translation", t), ("Lcl Rotation", r), ("Lcl Scaling", s)):
            if value is not None:
                props.add(Node("P", key, key, "", "A", *[float(v) for v in value]))
        self.objects.append(Node("Model", mid, named("Model", name), kind, children=[
            Node("Version", 232), props, Node("Shading", True), Node("Culling", "CullingOff")]))
        self.connect(mid, parent)
        if kind in ("LimbNode", "Null"):
            aid = self.new_id()
            flags = "Skeleton" if kind == "LimbNode" else "Null"
            self.objects.append(Node("NodeAttribute", aid, named("NodeAttribute", name), kind,
                                     children=[Node("TypeFlags", flags)]))
            self.connect(aid, mid)
        return mid

    def material(self, name, colour, model):
        mid = self.new_id()
        self.objects.append(Node("Material", mid, named("Material", name), "", children=[
            Node("Version", 102), Node("ShadingModel", "phong"), Node("MultiLayer", 0),
            Node("Properties70", children=[
                Node("P", "DiffuseColor", "Color", "", "A", *[float(c) for c in colour])])]))
        self.connect(mid, model)
        return mid

    def mesh(self, name, model, points, polygons, uvs=None, slots=None, normals=True):
        """polygons: lists of control-point indices; uvs: one (u, v) per corner."""
        gid = self.new_id()
        flat = [float(c) for p in points for c in p]
        pvi = []
        for poly in polygons:
            pvi.extend(poly[:-1])
            pvi.append(-poly[-1] - 1)
        geo = Node("Geometry", gid, named("Geometry", name), "Mesh", children=[
            Node("Vertices", flat), Node("PolygonVertexIndex", pvi), Node("GeometryVersion", 124)])
        layer = Node("Layer", 0, children=[Node("Version", 100)])
        if normals:
            corner_normals = []
            for poly in polygons:
                n = newell([points[i] for i in poly])
                corner_normals.extend(n * len(poly))
            geo.add(Node("LayerElementNormal", 0, children=[
                Node("Version", 101), Node("Name", ""),
                Node("MappingInformationType", "ByPolygonVertex"),
                Node("ReferenceInformationType", "Direct"),
                Node("Normals", [float(v) for v in corner_normals])]))
            layer.add(Node("LayerElement", children=[Node("Type", "LayerElementNormal"),
                                                     Node("TypedIndex", 0)]))
        if uvs is not None:
            table, index = [], []
            for uv in uvs:
                if uv not in table:
                    table.append(uv)
                index.append(table.index(uv))
            geo.add(Node("LayerElementUV", 0, children=[
                Node("Version", 101), Node("Name", "UVMap"),
                Node("MappingInformationType", "ByPolygonVertex"),
                Node("ReferenceInformationType", "IndexToDirect"),
                Node("UV", [float(c) for uv in table for c in uv]),
                Node("UVIndex", index)]))
            layer.add(Node("LayerElement", children=[Node("Type", "LayerElementUV"),
                                                     Node("TypedIndex", 0)]))
        if slots is not None:
            geo.add(Node("LayerElementMaterial", 0, children=[
                Node("Version", 101), Node("Name", ""),
                Node("MappingInformationType", "ByPolygon"),
                Node("ReferenceInformationType", "IndexToDirect"),
                Node("Materials", list(slots))]))
            layer.add(Node("LayerElement", children=[Node("Type", "LayerElementMaterial"),
                                                     Node("TypedIndex", 0)]))
        geo.add(layer)
        self.objects.append(geo)
        self.connect(gid, model)
        return gid

    def skin(self, geometry, clusters):
        """clusters: (bone model id, name, {point: weight}, link-relative matrix, link matrix)."""
        sid = self.new_id()
        self.objects.append(Node("Deformer", sid, named("Deformer", "Skin"), "Skin", children=[
            Node("Version", 101), Node("Link_DeformAcuracy", 50.0)]))
        self.connect(sid, geometry)
        for bone, name, weights, transform, link in clusters:
            cid = self.new_id()
            points = sorted(weights)
            self.objects.append(Node("Deformer", cid, named("SubDeformer", name), "Cluster", children=[
                Node("Version", 100), Node("UserData", "", ""),
                Node("Indexes", points), Node("Weights", [float(weights[p]) for p in points]),
                Node("Transform", [float(v) for v in transform]),
                Node("TransformLink", [float(v) for v in link])]))
            self.connect(cid, sid)
            self.connect(bone, cid)

    def stack(self, name, start_frame, stop_frame, curves, rate):
        """curves: (model id, property, {axis: [(frame, value), ...]})."""
        def ticks(frame):
            return L(round(frame * TICKS / rate))
        sid = self.new_id()
        self.objects.append(Node("AnimationStack", sid, named("AnimStack", name), "", children=[
            Node("Properties70", children=[
                Node("P", "LocalStart", "KTime", "Time", "", ticks(start_frame)),
                Node("P", "LocalStop", "KTime", "Time", "", ticks(stop_frame)),
                Node("P", "ReferenceStart", "KTime", "Time", "", ticks(start_frame)),
                Node("P", "ReferenceStop", "KTime", "Time", "", ticks(stop_frame))])]))
        lid = self.new_id()
        self.objects.append(Node("AnimationLayer", lid, named("AnimLayer", "BaseLayer"), "",
                                 children=[Node("Properties70")]))
        self.connect(lid, sid)
        for model, prop, axes in curves:
            nid = self.new_id()
            short = {"Lcl Translation": "T", "Lcl Rotation": "R", "Lcl Scaling": "S"}[prop]
            defaults = Node("Properties70")
            for axis in "XYZ":
                first = axes.get(axis, [(0, 0.0)])[0][1]
                defaults.add(Node("P", "d|" + axis, "Number", "", "A", float(first)))
            self.objects.append(Node("AnimationCurveNode", nid, named("AnimCurveNode", short), "",
                                     children=[defaults]))
            self.connect(nid, lid)
            self.connect(nid, model, prop)
            for axis, keys in axes.items():
                cid = self.new_id()
                self.objects.append(Node("AnimationCurve", cid, named("AnimCurve", ""), "", children=[
                    Node("Default", 0.0), Node("KeyVer", 4008),
                    Node("KeyTime", Longs(ticks(f) for f, _ in keys)),
                    Node("KeyValueFloat", [float(v) for _, v in keys]),
                    Node("KeyAttrFlags", [24840]),
                    Node("KeyAttrDataFloat", [0.0, 0.0, 255790911.0, 0.0]),
                    Node("KeyAttrRefCount", [len(keys)])]))
                self.connect(cid, nid, "d|" + axis)
        self.takes.append(Node("Take", name, children=[
            Node("FileName", name + ".tak"),
            Node("LocalTime", ticks(start_frame), ticks(stop_frame)),
            Node("ReferenceTime", ticks(start_frame), ticks(stop_frame))]))

    def nodes(self):
        settings = Node("Properties70", children=[
            Node("P", "UpAxis", "int", "Integer", "", 1),
            Node("P", "UpAxisSign", "int", "Integer", "", 1),
            Node("P", "FrontAxis", "int", "Integer", "", 2),
            Node("P", "FrontAxisSign", "int", "Integer", "", 1),
            Node("P", "CoordAxis", "int", "Integer", "", 0),
            Node("P", "CoordAxisSign", "int", "Integer", "", 1),
            Node("P", "UnitScaleFactor", "double", "Number", "", float(self.unit)),
            Node("P", "OriginalUnitScaleFactor", "double", "Number", "", float(self.unit)),
            Node("P", "TimeMode", "enum", "", "", self.mode),
            Node("P", "CustomFrameRate", "double", "Number", "", float(self.custom))])
        out = [
            Node("FBXHeaderExtension", children=[
                Node("FBXHeaderVersion", 1003), Node("FBXVersion", 7400),
                Node("Creator", "Quorvel test fixtures")]),
            Node("GlobalSettings", children=[Node("Version", 1000), settings]),
            Node("Objects", children=self.objects),
            Node("Connections", children=self.connections),
        ]
        if self.takes:
            out.append(Node("Takes", children=[Node("Current", self.takes[0].props[0])] + self.takes))
        return out


def newell(points):
    n = [0.0, 0.0, 0.0]
    for i, a in enumerate(points):
        b = points[(i + 1) % len(points)]
        n[0] += (a[1] - b[1]) * (a[2] + b[2])
        n[1] += (a[2] - b[2]) * (a[0] + b[0])
        n[2] += (a[0] - b[0]) * (a[1] + b[1])
    length = math.sqrt(sum(c * c for c in n)) or 1.0
    return [c / length for c in n]


def translation(x, y, z):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]


# ---------------------------------------------------------------- the files

def crate():
    """A crate: 8 points, 6 quads, Wood on five sides and Metal on top."""
    s = Scene(unit=100.0)
    m = s.model("Crate", "Mesh", t=(3, 0, 0), extra=[("GeometricTranslation", (0, 1, 0))])
    points = [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1),
              (1, -1, -1), (-1, -1, -1), (-1, 1, -1), (1, 1, -1)]
    polygons = [[0, 1, 2, 3], [4, 5, 6, 7], [1, 4, 7, 2], [5, 0, 3, 6], [5, 4, 1, 0], [3, 2, 7, 6]]
    square = [(0, 0), (1, 0), (1, 1), (0, 1)]
    uvs = square * 5 + [(0.25, 0.75), (0.75, 0.75), (0.75, 0.25), (0.25, 0.25)]
    s.mesh("Crate", m, points, polygons, uvs=uvs, slots=[0, 0, 0, 0, 0, 1])
    s.material("Wood", (0.6, 0.4, 0.2), m)
    s.material("Metal", (0.5, 0.5, 0.55), m)
    return s


def line():
    """A mesh of two-corner polygons, which no triangulation can turn into triangles."""
    s = Scene()
    m = s.model("Wire", "Mesh")
    s.mesh("Wire", m, [(0, 0, 0), (1, 0, 0), (1, 1, 0)], [[0, 1], [1, 2]], normals=False)
    return s


COLUMN_POINTS = [(-0.5, 0, 0), (0.5, 0, 0), (0.5, 1, 0), (-0.5, 1, 0), (0.5, 2, 0), (-0.5, 2, 0)]
COLUMN_POLYGONS = [[0, 1, 2, 3], [3, 2, 4, 5]]
COLUMN_UVS = [(0, 0), (1, 0), (1, 0.5), (0, 0.5), (0, 0.5), (1, 0.5), (1, 1), (0, 1)]


def column():
    """Six points on bones Hips, XSpine, Spine; clusters Hips, Spine, XSpine; Walk and Run."""
    s = Scene()
    m = s.model("Column", "Mesh")
    g = s.mesh("Column", m, COLUMN_POINTS, COLUMN_POLYGONS, uvs=COLUMN_UVS, slots=[0, 1])
    s.material("Stone", (0.5, 0.5, 0.5), m)
    s.material("Moss", (0.2, 0.5, 0.2), m)
    hips = s.model("Hips", "LimbNode")
    xspine = s.model("XSpine", "LimbNode", parent=hips, t=(0.5, 1, 0))
    spine = s.model("Spine", "LimbNode", parent=hips, t=(0, 1, 0))
    s.skin(g, [
        (hips, "Hips", {0: 1.0, 1: 1.0, 2: 0.25, 3: 0.25}, translation(0, 0, 0), translation(0, 0, 0)),
        (spine, "Spine", {2: 0.5, 3: 0.5, 4: 1.0, 5: 1.0}, translation(0, -1, 0), translation(0, 1, 0)),
        (xspine, "XSpine", {2: 0.25, 3: 0.25}, translation(-0.5, -1, 0), translation(0.5, 1, 0)),
    ])
    s.stack("Walk", 0, 48, [
        (hips, "Lcl Translation", {"X": [(0, 0.0), (48, 4.8)], "Y": [(0, 0.0), (48, 0.0)],
                                   "Z": [(0, 0.0), (48, 0.0)]}),
        (spine, "Lcl Rotation", {"X": [(0, 0.0), (48, 0.0)], "Y": [(0, 0.0), (48, 0.0)],
                                 "Z": [(0, 0.0), (48, 90.0)]}),
    ], rate=30)
    s.stack("Run", 0, 24, [
        (hips, "Lcl Translation", {"X": [(0, 0.0), (24, 0.0)], "Y": [(0, 0.0), (24, 1.0)],
                                   "Z": [(0, 0.0), (24, 0.0)]}),
        (xspine, "Lcl Rotation", {"X": [(0, 0.0), (24, 45.0)], "Y": [(0, 0.0), (24, 0.0)],
                                  "Z": [(0, 0.0), (24, 0.0)]}),
    ], rate=30)
    return s


def column_jump():
    """The column's mesh and bones again, with one more stack: Jump."""
    s = Scene()
    m = s.model("Column", "Mesh")
    s.mesh("Column", m, COLUMN_POINTS, COLUMN_POLYGONS, uvs=COLUMN_UVS)
    hips = s.model("Hips", "LimbNode")
    s.model("XSpine", "LimbNode", parent=hips, t=(0.5, 1, 0))
    s.model("Spine", "LimbNode", parent=hips, t=(0, 1, 0))
    s.stack("Jump", 0, 12, [
        (hips, "Lcl Translation", {"X": [(0, 0.0), (12, 0.0)], "Y": [(0, 0.0), (6, 2.0), (12, 0.0)],
                                   "Z": [(0, 0.0), (12, 0.0)]}),
    ], rate=30)
    return s


def nobones():
    """The column's mesh, moved by a stack, without any bone or material."""
    s = Scene()
    m = s.model("Column", "Mesh")
    s.mesh("Column", m, COLUMN_POINTS, COLUMN_POLYGONS, uvs=COLUMN_UVS)
    s.stack("Sway", 0, 30, [
        (m, "Lcl Translation", {"X": [(0, 0.0), (30, 1.0)], "Y": [(0, 0.0), (30, 0.0)],
                                "Z": [(0, 0.0), (30, 0.0)]}),
    ], rate=30)
    return s


def seam():
    """Two triangles whose shared corners lie on different bones."""
    s = Scene()
    m = s.model("Seam", "Mesh")
    points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    g = s.mesh("Seam", m, points, [[0, 1, 2], [3, 4, 5]])
    a = s.model("BoneA", "LimbNode")
    b = s.model("BoneB", "LimbNode")
    s.skin(g, [
        (a, "BoneA", {0: 1.0, 1: 1.0, 2: 1.0}, translation(0, 0, 0), translation(0, 0, 0)),
        (b, "BoneB", {3: 1.0, 4: 1.0, 5: 1.0}, translation(0, 0, 0), translation(0, 0, 0)),
    ])
    return s


def rate24():
    """A 24 fps file: Arm turns about its rotation pivot (1, 0, 0); Hand hangs below it."""
    s = Scene(frame_rate_mode=11)
    arm = s.model("Arm", "LimbNode", extra=[("RotationPivot", (1, 0, 0)),
                                            ("GeometricScaling", (2, 2, 2))])
    s.model("Hand", "LimbNode", parent=arm, t=(2, 0, 0))
    s.stack("Swing", 0, 48, [
        (arm, "Lcl Rotation", {"X": [(0, 0.0), (48, 0.0)], "Y": [(0, 0.0), (48, 0.0)],
                               "Z": [(0, 0.0), (48, 90.0)]}),
    ], rate=24)
    return s


def walker():
    """The Arena's walker: a square column bending over Base and Top; stacks Bend and Idle."""
    s = Scene()
    m = s.model("Walker", "Mesh")
    corners = [(-0.25, -0.25), (0.25, -0.25), (0.25, 0.25), (-0.25, 0.25)]
    points = [(x, float(y), z) for y in range(3) for x, z in corners]
    polygons, uvs = [], []
    for level in range(2):
        for side in range(4):
            a, b = level * 4 + side, level * 4 + (side + 1) % 4
            polygons.append([a, a + 4, b + 4, b])
            uvs += [(side / 4, level / 2), (side / 4, (level + 1) / 2),
                    ((side + 1) / 4, (level + 1) / 2), ((side + 1) / 4, level / 2)]
    polygons.append([0, 1, 2, 3])
    uvs += [(0, 0), (1, 0), (1, 1), (0, 1)]
    polygons.append([11, 10, 9, 8])
    uvs += [(0, 0), (1, 0), (1, 1), (0, 1)]
    g = s.mesh("Walker", m, points, polygons, uvs=uvs, slots=[0] * len(polygons))
    s.material("Walker", (0.7, 0.3, 0.3), m)
    base = s.model("Base", "LimbNode")
    top = s.model("Top", "LimbNode", parent=base, t=(0, 1, 0))
    s.skin(g, [
        (base, "Base", {i: (1.0 if i < 4 else 0.5) for i in range(8)},
         translation(0, 0, 0), translation(0, 0, 0)),
        (top, "Top", {i: (0.5 if i < 8 else 1.0) for i in range(4, 12)},
         translation(0, -1, 0), translation(0, 1, 0)),
    ])
    s.stack("Bend", 0, 60, [
        (top, "Lcl Rotation", {"X": [(0, 0.0), (60, 0.0)], "Y": [(0, 0.0), (60, 0.0)],
                               "Z": [(0, 0.0), (30, 45.0), (60, 0.0)]}),
    ], rate=30)
    s.stack("Idle", 0, 30, [
        (base, "Lcl Translation", {"X": [(0, 0.0), (30, 0.0)], "Y": [(0, 0.0), (15, 0.1), (30, 0.0)],
                                   "Z": [(0, 0.0), (30, 0.0)]}),
    ], rate=30)
    return s


def main():
    files = {"crate": crate, "line": line, "column": column, "column_jump": column_jump, "nobones": nobones,
             "seam": seam, "rate24": rate24, "walker": walker}
    for name, make in files.items():
        write_ascii(make().nodes(), os.path.join(HERE, name + ".fbx"))
    write_binary(crate().nodes(), os.path.join(HERE, "crate_binary.fbx"))
    with open(os.path.join(HERE, "triangle.obj"), "w", newline="\n") as f:
        f.write("# Not an FBX file\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")


if __name__ == "__main__":
    main()
