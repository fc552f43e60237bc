#!/usr/bin/env python3
# Writes the training case's sample head (tests/data/backend/demo-tutorial.json,
# "meshes/rur-head.ply"): python3 scripts/make-training-head.py OUT.ply
# A small head scan with the traits of a real one: an ellipsoid skull with a
# forehead and occiput, scanner noise (0.12 mm), an oblique open neck rim, a stray point
# and a scanner pose (offset and tilted). Binary little-endian PLY in mm.
import math, random, struct, sys
random.seed(147)
nlat, nlon = 128, 200
A, B, C = 60.0, 72.0, 64.0          # an infant's head: half width, length, height (mm)
verts = []
rows = []
for i in range(nlat + 1):
    # from the crown (theta=0) down past the equator to the neck
    theta = i * (math.pi * 0.80) / nlat
    row = []
    for j in range(nlon):
        phi = 2 * math.pi * j / nlon
        x = A * math.sin(theta) * math.cos(phi)
        y = B * math.sin(theta) * math.sin(phi)
        z = C * math.cos(theta)
        # flatter forehead, rounder occiput
        if y > 0: y *= 0.96
        else: y *= 1.03
        # an oblique cut: the rim drops towards the back
        row.append([x, y, z])
    rows.append(row)
# oblique rim: the last ring is pulled onto a tilted plane
for j, p in enumerate(rows[-1]):
    p[2] = -C * 0.78 + 0.18 * p[1]
for i in range(1, nlat + 1):
    for p in rows[i]:
        n = math.sqrt(p[0]**2 + p[1]**2 + p[2]**2) or 1
        r = random.gauss(0.0, 0.12)
        p[0] += r * p[0] / n; p[1] += r * p[1] / n; p[2] += r * p[2] / n
top = [0.0, 0.0, C]
verts.append(top)
index = {}
for i in range(1, nlat + 1):
    for j in range(nlon):
        index[(i, j)] = len(verts)
        verts.append(rows[i][j])
faces = []
for j in range(nlon):
    faces.append((0, index[(1, j)], index[(1, (j + 1) % nlon)]))
for i in range(1, nlat):
    for j in range(nlon):
        a = index[(i, j)]; b = index[(i, (j + 1) % nlon)]
        c = index[(i + 1, j)]; d = index[(i + 1, (j + 1) % nlon)]
        faces.append((a, c, d)); faces.append((a, d, b))
# a stray point the scanner caught, used by no face
verts.append([140.0, -60.0, -20.0])
# the scanner's pose: tilted 9 degrees about x, turned 14 about z, moved
ax, az = math.radians(9), math.radians(14)
def pose(p):
    x, y, z = p
    y, z = y * math.cos(ax) - z * math.sin(ax), y * math.sin(ax) + z * math.cos(ax)
    x, y = x * math.cos(az) - y * math.sin(az), x * math.sin(az) + y * math.cos(az)
    return (x + 31.0, y - 212.0, z + 118.0)
verts = [pose(p) for p in verts]
out = bytearray()
out += ("ply\nformat binary_little_endian 1.0\ncomment generated training head\n"
        "element vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
        "element face %d\nproperty list uchar int vertex_indices\nend_header\n" % (len(verts), len(faces))).encode()
for v in verts:
    out += struct.pack('<3f', *v)
for f in faces:
    out += struct.pack('<B3i', 3, *f)
open(sys.argv[1], 'wb').write(out)
# twice the area over the triangle count: the mean edge the density check reads
area = 0.0
for a, b, c in faces:
    p, q, r = verts[a], verts[b], verts[c]
    u = [q[i] - p[i] for i in range(3)]; v = [r[i] - p[i] for i in range(3)]
    n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    area += 0.5 * math.sqrt(sum(x * x for x in n))
print(len(verts), len(faces), len(out), 'mean edge %.2f mm' % math.sqrt(2 * area / len(faces)))
