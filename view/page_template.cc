/*
 * Holds the fixed text of an HTML page in five pieces, meant to be written in the order they stand
 * here, with the title, the heading, the graph's data and the kind names in the gaps. The page's
 * script takes its graph from a global named VIEW. If VIEW is aggregated, the script builds tables
 * of counts and stops; otherwise it sorts the nodes, builds child and parent lists and draws on a
 * canvas. Mouse, filter and slider handlers change a shared state of scales, offsets, chosen
 * element and cycle, then request a redraw, which reads that state afresh.
 */
#include "view/page_template.h"

// The page needs nothing from the network: style and script are inline, the fonts are the
// browser's own, and the graph's data is one script of number arrays written between the parts.

const char kPageBeforeTitle[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)PAGE";

// The text before this piece lands in the title and the text after it in the heading, so both must
// already be escaped for HTML. The canvas is positioned absolutely so that its own size does not
// push on the stage box, which resize() measures to size the canvas. The tooltip ignores the
// pointer, or it would take mouse moves meant for the canvas; its fixed position matches the
// client coordinates hover() sets, and white-space pre shows the line breaks of tooltipText(). The
// self-test result is hidden but stays readable in the DOM.
const char kPageBeforeHeading[] = R"PAGE(</title>
<style>
html, body { margin: 0; height: 100%; font: 13px system-ui, sans-serif; color: #222; }
body { display: flex; flex-direction: column; overflow: hidden; }
#bar { flex: none; display: flex; flex-wrap: wrap; align-items: center; gap: 6px 16px;
       padding: 6px 10px; border-bottom: 1px solid #ccc; background: #f7f7f7; }
#bar h1 { font-size: 14px; margin: 0; max-width: 40em; overflow: hidden; text-overflow: ellipsis;
          white-space: nowrap; font-family: ui-monospace, monospace; font-weight: normal; }
#bar label { display: flex; align-items: center; gap: 4px; }
#cycle { width: 16em; }
#legend span { display: inline-block; width: 10px; height: 10px; margin: 0 3px 0 8px; vertical-align: -1px; }
#stage { position: relative; flex: auto; min-height: 0; }
#canvas { position: absolute; left: 0; top: 0; cursor: grab; }
#canvas.dragging { cursor: grabbing; }
#tooltip { position: fixed; display: none; pointer-events: none; white-space: pre; z-index: 2;
           background: #fffff0; border: 1px solid #888; padding: 4px 6px; box-shadow: 1px 1px 4px #0003; }
#note { flex: none; padding: 3px 10px; color: #555; border-top: 1px solid #ddd; font-size: 12px; }
.counts { margin: 12px; border-collapse: collapse; }
.counts td, .counts th { border: 1px solid #ccc; padding: 2px 8px; text-align: right; }
#selftest-result { display: none; }
</style>
</head>
<body>
<div id="bar">
<h1 id="title">)PAGE";

// These elements stand ahead of the scripts because the script looks them up by id as it runs, so
// an id changed here must change there too. The cycle slider starts at -1, which the script reads
// as no cycle picked, and its maximum is raised later to the last finish. A node with start 2 and
// finish 5 runs in cycles 2 to 4; one that starts and finishes at 2 still counts as running at 2.
// The piece ends inside an open script element, where the data must define VIEW.
const char kPageBeforeData[] = R"PAGE(</h1>
<span id="node-count"></span>
<label id="filter-box">element <select id="filter"></select></label>
<label id="cycle-box">cycle <input id="cycle" type="range" min="-1" max="0" value="-1"> <span id="cycle-label"></span></label>
<button id="fit" type="button">fit</button>
<span id="status"></span>
<span id="legend"></span>
</div>
<div id="stage"><canvas id="canvas"></canvas></div>
<div id="tooltip"></div>
<div id="note"></div>
<pre id="selftest-result"></pre>
<script>
)PAGE";

// Closes the data script and starts the page's own, which stops at an unfinished assignment: one
// JavaScript expression must follow, indexable by kind number, and the next piece ends the
// statement. A kind without an entry is shown as its number. In VIEW, vertices count from 0,
// though the tooltip prints them from 1. The child lists lie end to end in vertex order, so child
// counts 2, 0, 1 give offsets 0, 2, 2, 3, and the one child of vertex 2 is at index 2. Without
// start values the graph counts as unscheduled and the slider is hidden.
const char kPageAfterData[] = R"PAGE(</script>
<script>
"use strict";
(function () {
  const V = VIEW;
  const $ = (id) => document.getElementById(id);
  const kindNames = )PAGE";

// Sorting by level and then stably by stage makes each stage one run of drawn with rising levels,
// which lowerBound() needs for both drawing and hit tests. Shades come in threes per element:
// colour index 2 uses 6 to 8, and grey is last. Zooming holds the point under the pointer: with mx
// 300 and ox 100, doubling the scale moves ox to -100. In drawPixels() a row value of 0 means
// empty, which no opaque shade equals. showAggregate() is called early, so it must not use a const
// or let declared after that call.
const char kPageAfterKindNames[] = R"PAGE(;
  const kindName = (k) => (kindNames[k] !== undefined ? kindNames[k] : "kind " + k);
  // Drawing units and box size of the xfig drawing: column = stage, row = level.
  const COL = 1050, ROW = 600, BOX_W = 700, BOX_H = 300;
  const fmt = (x) => x.toLocaleString("en-US");

  $("note").textContent = "Drag to pan, wheel to zoom (with shift: levels only), hover a node for its details. " +
      "Graphs of up to " + fmt(V.nodeLimit) + " nodes are drawn node by node; larger ones are shown per stage.";

  // Element colours: a fixed palette, then hues spread by the golden angle.
  const palette = [[78, 121, 167], [242, 142, 43], [225, 87, 89], [118, 183, 178], [89, 161, 79],
                   [237, 201, 72], [176, 122, 161], [255, 157, 167], [156, 117, 95], [186, 176, 172],
                   [31, 119, 180], [148, 103, 189]];
  function hslToRgb(h, s, l) {
    const f = (n) => {
      const k = (n + h / 30) % 12, a = s * Math.min(l, 1 - l);
      return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
    };
    return [f(0), f(8), f(4)];
  }
  const elementRgb = (e) => (e < palette.length ? palette[e] : hslToRgb((e * 137.508) % 360, 0.6, 0.5));
  const mix = (rgb, t) => rgb.map((c) => Math.round(c + (255 - c) * t));
  const css = (rgb) => "rgb(" + rgb[0] + "," + rgb[1] + "," + rgb[2] + ")";

  if (V.aggregated) { showAggregate(); return; }

  const n = V.vertices;
  const el = V.element ? (v) => V.element[v] : () => 0;
  const scheduled = !!V.start;

  // Drawn nodes (all but the root) sorted by stage, then level: two stable counting sorts.
  let drawnCount = 0, minStage = Infinity, maxStage = -Infinity, minLevel = Infinity, maxLevel = -Infinity;
  for (let v = 0; v < n; v++) {
    if (v === V.root) continue;
    drawnCount++;
    minStage = Math.min(minStage, V.stage[v]); maxStage = Math.max(maxStage, V.stage[v]);
    minLevel = Math.min(minLevel, V.level[v]); maxLevel = Math.max(maxLevel, V.level[v]);
  }
  if (drawnCount === 0) { minStage = maxStage = minLevel = maxLevel = 0; }
  function countingSort(items, key, low, high) {
    const begin = new Int32Array(high - low + 2);
    for (const v of items) begin[key[v] - low + 1]++;
    for (let i = 1; i < begin.length; i++) begin[i] += begin[i - 1];
    const out = new Int32Array(items.length), fill = begin.slice();
    for (const v of items) out[fill[key[v] - low]++] = v;
    return [out, begin];
  }
  const all = new Int32Array(drawnCount);
  for (let v = 0, k = 0; v < n; v++) if (v !== V.root) all[k++] = v;
  const byLevel = countingSort(all, V.level, minLevel, maxLevel)[0];
  const [drawn, stageBegin] = countingSort(byLevel, V.stage, minStage, maxStage);

  // Child lists as offsets, and the parent lists built from them.
  const childBegin = new Int32Array(n + 1);
  for (let v = 0; v < n; v++) childBegin[v + 1] = childBegin[v] + V.childCount[v];
  const parentBegin = new Int32Array(n + 1);
  for (const c of V.child) parentBegin[c + 1]++;
  for (let v = 0; v < n; v++) parentBegin[v + 1] += parentBegin[v];
  const parent = new Int32Array(V.child.length), parentFill = parentBegin.slice(0, n);
  for (let v = 0; v < n; v++) {
    for (let k = childBegin[v]; k < childBegin[v + 1]; k++) parent[parentFill[V.child[k]]++] = v;
  }

  // Elements present, with their node counts, for the filter and the legend.
  const elementCount = new Map();
  for (const v of all) elementCount.set(el(v), (elementCount.get(el(v)) || 0) + 1);
  const elements = [...elementCount.keys()].sort((a, b) => a - b);
  const colourIndex = new Map(elements.map((e, i) => [e, i]));
  // Per element three shades (full, done, not yet started), then one grey for filtered-out nodes.
  const shades = [];
  for (const e of elements) { const rgb = elementRgb(e); shades.push(rgb, mix(rgb, 0.55), mix(rgb, 0.85)); }
  shades.push([232, 232, 232]);
  const GREY = shades.length - 1;
  const shadeCss = shades.map(css);
  const shadePixel = new Uint32Array(shades.map((c) => (255 << 24 | c[2] << 16 | c[1] << 8 | c[0]) >>> 0));

  let filterElement = null;  // null: every element
  let cycle = null;          // null: no cycle picked
  const runsAt = (v, c) => V.start[v] === c || (V.start[v] <= c && c < V.finish[v]);
  function shadeOf(v) {
    const e = el(v);
    if (filterElement !== null && e !== filterElement) return GREY;
    const base = 3 * colourIndex.get(e);
    if (cycle === null || runsAt(v, cycle)) return base;
    return V.finish[v] <= cycle ? base + 1 : base + 2;
  }

  // ---- view transform: screen x = world x * sx + ox, screen y = world y * sy + oy ----
  // The two axes scale apart: FFT graphs have far more levels than stages, and fitting both
  // directions to the window keeps the stages apart when the levels are packed tight.
  const canvas = $("canvas"), ctx = canvas.getContext("2d");
  let sx = 1, sy = 1, ox = 0, oy = 0, width = 1, height = 1, dpr = 1;
  let fitSx = 1, fitSy = 1;
  function resize() {
    const box = $("stage").getBoundingClientRect();
    width = Math.max(1, Math.floor(box.width)); height = Math.max(1, Math.floor(box.height));
    // The canvas holds device pixels, so that boxes and text stay sharp on high-density screens;
    // the view works in CSS pixels.
    dpr = window.devicePixelRatio || 1;
    canvas.width = Math.round(width * dpr); canvas.height = Math.round(height * dpr);
    canvas.style.width = width + "px"; canvas.style.height = height + "px";
  }
  function fit() {
    const w = (maxStage - minStage) * COL + BOX_W, h = (maxLevel - minLevel) * ROW + BOX_H;
    fitSx = width / w * 0.94; fitSy = height / h * 0.94;
    sx = fitSx; sy = fitSy;
    ox = (width - w * sx) / 2 - minStage * COL * sx;
    oy = (height - h * sy) / 2 - minLevel * ROW * sy;
  }
  const MAX_SCALE = 2;

  // Index range in `drawn` of stage s and levels [l0, l1].
  function lowerBound(lo, hi, level) {
    while (lo < hi) { const mid = (lo + hi) >> 1; if (V.level[drawn[mid]] < level) lo = mid + 1; else hi = mid; }
    return lo;
  }
  function stageRange(s) {
    if (s < minStage || s > maxStage) return [0, 0];
    return [stageBegin[s - minStage], stageBegin[s - minStage + 1]];
  }

  // ---- drawing ----
  let pending = false;
  function requestDraw() { if (!pending) { pending = true; requestAnimationFrame(() => { pending = false; draw(); }); } }
  const onScreen = new Uint8Array(n);
  function visibleNodes() {
    const s0 = Math.max(minStage, Math.ceil((-ox / sx - BOX_W) / COL)), s1 = Math.min(maxStage, Math.floor((width - ox) / sx / COL));
    const l0 = Math.ceil((-oy / sy - BOX_H) / ROW), l1 = Math.floor((height - oy) / sy / ROW);
    const list = [];
    for (let s = s0; s <= s1; s++) {
      const [b, e] = stageRange(s);
      for (let i = lowerBound(b, e, l0); i < e && V.level[drawn[i]] <= l1; i++) list.push(drawn[i]);
    }
    return list;
  }
  function draw() {
    const list = visibleNodes();
    const bw = BOX_W * sx, bh = BOX_H * sy;
    if (bw < 3 || bh < 2) { drawPixels(list, bw, bh); return; }
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, width, height);
    const x = (v) => V.stage[v] * COL * sx + ox, y = (v) => V.level[v] * ROW * sy + oy;
    if (bw >= 6 && bh >= 2 && list.length < 100000) {
      for (const v of list) onScreen[v] = 1;
      ctx.strokeStyle = "#9aa"; ctx.lineWidth = 1; ctx.beginPath();
      const edge = (a, b) => {
        if (V.stage[b] < V.stage[a]) { ctx.moveTo(x(a), y(a) + bh / 2); ctx.lineTo(x(b) + bw, y(b) + bh / 2); }
        else { ctx.moveTo(x(a) + bw, y(a) + bh / 2); ctx.lineTo(x(b), y(b) + bh / 2); }
      };
      for (const v of list) {
        for (let k = childBegin[v]; k < childBegin[v + 1]; k++) if (V.child[k] !== V.root) edge(v, V.child[k]);
        for (let k = parentBegin[v]; k < parentBegin[v + 1]; k++) {
          const p = parent[k];
          if (p !== V.root && !onScreen[p]) edge(p, v);
        }
      }
      ctx.stroke();
      for (const v of list) onScreen[v] = 0;
    }
    // One fill per shade keeps the canvas state changes few.
    const byShade = shades.map(() => []);
    for (const v of list) byShade[shadeOf(v)].push(v);
    byShade.forEach((group, s) => {
      if (group.length === 0) return;
      ctx.fillStyle = shadeCss[s]; ctx.beginPath();
      for (const v of group) ctx.rect(x(v), y(v), bw, bh);
      ctx.fill();
    });
    if (bw >= 12 && bh >= 6) {
      ctx.strokeStyle = "#555"; ctx.lineWidth = 1; ctx.beginPath();
      for (const v of list) ctx.rect(x(v), y(v), bw, bh);
      ctx.stroke();
    }
    if (cycle !== null) {
      ctx.strokeStyle = "#000"; ctx.lineWidth = 2.5; ctx.beginPath();
      for (const v of list) if (runsAt(v, cycle) && shadeOf(v) !== GREY) ctx.rect(x(v), y(v), bw, bh);
      ctx.stroke();
    }
    if (bw >= 48 && bh >= 10) {
      ctx.fillStyle = "#000"; ctx.textAlign = "center"; ctx.textBaseline = "middle";
      ctx.font = Math.min(14, Math.floor(bh * 0.5)) + "px system-ui, sans-serif";
      for (const v of list) {
        const label = V.size[v] > 0 ? kindName(V.kind[v]) + " " + V.size[v] : kindName(V.kind[v]);
        ctx.fillText(label, x(v) + bw / 2, y(v) + bh / 2);
      }
    }
  }
  // Far out, boxes are pixels: writing them into an image is much faster than a path of rectangles.
  // The nodes of one stage share their columns, so each stage first marks the rows its nodes cover
  // and then fills those rows across the stage's width: the cost is one pass over the nodes plus at
  // most one write per pixel of the window.
  let image = null, rowShade = null;
  function drawPixels(list, bw, bh) {
    // In device pixels: putImageData ignores the canvas transform.
    const W = canvas.width, H = canvas.height;
    if (!image || image.width !== W || image.height !== H) {
      image = ctx.createImageData(W, H);
      rowShade = new Uint32Array(H);
    }
    const pixels = new Uint32Array(image.data.buffer);
    pixels.fill(0xffffffff);
    const w = Math.max(1, Math.round(bw * dpr)), h = Math.max(1, Math.round(bh * dpr));
    for (let i = 0; i < list.length;) {
      const s = V.stage[list[i]];
      let low = H, high = -1;
      for (; i < list.length && V.stage[list[i]] === s; i++) {
        const v = list[i], py = Math.floor((V.level[v] * ROW * sy + oy) * dpr), colour = shadePixel[shadeOf(v)];
        const y0 = Math.max(0, py), y1 = Math.min(H, py + h);
        for (let yy = y0; yy < y1; yy++) rowShade[yy] = colour;
        if (y0 < y1) { low = Math.min(low, y0); high = Math.max(high, y1 - 1); }
      }
      const px = Math.floor((s * COL * sx + ox) * dpr), x0 = Math.max(0, px), x1 = Math.min(W, px + w);
      for (let yy = low; yy <= high; yy++) {
        if (rowShade[yy] !== 0 && x0 < x1) pixels.fill(rowShade[yy], yy * W + x0, yy * W + x1);
        rowShade[yy] = 0;
      }
    }
    ctx.putImageData(image, 0, 0);
  }

  // ---- hit test and tooltip ----
  // The node under a world position, or -1: boxes sit on a grid, so the cell names the stage and level.
  function nodeAt(wx, wy) {
    const s = Math.floor(wx / COL), l = Math.floor(wy / ROW);
    if (wx - s * COL > BOX_W || wy - l * ROW > BOX_H) return -1;
    const [b, e] = stageRange(s);
    const i = lowerBound(b, e, l);
    return i < e && V.level[drawn[i]] === l ? drawn[i] : -1;
  }
  function tooltipText(v) {
    const lines = [kindName(V.kind[v]) + ", vertex " + (v + 1), "size " + V.size[v],
                   "stage " + V.stage[v] + ", level " + V.level[v], "element " + el(v),
                   scheduled ? "start cycle " + V.start[v] + ", finish " + V.finish[v] : "start cycle: not scheduled",
                   "weight " + V.weight[v]];
    return lines.join("\n");
  }
  const tooltip = $("tooltip");
  function hover(clientX, clientY) {
    const r = canvas.getBoundingClientRect();
    const v = nodeAt((clientX - r.left - ox) / sx, (clientY - r.top - oy) / sy);
    if (v < 0) { tooltip.style.display = "none"; return; }
    tooltip.textContent = tooltipText(v);
    tooltip.style.display = "block";
    const tw = tooltip.offsetWidth, th = tooltip.offsetHeight;
    tooltip.style.left = Math.min(clientX + 14, window.innerWidth - tw - 4) + "px";
    tooltip.style.top = Math.min(clientY + 14, window.innerHeight - th - 4) + "px";
  }

  // ---- pan and zoom ----
  let drag = null;
  canvas.addEventListener("mousedown", (e) => {
    if (e.button !== 0) return;
    drag = { x: e.clientX, y: e.clientY, ox, oy };
    canvas.classList.add("dragging");
    tooltip.style.display = "none";
    e.preventDefault();
  });
  window.addEventListener("mousemove", (e) => {
    if (drag) {
      ox = drag.ox + e.clientX - drag.x; oy = drag.oy + e.clientY - drag.y;
      requestDraw();
    } else if (e.target === canvas) {
      hover(e.clientX, e.clientY);
    }
  });
  window.addEventListener("mouseup", () => { drag = null; canvas.classList.remove("dragging"); });
  canvas.addEventListener("mouseleave", () => { if (!drag) tooltip.style.display = "none"; });
  canvas.addEventListener("wheel", (e) => {
    e.preventDefault();
    const r = canvas.getBoundingClientRect(), mx = e.clientX - r.left, my = e.clientY - r.top;
    // The wheel zooms both directions; with shift held it zooms the levels alone.
    const factor = Math.exp(-e.deltaY * 0.002);
    const nextSx = e.shiftKey ? sx : Math.min(MAX_SCALE, Math.max(fitSx / 8, sx * factor));
    const nextSy = Math.min(MAX_SCALE, Math.max(fitSy / 8, sy * factor));
    ox = mx - (mx - ox) * nextSx / sx; oy = my - (my - oy) * nextSy / sy;
    sx = nextSx; sy = nextSy;
    tooltip.style.display = "none";
    requestDraw();
  }, { passive: false });
  $("fit").addEventListener("click", () => { fit(); requestDraw(); });
  window.addEventListener("resize", () => { resize(); fit(); requestDraw(); });

  // ---- filter by element ----
  const filter = $("filter");
  filter.add(new Option("all (" + fmt(drawnCount) + ")", "all"));
  for (const e of elements) filter.add(new Option(e + " (" + fmt(elementCount.get(e)) + ")", String(e)));
  function shownCount() {
    return filterElement === null ? drawnCount : elementCount.get(filterElement) || 0;
  }
  function showStatus() {
    $("status").textContent = filterElement === null ? "" :
        "element " + filterElement + ": " + fmt(shownCount()) + " of " + fmt(drawnCount) + " nodes";
  }
  filter.addEventListener("change", () => {
    filterElement = filter.value === "all" ? null : Number(filter.value);
    showStatus(); showCycle(); requestDraw();
  });
  if (elements.length <= 1) $("filter-box").style.display = "none";
  $("legend").innerHTML = elements.length > 1 && elements.length <= 16
      ? elements.map((e) => '<span style="background:' + css(elementRgb(e)) + '"></span>' + e).join("") : "";

  // ---- cycle slider ----
  const slider = $("cycle");
  let lastCycle = 0;
  if (scheduled) for (const v of all) lastCycle = Math.max(lastCycle, V.finish[v]);
  slider.max = String(lastCycle);
  function runningCount(c) {
    let k = 0;
    for (const v of all) if (runsAt(v, c) && (filterElement === null || el(v) === filterElement)) k++;
    return k;
  }
  function showCycle() {
    $("cycle-label").textContent = cycle === null ? "all cycles" :
        cycle + " of " + lastCycle + ": " + fmt(runningCount(cycle)) + " running";
  }
  slider.addEventListener("input", () => {
    const c = Number(slider.value);
    cycle = c < 0 ? null : c;
    showCycle(); requestDraw();
  });
  if (!scheduled) $("cycle-box").style.display = "none";

  $("node-count").textContent = fmt(drawnCount) + " nodes";
  resize(); fit(); showStatus(); showCycle(); draw();
  const readyMs = performance.now();

  // ---- self-test: #selftest[&vertex=V][&element=E][&cycle=C] ----
  // Drives the page with dispatched mouse and form events, as a user would, and writes what it saw
  // into #selftest-result as key=value lines, for a headless browser to read from the DOM.
  window.addEventListener("load", () => {
    const hash = location.hash.slice(1).split("&");
    if (hash[0] !== "selftest") return;
    const param = (name, dflt) => {
      const p = hash.find((s) => s.startsWith(name + "="));
      return p ? Number(p.slice(name.length + 1)) : dflt;
    };
    const out = [];
    const put = (k, val) => out.push(k + "=" + String(val).replace(/\n/g, "|"));
    put("nodes", drawnCount);
    put("ready_ms", Math.round(readyMs));
    const timed = (f) => { const t0 = performance.now(); f(); return (performance.now() - t0).toFixed(1); };
    put("draw_fit_ms", timed(draw));
    put("node_count_text", $("node-count").textContent);
    put("elements", elements.join(","));
    put("canvas", canvas.width + "x" + canvas.height + " for " + width + "x" + height);
    const r = canvas.getBoundingClientRect();
    const mouse = (type, x, y, target) => (target || canvas).dispatchEvent(new MouseEvent(type,
        { clientX: r.left + x, clientY: r.top + y, button: 0, bubbles: true, cancelable: true }));

    const scaleBefore = sx;
    canvas.dispatchEvent(new WheelEvent("wheel", { clientX: r.left + width / 2, clientY: r.top + height / 2,
                                                   deltaY: -200, bubbles: true, cancelable: true }));
    put("zoom", (sx / scaleBefore).toFixed(3));
    const levelsBefore = [sx, sy];
    canvas.dispatchEvent(new WheelEvent("wheel", { clientX: r.left + width / 2, clientY: r.top + height / 2,
                                                   deltaY: -200, shiftKey: true, bubbles: true, cancelable: true }));
    put("shift_zoom", (sx / levelsBefore[0]).toFixed(3) + "," + (sy / levelsBefore[1]).toFixed(3));
    const panFrom = [ox, oy];
    mouse("mousedown", 100, 100); mouse("mousemove", 160, 130); mouse("mouseup", 160, 130);
    put("pan", Math.round(ox - panFrom[0]) + "," + Math.round(oy - panFrom[1]));

    // Zoom onto the chosen node so that its box is large, then hover its centre.
    let target = param("vertex", drawnCount > 0 ? all[0] : -1);
    if (!(Number.isInteger(target) && target >= 0 && target < n && target !== V.root)) {
      put("error", "vertex " + target + " is not a drawn node");
      target = -1;
    }
    if (target >= 0) {
      sx = sy = 0.1;
      ox = width / 2 - (V.stage[target] * COL + BOX_W / 2) * sx;
      oy = height / 2 - (V.level[target] * ROW + BOX_H / 2) * sy;
      put("draw_zoomed_ms", timed(draw));
      mouse("mousemove", width / 2, height / 2);
      put("tooltip_shown", tooltip.style.display === "block");
      put("tooltip", tooltip.textContent);
      // Between two columns there is no node: the tooltip goes away.
      mouse("mousemove", width / 2 + (BOX_W / 2 + 150) * sx, height / 2);
      put("tooltip_after_gap", tooltip.style.display === "block");
    }
    const e = param("element", target >= 0 ? el(target) : 0);
    filter.value = String(e);
    filter.dispatchEvent(new Event("change", { bubbles: true }));
    put("filter", filter.value);
    put("shown", shownCount());
    put("status", $("status").textContent);
    if (scheduled) {
      slider.value = String(param("cycle", target >= 0 ? V.start[target] : 0));
      slider.dispatchEvent(new Event("input", { bubbles: true }));
      put("cycle", cycle);
      put("running", runningCount(cycle));
      put("cycle_label", $("cycle-label").textContent);
    }
    // Leave the page showing everything with the tooltip up, which makes a useful screenshot.
    filter.value = "all";
    filter.dispatchEvent(new Event("change", { bubbles: true }));
    fit(); draw();
    if (target >= 0) {
      const tx = (V.stage[target] * COL + BOX_W / 2) * sx + ox, ty = (V.level[target] * ROW + BOX_H / 2) * sy + oy;
      mouse("mousemove", tx, ty);
    }
    put("done", 1);
    $("selftest-result").textContent = out.join("\n") + "\n";
  });

  // A graph too large to draw node by node: counts per stage and per element in tables.
  function showAggregate() {
    let total = 0;
    for (const c of V.stageCount) total += c;
    $("node-count").textContent = fmt(total) + " nodes";
    $("filter-box").style.display = "none";
    $("cycle-box").style.display = "none";
    $("fit").style.display = "none";
    $("status").textContent = "more than the limit of " + fmt(V.nodeLimit) + " nodes: shown per stage";
    $("note").textContent = "Graphs of up to " + fmt(V.nodeLimit) + " nodes are drawn node by node; this one has " +
        fmt(total) + ", so it is shown as counts per stage and per element.";
    let rows = "<tr><th>stage</th><th>nodes</th><th>work</th></tr>";
    V.stageCount.forEach((c, i) => {
      if (c > 0) rows += "<tr><td>" + (V.firstStage + i) + "</td><td>" + fmt(c) + "</td><td>" + fmt(V.stageWork[i]) + "</td></tr>";
    });
    let elementRows = "<tr><th>element</th><th>nodes</th></tr>";
    V.elementIds.forEach((e, i) => {
      elementRows += '<tr><td><span style="color:' + css(elementRgb(e)) + '">&#9632;</span> ' + e + "</td><td>" + fmt(V.elementCount[i]) + "</td></tr>";
    });
    const stage = $("stage");
    stage.style.overflow = "auto";
    stage.innerHTML = '<div style="display:flex;align-items:flex-start"><table id="aggregate" class="counts">' + rows +
        '</table><table id="aggregate-elements" class="counts">' + elementRows + "</table></div>";
    window.addEventListener("load", () => {
      if (location.hash.slice(1).split("&")[0] !== "selftest") return;
      $("selftest-result").textContent = "nodes=" + total + "\naggregated=true\nstages=" +
          V.stageCount.filter((c) => c > 0).length + "\ndone=1\n";
    });
  }
})();
</script>
</body>
</html>
)PAGE";
