"""The peer of the DXF benchmark: ezdxf reading a drawing ("read"), or reading it and
flattening its model space the way our reader does ("flatten": block references expanded,
curves flattened to 0.02 units). Prints the seconds it took, without the interpreter's
start-up and imports, and the number of polylines.

    python3 ezdxf_peer.py read|flatten FILE"""
import sys
import time

import ezdxf
from ezdxf import path as ezpath

CURVES = {"LWPOLYLINE", "POLYLINE", "ARC", "CIRCLE", "ELLIPSE", "SPLINE"}


def polylines(entities, out):
    for e in entities:
        kind = e.dxftype()
        if kind == "INSERT":
            try:
                polylines(e.virtual_entities(), out)
            except Exception:
                pass
        elif kind == "LINE":
            out.append([(e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)])
        elif kind in CURVES:
            try:
                p = ezpath.make_path(e)
            except Exception:
                continue
            for sub in p.sub_paths():
                pts = [(v.x, v.y) for v in sub.flattening(0.02)]
                if len(pts) >= 2:
                    out.append(pts)


def main():
    mode, path = sys.argv[1], sys.argv[2]
    start = time.perf_counter()
    doc = ezdxf.readfile(path)
    out = []
    if mode == "flatten":
        polylines(doc.modelspace(), out)
    print(f"{time.perf_counter() - start:.6f} {len(out)}")


main()
