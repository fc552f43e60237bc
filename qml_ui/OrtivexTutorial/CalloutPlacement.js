.pragma library

// Where the callout card goes beside its anchor. Pure: sizes in, position out.
//   a        anchor {x, y, width, height}
//   w, h     card size
//   ow, oh   overlay size
//   avoid    rectangles the card should not cover (tool dock, step rail ...)
//   big      the anchor covers most of the window (the 3D view): the card may
//            lie inside it, near its bottom edge
// Returns {x, y} in whole pixels: the first candidate with the least overlap
// with the obstacles, each candidate kept 24 px inside the overlay.

var lg = 24
var margin = 24

function overlapArea(x, y, w, h, r) {
    var ix = Math.max(0, Math.min(x + w, r.x + r.width) - Math.max(x, r.x))
    var iy = Math.max(0, Math.min(y + h, r.y + r.height) - Math.max(y, r.y))
    return ix * iy
}

function place(a, w, h, ow, oh, avoid, big) {
    avoid = avoid || []
    function clampX(v) { return Math.max(margin, Math.min(ow - w - margin, v)) }
    function clampY(v) { return Math.max(margin, Math.min(oh - h - margin, v)) }

    var cx
    if (a.x + a.width + lg + w + margin <= ow)
        cx = a.x + a.width + lg
    else if (a.x - w - lg >= margin)
        cx = a.x - w - lg
    else if (big)
        cx = clampX(a.x + a.width - w - lg)
    else
        cx = clampX(a.x + a.width / 2 - w / 2)

    var cy
    if (big) {
        cy = clampY(a.y + a.height - h - lg)
    } else {
        if (a.y + a.height + lg + h + margin <= oh)
            cy = a.y + a.height + lg
        else if (a.y - h - lg >= margin)
            cy = a.y - h - lg
        else
            cy = a.y + a.height / 2 - h / 2
        cy = clampY(cy)
    }

    var obstacles = avoid.slice()
    if (!big)
        obstacles.push({ x: a.x - lg / 2, y: a.y - lg / 2, width: a.width + lg, height: a.height + lg })

    var candidates = [{ x: cx, y: cy }]
    var i
    if (big) {
        var l = a.x + lg, r = a.x + a.width - w - lg, t = a.y + lg, b = a.y + a.height - h - lg
        for (i = 0; i < avoid.length; ++i) {
            var p = avoid[i]
            candidates.push({ x: p.x - w - lg, y: b })
            candidates.push({ x: p.x + p.width + lg, y: b })
        }
        candidates.push({ x: l, y: b }, { x: r, y: t }, { x: l, y: t }, { x: a.x + (a.width - w) / 2, y: b })
    } else {
        var xs = [a.x + a.width + lg, a.x - w - lg]
        var mx = a.x + a.width / 2, my = a.y + a.height / 2
        for (i = 0; i < avoid.length; ++i) {
            var q = avoid[i]
            if (mx >= q.x && mx <= q.x + q.width && my >= q.y && my <= q.y + q.height) {
                xs.push(q.x - w - lg, q.x + q.width + lg)
                break
            }
        }
        xs.push(a.x + a.width / 2 - w / 2)
        var ys = [a.y + a.height / 2 - h / 2, a.y + a.height + lg, a.y - h - lg]
        for (i = 0; i < xs.length; ++i)
            for (var j = 0; j < ys.length; ++j)
                candidates.push({ x: xs[i], y: ys[j] })
    }

    var best = null, bestCost = Infinity
    for (i = 0; i < candidates.length; ++i) {
        var c = { x: clampX(candidates[i].x), y: clampY(candidates[i].y) }
        var cost = 0
        for (var k = 0; k < obstacles.length; ++k)
            cost += overlapArea(c.x, c.y, w, h, obstacles[k])
        if (cost < bestCost) {
            best = c
            bestCost = cost
            if (cost === 0)
                break
        }
    }
    return { x: Math.round(best.x), y: Math.round(best.y) }
}
