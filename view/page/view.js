"use strict";
// The view page's script. The writer (view/view_page.cc) puts the graph's figures into the JSON
// script #view-meta, the formula into #view-formula and every per-vertex stream into a text script
// #view-s-NAME (base64 of the blocks of view/int_stream.h); this script decodes them into typed
// arrays and draws. Per node it keeps about ten bytes: class, level, element and start cycle; edges,
// twiddle indices and units stay compressed and are decoded a block at a time when needed.
(function () {
  const $ = (id) => document.getElementById(id);
  const loadStart = performance.now();
  const META = JSON.parse($("view-meta").textContent);
  const FORMULA = JSON.parse($("view-formula").textContent);
  $("view-meta").remove();
  $("view-formula").remove();
  const fmt = (x) => { const s = String(Math.round(Number(x) * 1000) / 1000), dot = s.indexOf("."), whole = dot < 0 ? s : s.slice(0, dot);
                       return whole.replace(/\B(?=(\d{3})+(?!\d))/g, ",") + (dot < 0 ? "" : s.slice(dot)); };
  const percent = (x) => (100 * x).toFixed(1) + " %";
  const clamp = (x, lo, hi) => Math.max(lo, Math.min(hi, x));

  // What tests and benchmarks read of the page; the page itself never reads it.
  const probe = { nodes: 0, ready: false, loadMs: 0, decodeMs: 0, drawMs: 0, frames: 0, mode: "", labels: 0,
                  visible: 0, running: 0, pinned: -1, filter: null, cycle: null, z: 0, errors: [] };
  window.vexaView = probe;
  window.addEventListener("error", (e) => { probe.errors.push(String(e.message)); showStatus("script error: " + e.message, true); });

  // ---------------------------------------------------------------- streams
  const B64 = new Int16Array(256).fill(-1);
  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/".split("").forEach((c, i) => { B64[c.charCodeAt(0)] = i; });
  function base64Bytes(text) {
    let length = text.length;
    while (length > 0 && text.charCodeAt(length - 1) === 61) length--;
    const out = new Uint8Array(Math.floor(length * 3 / 4));
    let o = 0, i = 0;
    for (; i + 4 <= length; i += 4) {
      const g = B64[text.charCodeAt(i)] << 18 | B64[text.charCodeAt(i + 1)] << 12 |
                B64[text.charCodeAt(i + 2)] << 6 | B64[text.charCodeAt(i + 3)];
      out[o++] = g >> 16; out[o++] = g >> 8 & 255; out[o++] = g & 255;
    }
    if (length - i >= 2) {
      const g = B64[text.charCodeAt(i)] << 18 | B64[text.charCodeAt(i + 1)] << 12 |
                (length - i > 2 ? B64[text.charCodeAt(i + 2)] << 6 : 0);
      out[o++] = g >> 16;
      if (length - i > 2) out[o++] = g >> 8 & 255;
    }
    return out;
  }
  const MIN_COPY = 3;
  let vp = 0;  // read position of varint()
  function varint(b) {
    let c = b[vp++];
    if (c < 128) return c;
    let x = c & 127, mul = 128;
    do { c = b[vp++]; x += (c & 127) * mul; mul *= 128; } while (c & 128);
    return x;
  }
  // One stream: its bytes and where each block starts.
  class Stream {
    constructor(name) {
      const spec = META.streams[name], el = $("view-s-" + name);
      this.block = spec.block;
      this.bytes = base64Bytes(el.textContent);
      el.remove();
      const starts = [], ends = [], counts = [], lags = [];
      const b = this.bytes;
      vp = 0;
      while (vp < b.length) {
        const length = varint(b), end = vp + length;
        counts.push(varint(b)); lags.push(varint(b)); starts.push(vp); ends.push(end);
        vp = end;
      }
      this.starts = Int32Array.from(starts); this.ends = Int32Array.from(ends); this.counts = Float64Array.from(counts);
      this.lags = Float64Array.from(lags);
      this.blocks = starts.length;
      this.largest = counts.reduce((a, c) => Math.max(a, c), 0);
    }
    // Decodes block k into `out` (room for its values); returns the number of values.
    decode(k, out) {
      const b = this.bytes, end = this.ends[k], count = this.counts[k];
      vp = this.starts[k];
      let i = 0;
      while (vp < end) {
        const tag = varint(b);
        if ((tag & 1) === 0) {
          for (let m = (tag >> 1) + 1; m > 0; m--) {
            const z = varint(b);
            out[i++] = z % 2 === 0 ? z / 2 : -(z + 1) / 2;
          }
        } else {
          let m = (tag >> 1) + MIN_COPY;
          const distance = varint(b), from = i - distance;
          if (distance === 1) { out.fill(out[i - 1], i, i + m); i += m; continue; }
          // The copy may overlap itself: what it has copied is copied again, doubling each time.
          while (m > 0) { const k2 = Math.min(m, i - from); out.copyWithin(i, from, from + k2); i += k2; m -= k2; }
        }
      }
      // Each value was coded less the value `lag` places before it.
      const lag = this.lags[k];
      if (lag > 0) for (let j = lag; j < count; j++) out[j] += out[j - lag];
      return count;
    }
    // One value per vertex, decoded whole into an array of `Type`.
    whole(n, Type) {
      const out = new Type(n), tmp = new Float64Array(Math.max(1, this.largest));
      for (let k = 0, at = 0; k < this.blocks; k++) { const c = this.decode(k, tmp); out.set(tmp.subarray(0, c), at); at += c; }
      return out;
    }
  }
  // A stream decoded a block at a time, the last blocks kept (as 32-bit numbers: edges, twiddle
  // indices and units fit them).
  class BlockCache {
    constructor(stream, keep, perVertexLists) {
      this.s = stream; this.keep = keep; this.lists = perVertexLists; this.cache = new Map();
      this.tmp = new Float64Array(Math.max(1, stream.largest));
    }
    blockOf(k) {
      let got = this.cache.get(k);
      if (got !== undefined) { this.cache.delete(k); this.cache.set(k, got); return got; }
      const count = this.s.decode(k, this.tmp), vals = new Int32Array(count);
      vals.set(this.tmp.subarray(0, count));
      got = { vals, at: null };
      if (this.lists) {
        // Lists of neighbours: a count per vertex, then the distances; `at` points past each count.
        const vertices = Math.min(this.s.block, META.vertices - k * this.s.block);
        got.at = new Int32Array(vertices);
        for (let j = 0, q = 0; j < vertices; j++) { got.at[j] = q + 1; q += 1 + vals[q]; }
      }
      this.cache.set(k, got);
      if (this.cache.size > this.keep) this.cache.delete(this.cache.keys().next().value);
      return got;
    }
    value(v) { const k = Math.floor(v / this.s.block); return this.blockOf(k).vals[v - k * this.s.block]; }
    // The neighbours of v (vertex numbers).
    list(v) {
      const k = Math.floor(v / this.s.block), got = this.blockOf(k), q = got.at[v - k * this.s.block];
      const count = got.vals[q - 1], out = new Array(count);
      for (let i = 0; i < count; i++) out[i] = v + got.vals[q + i];
      return out;
    }
  }

  // ---------------------------------------------------------------- the graph's arrays
  const n = META.vertices, drawn = META.drawn, K = META.elements, NS = META.stageCount, S0 = META.firstStage;
  probe.nodes = drawn;
  const minL = META.minLevel, maxL = META.maxLevel;
  const C = META.classes;
  const clsStage = Int32Array.from(C, (c) => c[0] - S0), clsKind = Int32Array.from(C, (c) => c[1]);
  const clsSize = Int32Array.from(C, (c) => c[2]), clsWeight = Float64Array.from(C, (c) => c[3]);
  const clsDur = Float64Array.from(C, (c) => c[4]), clsBusy = Float64Array.from(C, (c) => c[5]);
  const kinds = META.kinds, sched = META.schedule, topo = META.topology;
  const kindName = (k) => (kinds[k] !== undefined ? kinds[k] : "kind " + k);
  const narrow = (lo, hi) => (lo >= 0 && hi < 256 ? Uint8Array : lo >= 0 && hi < 65536 ? Uint16Array :
                              lo >= -2147483648 && hi < 2147483648 ? Int32Array : Float64Array);
  let cls = null, lev = null, elem = null, start = null, children = null, parents = null, twid = null, units = null;
  const stageBegin = new Int32Array(NS + 1);
  for (let s = 0; s < NS; s++) stageBegin[s + 1] = stageBegin[s] + META.stageNodes[s];
  // Positions sort the drawn nodes by stage, then level. The vertex at each position: runs of
  // consecutive vertex numbers (an FFT graph lists its vertices nearly in that order) or one array.
  let order = null, runPos = null, runVert = null, runCursor = 0;
  if (!META.aggregated) {
    const t0 = performance.now();
    cls = new Stream("cls").whole(n, narrow(0, C.length - 1));
    lev = new Stream("lev").whole(n, narrow(Math.min(minL, 0), maxL));
    if (META.streams.elem) elem = new Stream("elem").whole(n, narrow(0, K - 1));
    if (META.streams.start) start = new Stream("start").whole(n, narrow(-1, sched.makespan));
    children = new BlockCache(new Stream("child"), 48, true);
    parents = new BlockCache(new Stream("parent"), 48, true);
    if (META.streams.twid) twid = new BlockCache(new Stream("twid"), 64, false);
    if (META.streams.unit) units = new BlockCache(new Stream("unit"), 64, false);
    placeNodes();
    probe.decodeMs = performance.now() - t0;
  }
  function placeNodes() {
    const fill = stageBegin.slice(0, NS), lastLevel = new Float64Array(NS).fill(-Infinity);
    const unsorted = new Uint8Array(NS);
    const rp = [], rv = [];
    let lastP = -2, lastV = -2;
    for (let v = 0; v < drawn; v++) {
      const s = clsStage[cls[v]], p = fill[s]++;
      if (lev[v] < lastLevel[s]) unsorted[s] = 1;
      lastLevel[s] = lev[v];
      if (p !== lastP + 1 || v !== lastV + 1) { rp.push(p); rv.push(v); }
      lastP = p; lastV = v;
      if (rp.length > drawn / 8 + 16) break;
    }
    if (rp.length <= drawn / 8 + 16 && !unsorted.includes(1)) {
      const idx = rp.map((_, i) => i).sort((a, b) => rp[a] - rp[b]);
      runPos = new Int32Array(idx.length + 1); runVert = new Int32Array(idx.length + 1);
      idx.forEach((r, i) => { runPos[i] = rp[r]; runVert[i] = rv[r]; });
      runPos[idx.length] = drawn; runVert[idx.length] = -1;
      return;
    }
    order = new Int32Array(drawn);
    const put = stageBegin.slice(0, NS);
    for (let v = 0; v < drawn; v++) order[put[clsStage[cls[v]]]++] = v;
    // Vertex order within a stage is mostly level order; the stages where it is not are sorted.
    for (let s = 0; s < NS; s++) {
      let sorted = true;
      for (let p = stageBegin[s] + 1; p < stageBegin[s + 1] && sorted; p++) sorted = lev[order[p - 1]] <= lev[order[p]];
      if (!sorted) order.subarray(stageBegin[s], stageBegin[s + 1]).sort((a, b) => lev[a] - lev[b] || a - b);
    }
  }
  function vertexAt(p) {
    if (order !== null) return order[p];
    if (p < runPos[runCursor] || p >= runPos[runCursor + 1]) {
      let lo = 0, hi = runPos.length - 2;
      while (lo < hi) { const mid = (lo + hi + 1) >> 1; if (runPos[mid] <= p) lo = mid; else hi = mid - 1; }
      runCursor = lo;
    }
    return runVert[runCursor] + p - runPos[runCursor];
  }
  const levelAt = (p) => lev[vertexAt(p)];
  // First position in [lo, hi) whose level is at least `level`.
  function lowerBound(lo, hi, level) {
    while (lo < hi) { const mid = (lo + hi) >> 1; if (levelAt(mid) < level) lo = mid + 1; else hi = mid; }
    return lo;
  }
  const stageOf = (v) => clsStage[cls[v]];
  const elementOf = elem ? (v) => elem[v] : () => 0;
  const startOf = (v) => (start ? start[v] : -1);
  const finishOf = (v) => startOf(v) + clsDur[cls[v]];
  const runsAt = (v, c) => { const s = startOf(v); return s >= 0 && (s === c || (s <= c && c < s + clsDur[cls[v]])); };
  function positionOf(v) {
    const s = stageOf(v);
    for (let p = lowerBound(stageBegin[s], stageBegin[s + 1], lev[v]); p < stageBegin[s + 1]; p++) if (vertexAt(p) === v) return p;
    return -1;
  }
  function nodeName(v) {
    const c = cls[v], k = clsKind[c], l = lev[v];
    if (k === 2) return kindName(k) + "_" + l + "_" + clsSize[c] + "_" + l;
    if (k === 5) return "T_" + l + "_" + (twid ? twid.value(v) : 0) + "_" + clsSize[c];
    return kindName(k) + "_" + l;
  }
  const isNode = (v) => Number.isInteger(v) && v >= 0 && v < drawn;
  const edgesOf = (cache, v) => (cache && isNode(v) ? cache.list(v).filter(isNode) : []);

  // ---------------------------------------------------------------- colours
  const hexRgb = (h) => [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16)];
  const css = (c) => "rgb(" + c[0] + "," + c[1] + "," + c[2] + ")";
  const towardsWhite = (c, t) => c.map((x) => Math.round(x + (255 - x) * t));
  const pixel = (c) => (255 << 24 | c[2] << 16 | c[1] << 8 | c[0]) >>> 0;
  const luminance = (c) => 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  const GREY = hexRgb(META.filteredOut), GREY_PX = pixel(GREY);
  let palette = "distinct";
  let full = [], faint = [], fullPx = null, faintPx = null, fullCss = [], faintCss = [];
  function setPalette(name) {
    palette = name === "drawing" && META.drawingColours ? "drawing" : "distinct";
    const list = palette === "drawing" ? META.drawingColours : META.colours;
    full = []; faint = [];
    for (let e = 0; e < K; e++) { const c = hexRgb(list[e % list.length]); full.push(c); faint.push(towardsWhite(c, META.notStartedTint)); }
    fullPx = Uint32Array.from(full, pixel); faintPx = Uint32Array.from(faint, pixel);
    fullCss = full.map(css); faintCss = faint.map(css);
  }
  setPalette("distinct");

  // ---------------------------------------------------------------- view state
  let filter = null;     // element shown in colour, the others grey; null: all
  let cycle = null;      // chosen cycle; null: none
  let pinned = -1;       // pinned vertex
  let showCut = false;
  let searchHits = [], searchAt = 0;
  // Colour of node v now: grey when filtered out, faint when it has not started by the cycle.
  function nodePixel(v) {
    const e = elementOf(v);
    if (filter !== null && e !== filter) return GREY_PX;
    if (cycle !== null && startOf(v) > cycle) return faintPx[e];
    return fullPx[e];
  }
  function nodeCss(v) {
    const e = elementOf(v);
    if (filter !== null && e !== filter) return css(GREY);
    if (cycle !== null && startOf(v) > cycle) return faintCss[e];
    return fullCss[e];
  }

  // ---------------------------------------------------------------- canvas and transform
  // World: stage s at x = s * COL, level l at y = (l - minL) * ROW, boxes BOX_W by BOX_H as in the
  // drawing. Screen = world * scale + offset, in CSS pixels of the canvas; the two axes scale apart.
  const COL = 1050, ROW = 600, BOX_W = 700, BOX_H = 300;
  const ML = 60, MT = 22;  // room for the level and stage labels
  const canvas = $("canvas"), ctx = canvas.getContext("2d", { alpha: false });
  let W = 1, H = 1, dpr = 1, sx = 1, sy = 1, ox = 0, oy = 0, fitSx = 1, fitSy = 1, z = 0, zMin = -2, zMax = 10;
  // Columns stop widening once their labels fit; the levels go on until they can be read.
  const SX_READ = 150 / BOX_W, SY_READ = 18 / BOX_H, SY_MOST = 80 / BOX_H;
  const worldW = Math.max(0, NS - 1) * COL + BOX_W, worldH = Math.max(0, maxL - minL) * ROW + BOX_H;
  function resize() {
    const box = $("graph").getBoundingClientRect();
    W = Math.max(1, Math.floor(box.width)); H = Math.max(1, Math.floor(box.height));
    dpr = window.devicePixelRatio || 1;
    canvas.width = Math.round(W * dpr); canvas.height = Math.round(H * dpr);
    canvas.style.width = W + "px"; canvas.style.height = H + "px";
    image = null;
  }
  function scalesFor(zoom) {
    const y = fitSy * Math.pow(2, zoom);
    return [Math.min(Math.max(fitSx, SX_READ), Math.max(fitSx * Math.pow(2, zoom), fitSx / 4)), y];
  }
  let atFit = true;
  function fit() {
    fitSx = Math.min((W - ML - 12) / worldW, 0.25);
    fitSy = Math.min((H - MT - 10) / worldH, 0.12);
    zMin = -2;
    zMax = Math.max(1, Math.log2(SY_MOST / fitSy));
    z = 0;
    [sx, sy] = scalesFor(0);
    ox = ML + (W - ML - worldW * sx) / 2;
    oy = MT + Math.max(0, (H - MT - worldH * sy) / 2);
    atFit = true;
  }
  // Zooms to `zoom` keeping the world point under (ax, ay) where it is.
  function zoomTo(zoom, ax, ay) {
    zoom = clamp(zoom, zMin, zMax);
    const wx = (ax - ox) / sx, wy = (ay - oy) / sy;
    z = zoom;
    [sx, sy] = scalesFor(z);
    ox = ax - wx * sx; oy = ay - wy * sy;
    atFit = false;
    keepInView();
  }
  function keepInView() {
    const margin = 40;
    ox = clamp(ox, W - margin - worldW * sx, W - margin);
    oy = clamp(oy, H - margin - worldH * sy, H - margin);
    if (worldW * sx < W - ML) ox = clamp(ox, ML, W - worldW * sx);
  }
  // Centres the view on vertex v at a zoom where its label can be read.
  function showNode(v) {
    const zoom = Math.max(z, Math.log2(SY_READ * 1.6 / fitSy));
    z = clamp(zoom, zMin, zMax);
    [sx, sy] = scalesFor(z);
    ox = (ML + W) / 2 - (stageOf(v) * COL + BOX_W / 2) * sx;
    oy = (MT + H) / 2 - ((lev[v] - minL) * ROW + BOX_H / 2) * sy;
    atFit = false;
    keepInView();
  }
  const screenX = (s) => s * COL * sx + ox;
  const screenY = (l) => (l - minL) * ROW * sy + oy;

  // ---------------------------------------------------------------- drawing
  let pending = false;
  function requestDraw() { if (!pending) { pending = true; requestAnimationFrame(() => { pending = false; draw(); }); } }
  let image = null, pixels = null;
  let lastMode = "";
  function visibleStages() {
    return [Math.max(0, Math.ceil((ML - ox) / sx / COL - BOX_W / COL)), Math.min(NS - 1, Math.floor((W - ox) / sx / COL))];
  }
  function visibleLevels() {
    return [minL + Math.floor((MT - oy) / sy / ROW) - 1, minL + Math.ceil((H - oy) / sy / ROW) + 1];
  }
  function draw() {
    const t0 = performance.now();
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, W, H);
    if (META.aggregated || drawn === 0) { finishFrame(t0); return; }
    const [s0, s1] = visibleStages(), [l0, l1] = visibleLevels();
    let count = 0;
    for (let s = s0; s <= s1; s++) {
      const b = stageBegin[s], e = stageBegin[s + 1];
      count += lowerBound(b, e, l1 + 1) - lowerBound(b, e, l0);
    }
    probe.visible = count;
    const bh = BOX_H * sy;
    lastMode = bh >= 3 && count <= 40000 ? "boxes" : "pixels";
    ctx.save();
    ctx.beginPath(); ctx.rect(ML, MT, W - ML, H - MT); ctx.clip();
    if (lastMode === "boxes") drawBoxes(s0, s1, l0, l1); else drawPixels(s0, s1);
    drawMarks();
    ctx.restore();
    drawAxes(s0, s1);
    finishFrame(t0);
  }
  function finishFrame(t0) {
    probe.drawMs = performance.now() - t0;
    probe.frames++;
    probe.mode = lastMode;
    probe.z = z;
    if (!probe.ready) { probe.ready = true; probe.loadMs = performance.now(); }
    saveState();
  }
  function drawBoxes(s0, s1, l0, l1) {
    const bw = BOX_W * sx, bh = BOX_H * sy;
    const list = [];
    for (let s = s0; s <= s1; s++) {
      const e = stageBegin[s + 1];
      for (let p = lowerBound(stageBegin[s], e, l0); p < e && levelAt(p) <= l1; p++) list.push(vertexAt(p));
    }
    const x = (v) => screenX(stageOf(v)), y = (v) => screenY(lev[v]);
    if (bw >= 6 && list.length <= 12000) {
      // Edges first: each visible node's children, and the parents that are off screen.
      const shown = new Set(list);
      const plain = new Path2D(), cut = new Path2D();
      const edge = (a, b) => {
        const path = showCut && elementOf(a) !== elementOf(b) ? cut : plain;
        if (stageOf(b) > stageOf(a)) { path.moveTo(x(a) + bw, y(a) + bh / 2); path.lineTo(x(b), y(b) + bh / 2); }
        else { path.moveTo(x(a), y(a) + bh / 2); path.lineTo(x(b) + bw, y(b) + bh / 2); }
      };
      for (const v of list) {
        for (const c of edgesOf(children, v)) edge(v, c);
        for (const p of edgesOf(parents, v)) if (!shown.has(p)) edge(p, v);
      }
      ctx.strokeStyle = "#a7aeb4"; ctx.lineWidth = 1; ctx.stroke(plain);
      if (showCut) { ctx.strokeStyle = "#d7191c"; ctx.lineWidth = 2; ctx.stroke(cut); }
    }
    const groups = new Map();
    for (const v of list) {
      const colour = nodeCss(v);
      let g = groups.get(colour);
      if (!g) { g = new Path2D(); groups.set(colour, g); }
      g.rect(x(v), y(v), bw, bh);
    }
    for (const [colour, path] of groups) { ctx.fillStyle = colour; ctx.fill(path); }
    if (bw >= 10 && bh >= 5) {
      ctx.strokeStyle = "#0006"; ctx.lineWidth = 1;
      const outline = new Path2D();
      for (const v of list) outline.rect(x(v) + 0.5, y(v) + 0.5, bw - 1, bh - 1);
      ctx.stroke(outline);
    }
    probe.labels = 0;
    if (bw >= 60 && bh >= 11) {
      ctx.textAlign = "center"; ctx.textBaseline = "middle";
      probe.labelPx = Math.min(13, Math.floor(bh * 0.62));
      ctx.font = probe.labelPx + "px system-ui, sans-serif";
      for (const v of list) {
        const e = elementOf(v), dark = filter === null || e === filter ? luminance(full[e]) < 110 && !(cycle !== null && startOf(v) > cycle) : false;
        ctx.fillStyle = dark ? "#fff" : "#000";
        ctx.fillText(nodeName(v), x(v) + bw / 2, y(v) + bh / 2, bw - 4);
        probe.labels++;
      }
    }
  }
  // Far out, every stage is a column of pixel rows: each row shows the first node whose box starts
  // in it (with a filter, the first node of the chosen element there), found by one binary search
  // per stage and row, so that a frame costs the same for a thousand nodes or ten million.
  function drawPixels(s0, s1) {
    // The image covers the graph's area alone, without the axes' margins.
    const Wd = canvas.width, Hd = canvas.height, x0 = Math.ceil(ML * dpr), y0 = Math.ceil(MT * dpr);
    const Wi = Math.max(1, Wd - x0), Hi = Math.max(1, Hd - y0);
    if (!image || image.width !== Wi || image.height !== Hi) { image = ctx.createImageData(Wi, Hi); pixels = new Uint32Array(image.data.buffer); }
    pixels.fill(0xffffffff);
    const rowH = Math.max(1, Math.round(BOX_H * sy * dpr));
    for (let s = s0; s <= s1; s++) {
      const xa = Math.max(x0, Math.floor(screenX(s) * dpr));
      const xb = Math.min(Wd, Math.max(xa + 1, Math.floor((screenX(s) + BOX_W * sx) * dpr)));
      if (xa >= xb) continue;
      eachRow(s, y0, Hd, rowH, (yy, v) => { const at = (yy - y0) * Wi - x0; pixels.fill(nodePixel(v), at + xa, at + xb); });
    }
    ctx.putImageData(image, x0, y0);
    drawFarEdges(s0, s1);
  }
  // Calls fn(row, v) for every device pixel row in [ya, yb) of stage s that shows a node.
  function eachRow(s, ya, yb, rowH, fn) {
    const b = stageBegin[s], e = stageBegin[s + 1];
    const k = ROW * sy * dpr, f = filterIndex && filter !== null ? filterIndex : null;
    let p = b, fp = f ? f.begin[s] : 0, carry = 0, last = -1;
    const fe = f ? f.begin[s + 1] : 0;
    for (let yy = ya; yy < yb; yy++) {
      // Levels whose box starts in this row.
      const lo = minL + Math.ceil((yy - oy * dpr) / k), hi = minL + Math.ceil((yy + 1 - oy * dpr) / k);
      if (p < e && levelAt(p) < lo) p = lowerBound(p, e, lo);
      let v = -1;
      if (f !== null) {
        if (fp < fe && lev[f.list[fp]] < lo) { let a = fp, c = fe; while (a < c) { const m = (a + c) >> 1; if (lev[f.list[m]] < lo) a = m + 1; else c = m; } fp = a; }
        if (fp < fe && lev[f.list[fp]] < hi) v = f.list[fp];
      }
      if (v < 0 && p < e && levelAt(p) < hi) v = vertexAt(p);
      if (v >= 0) { last = v; carry = rowH - 1; fn(yy, v); }
      else if (carry > 0 && last >= 0) { carry--; fn(yy, last); }
      if (p >= e && carry === 0 && (f === null || fp >= fe)) break;
    }
  }
  // The node drawn at device pixel row yy of stage s, or -1 (the same rule as the drawing).
  function pixelNode(s, yy) {
    let found = -1;
    eachRow(s, Math.max(0, yy - Math.max(1, Math.round(BOX_H * sy * dpr)) + 1), yy + 1,
            Math.max(1, Math.round(BOX_H * sy * dpr)), (row, v) => { if (row === yy) found = v; });
    return found;
  }
  // With a filter, the chosen element's nodes in position order, for the far drawing.
  let filterIndex = null;
  function buildFilterIndex() {
    filterIndex = null;
    if (filter === null || META.aggregated) return;
    const list = new Int32Array(META.elementNodes[filter] || 0), begin = new Int32Array(NS + 1);
    let k = 0;
    for (let s = 0; s < NS; s++) {
      begin[s] = k;
      for (let p = stageBegin[s]; p < stageBegin[s + 1]; p++) { const v = vertexAt(p); if (elementOf(v) === filter) list[k++] = v; }
    }
    begin[NS] = k;
    filterIndex = { list, begin };
  }
  // Far out, the edges of a sample of every stage's nodes show the graph's wiring.
  let farEdges = null, farEdgesStarted = false;
  function startFarEdges() {
    if (farEdgesStarted || META.aggregated || drawn === 0) return;
    farEdgesStarted = true;
    const samples = [];
    for (let s = 0; s < NS; s++) {
      const b = stageBegin[s], e = stageBegin[s + 1], want = Math.min(e - b, 160);
      for (let i = 0; i < want; i++) samples.push(vertexAt(b + Math.floor((i + 0.5) * (e - b) / want)));
    }
    samples.sort((a, b) => a - b);
    const segments = [];
    let i = 0;
    const step = () => {
      const until = performance.now() + 8;
      for (; i < samples.length && performance.now() < until; i++) {
        const v = samples[i];
        for (const c of edgesOf(children, v)) segments.push(stageOf(v), lev[v], stageOf(c), lev[c]);
      }
      if (i < samples.length) { setTimeout(step, 0); return; }
      farEdges = Float64Array.from(segments);
      requestDraw();
    };
    setTimeout(step, 0);
  }
  function drawFarEdges(s0, s1) {
    if (!farEdges) { startFarEdges(); return; }
    ctx.strokeStyle = "rgba(60,70,80,0.28)"; ctx.lineWidth = 1; ctx.beginPath();
    for (let i = 0; i < farEdges.length; i += 4) {
      const a = farEdges[i], c = farEdges[i + 2];
      if (Math.max(a, c) < s0 || Math.min(a, c) > s1) continue;
      ctx.moveTo(screenX(a) + BOX_W * sx, screenY(farEdges[i + 1]) + BOX_H * sy / 2);
      ctx.lineTo(screenX(c), screenY(farEdges[i + 3]) + BOX_H * sy / 2);
    }
    ctx.stroke();
  }
  // The cut edges far out: per stage, how many cut edges leave each of 512 bands of levels.
  const CUT_BANDS = 512;
  let cutBands = null, cutStarted = false;
  function startCutBands() {
    if (cutStarted || !elem) return;
    cutStarted = true;
    const bands = new Float64Array(NS * CUT_BANDS), span = maxL - minL + 1, B = children.s.block, blocks = children.s.blocks;
    let k = 0;
    // Block by block through the children, a few milliseconds at a time.
    const step = () => {
      const until = performance.now() + 10;
      for (; k < blocks && performance.now() < until; k++) {
        const got = children.blockOf(k), vals = got.vals;
        for (let j = 0, v = k * B; j < got.at.length && v < drawn; j++, v++) {
          const q = got.at[j], e = elem[v], band = stageOf(v) * CUT_BANDS + Math.floor((lev[v] - minL) * CUT_BANDS / span);
          for (let i = 0; i < vals[q - 1]; i++) {
            const c = v + vals[q + i];
            if (c < drawn && elem[c] !== e) bands[band]++;
          }
        }
      }
      if (k < blocks) { showStatus("finding the cut edges: " + Math.round(100 * k / blocks) + " %"); setTimeout(step, 0); return; }
      cutBands = bands;
      showStatus("");
      requestDraw();
    };
    setTimeout(step, 0);
  }
  function drawCutBands(s0, s1) {
    if (!cutBands) { startCutBands(); return; }
    let most = 0;
    for (const c of cutBands) most = Math.max(most, c);
    if (most === 0) return;
    const span = maxL - minL + 1;
    for (let s = s0; s <= s1; s++) {
      const x = screenX(s) + BOX_W * sx;
      for (let b = 0; b < CUT_BANDS; b++) {
        const c = cutBands[s * CUT_BANDS + b];
        if (c === 0) continue;
        const ya = screenY(minL + b * span / CUT_BANDS), yb = screenY(minL + (b + 1) * span / CUT_BANDS);
        ctx.fillStyle = "rgba(215,25,28," + (0.25 + 0.75 * c / most).toFixed(3) + ")";
        ctx.fillRect(x, ya, Math.max(3, Math.min(8, COL * sx * 0.2)), Math.max(1, yb - ya));
      }
    }
  }
  // Marks that must show at every zoom: the running nodes, the pinned node with its neighbours and
  // the search hits, each at least a few pixels large.
  function markRect(v, colour, width) {
    const bw = Math.max(7, BOX_W * sx), bh = Math.max(5, BOX_H * sy);
    const x = screenX(stageOf(v)) + (BOX_W * sx - bw) / 2, y = screenY(lev[v]) + (BOX_H * sy - bh) / 2;
    ctx.strokeStyle = colour; ctx.lineWidth = width;
    ctx.strokeRect(x, y, bw, bh);
  }
  function centre(v) { return [screenX(stageOf(v)) + BOX_W * sx / 2, screenY(lev[v]) + BOX_H * sy / 2]; }
  function drawMarks() {
    const [s0, s1] = visibleStages();
    if (showCut && lastMode === "pixels") drawCutBands(s0, s1);
    if (cycle !== null) for (const v of running) if (filter === null || elementOf(v) === filter) markRect(v, "#000", 2);
    for (const v of searchHits) markRect(v, "#e08000", 2);
    if (pinned >= 0) {
      const [px, py] = centre(pinned);
      const near = [[edgesOf(parents, pinned), "#d95f02"], [edgesOf(children, pinned), "#1b9e77"]];
      ctx.lineWidth = 2;
      for (const [list, colour] of near) {
        ctx.strokeStyle = colour; ctx.beginPath();
        for (const w of list) { const [wx, wy] = centre(w); ctx.moveTo(px, py); ctx.lineTo(wx, wy); }
        ctx.stroke();
        for (const w of list) markRect(w, colour, 2);
      }
      markRect(pinned, "#1f3fff", 3);
    }
  }
  function niceStep(pixelsPerUnit, least) {
    const raw = least / pixelsPerUnit;
    const p = Math.pow(10, Math.floor(Math.log10(Math.max(raw, 1e-9))));
    for (const m of [1, 2, 5, 10]) if (m * p >= raw) return Math.max(1, m * p);
    return Math.max(1, 10 * p);
  }
  function drawAxes(s0, s1) {
    ctx.fillStyle = "#f3f3f3";
    ctx.fillRect(0, 0, W, MT); ctx.fillRect(0, 0, ML, H);
    ctx.fillStyle = "#333"; ctx.font = "11px system-ui, sans-serif";
    ctx.textAlign = "center"; ctx.textBaseline = "middle";
    const every = niceStep(COL * sx, 34);
    for (let s = s0; s <= s1; s++) {
      if ((s + S0) % every !== 0) continue;
      const x = screenX(s) + BOX_W * sx / 2;
      if (x >= ML) ctx.fillText(String(s + S0), x, MT / 2, COL * sx * every);
    }
    ctx.textAlign = "right";
    const stepL = niceStep(ROW * sy, 28), [l0, l1] = visibleLevels();
    for (let l = Math.ceil(Math.max(l0, minL) / stepL) * stepL; l <= Math.min(l1, maxL); l += stepL) {
      const y = screenY(l) + BOX_H * sy / 2;
      if (y >= MT) ctx.fillText(fmt(l), ML - 5, y);
    }
    ctx.fillStyle = "#666"; ctx.textAlign = "left";
    ctx.fillText("stage", 4, MT / 2);
    ctx.save(); ctx.translate(10, MT + 40); ctx.rotate(-Math.PI / 2); ctx.textAlign = "right"; ctx.fillText("level", 0, 0); ctx.restore();
  }

  // ---------------------------------------------------------------- finding the node under the pointer
  function nodeAtScreen(x, y) {
    if (META.aggregated || x < ML || y < MT) return -1;
    const [s0, s1] = visibleStages();
    let s = -1;
    for (let t = s0; t <= s1; t++) {
      const xa = screenX(t), xb = xa + Math.max(BOX_W * sx, 1 / dpr);
      if (x >= xa - 3 && x < xb + 3) { s = t; if (x >= xa && x < xb) break; }
    }
    if (s < 0) return -1;
    if (lastMode === "pixels") return pixelNode(s, Math.floor(y * dpr));
    const l = minL + Math.floor((y - oy) / (ROW * sy));
    if ((y - oy) - (l - minL) * ROW * sy > BOX_H * sy) return -1;
    const e = stageBegin[s + 1], p = lowerBound(stageBegin[s], e, l);
    if (p >= e || levelAt(p) !== l) return -1;
    // Among nodes of one cell, the one of the chosen element.
    for (let q = p; q < e && levelAt(q) === l; q++) if (filter === null || elementOf(vertexAt(q)) === filter) return vertexAt(q);
    return vertexAt(p);
  }
  function describe(v, long) {
    const c = cls[v], k = clsKind[c];
    const lines = [kindName(k) + " " + nodeName(v), "vertex " + (v + 1) + " (as in the .gph file)"];
    if (clsSize[c] > 0) lines.push("size " + clsSize[c]);
    lines.push("stage " + (stageOf(v) + S0) + ", level " + lev[v]);
    if (META.placed) lines.push("element " + elementOf(v));
    lines.push("weight " + clsWeight[c]);
    if (sched && startOf(v) >= 0) {
      lines.push("cycles " + startOf(v) + " to " + finishOf(v) + (long && units ? ", unit " + units.value(v) : ""));
    }
    const ps = edgesOf(parents, v), cs = edgesOf(children, v);
    const some = (list) => list.slice(0, 6).map((w) => w + 1).join(", ") + (list.length > 6 ? ", ... (" + list.length + ")" : "");
    if (!long) {
      lines.push("parents " + (ps.length ? some(ps) : "none"));
      lines.push("children " + (cs.length ? some(cs) : "none"));
    }
    return lines;
  }
  const tooltip = $("tooltip");
  function hideTooltip() { tooltip.style.display = "none"; }
  function showTooltip(text, clientX, clientY) {
    tooltip.textContent = text;
    tooltip.style.display = "block";
    const tw = tooltip.offsetWidth, th = tooltip.offsetHeight;
    tooltip.style.left = Math.max(2, Math.min(clientX + 14, window.innerWidth - tw - 4)) + "px";
    tooltip.style.top = Math.max(2, Math.min(clientY + 14, window.innerHeight - th - 4)) + "px";
  }

  // ---------------------------------------------------------------- pinning, search, next node
  function pin(v, centreIt) {
    pinned = isNode(v) ? v : -1;
    probe.pinned = pinned;
    if (pinned >= 0 && centreIt) showNode(pinned);
    showPinned();
    hideTooltip();
    requestDraw();
    drawHeat();
  }
  function showPinned() {
    const box = $("node-info");
    box.textContent = "";
    if (pinned < 0) {
      box.textContent = META.aggregated ? "This page shows figures only: the graph has too many nodes to draw."
          : "Click a node (or find one above) to pin it: its parents and children are listed here and marked in the graph.";
      return;
    }
    const head = document.createElement("div");
    head.textContent = describe(pinned, true).join("\n");
    head.style.whiteSpace = "pre-wrap";
    box.append(head);
    for (const [label, list, colour] of [["parents", edgesOf(parents, pinned), "#d95f02"], ["children", edgesOf(children, pinned), "#1b9e77"]]) {
      const title = document.createElement("div");
      title.innerHTML = '<span class="swatch"></span>';
      title.firstChild.style.background = colour;
      title.append(label + " (" + list.length + ")");
      const links = document.createElement("div");
      links.className = "list";
      for (const w of list) {
        const a = document.createElement("a");
        a.textContent = (w + 1) + " " + nodeName(w);
        a.title = "pin vertex " + (w + 1);
        a.addEventListener("click", () => pin(w, true));
        links.append(a, " ");
      }
      box.append(title, links);
    }
    const unpin = document.createElement("button");
    unpin.type = "button"; unpin.textContent = "unpin (Esc)";
    unpin.addEventListener("click", () => pin(-1, false));
    box.append(unpin);
  }
  // Finds nodes by vertex number ("17"), stage and level ("3/17", "s3 l17", "stage 3 level 17") or
  // drawing name ("DFT_17_2_17", "OUTPUT_5", "T_3_5_16").
  function find(text) {
    const t = text.trim();
    let m;
    if (t === "") return [];
    if ((m = /^#?(\d+)$/.exec(t))) { const v = Number(m[1]) - 1; return isNode(v) ? [v] : []; }
    if ((m = /^(?:s|stage)?\s*(-?\d+)\s*(?:[/:,]|\s)\s*(?:l|level)?\s*(-?\d+)$/i.exec(t))) {
      const s = Number(m[1]) - S0, l = Number(m[2]);
      if (s < 0 || s >= NS) return [];
      const hits = [];
      for (let p = lowerBound(stageBegin[s], stageBegin[s + 1], l); p < stageBegin[s + 1] && levelAt(p) === l; p++) hits.push(vertexAt(p));
      return hits;
    }
    if ((m = /^([A-Za-z]+)_(-?\d+)(?:_(-?\d+))?(?:_(-?\d+))?$/.exec(t))) {
      const k = kinds.findIndex((name) => name.toLowerCase() === m[1].toLowerCase()), l = Number(m[2]);
      if (k < 0) return [];
      const hits = [];
      for (let s = 0; s < NS; s++) {
        for (let p = lowerBound(stageBegin[s], stageBegin[s + 1], l); p < stageBegin[s + 1] && levelAt(p) === l; p++) {
          const v = vertexAt(p);
          if (clsKind[cls[v]] === k && (m[3] === undefined || nodeName(v).toLowerCase() === t.toLowerCase())) hits.push(v);
        }
      }
      return hits;
    }
    return null;
  }
  function search(text, again) {
    if (META.aggregated) return;
    if (!again) {
      const hits = find(text);
      if (hits === null) { searchHits = []; showStatus("nothing to find as \u201c" + text + "\u201d: give a vertex number, stage/level or a name such as DFT_3_2_3", true); requestDraw(); return; }
      searchHits = hits; searchAt = 0;
    } else if (searchHits.length > 0) {
      searchAt = (searchAt + 1) % searchHits.length;
    }
    if (searchHits.length === 0) { showStatus("no node \u201c" + text + "\u201d", true); requestDraw(); return; }
    showStatus(searchHits.length === 1 ? "found vertex " + (searchHits[0] + 1) :
               "hit " + (searchAt + 1) + " of " + searchHits.length + " (Enter for the next)");
    pin(searchHits[searchAt], true);
  }
  // The next node down the pinned node's stage (step 1) or up it (-1); the node nearest in level of
  // the next or previous stage (stage step).
  function stepNode(levelStep, stageStep) {
    if (drawn === 0) return;
    if (pinned < 0) { pin(vertexAt(0), true); return; }
    if (stageStep === 0) {
      const p = positionOf(pinned) + levelStep, s = stageOf(pinned);
      if (p >= stageBegin[s] && p < stageBegin[s + 1]) pin(vertexAt(p), true);
      return;
    }
    for (let s = stageOf(pinned) + stageStep; s >= 0 && s < NS; s += stageStep) {
      const b = stageBegin[s], e = stageBegin[s + 1];
      if (b === e) continue;
      let p = Math.min(lowerBound(b, e, lev[pinned]), e - 1);
      if (p > b && Math.abs(levelAt(p - 1) - lev[pinned]) < Math.abs(levelAt(p) - lev[pinned])) p--;
      pin(vertexAt(p), true);
      return;
    }
  }

  // ---------------------------------------------------------------- schedule: cycle, running nodes
  let running = [];
  const RUN_BLOCK = 1024;
  let runFrom = null, runTo = null;  // per block of vertices: first start and last busy cycle
  if (sched && start) {
    const blocks = Math.ceil(drawn / RUN_BLOCK);
    runFrom = new Float64Array(blocks).fill(Infinity); runTo = new Float64Array(blocks).fill(-Infinity);
    for (let v = 0; v < drawn; v++) {
      const s = start[v];
      if (s < 0) continue;
      const b = Math.floor(v / RUN_BLOCK);
      if (s < runFrom[b]) runFrom[b] = s;
      const last = s + Math.max(1, clsDur[cls[v]]) - 1;
      if (last > runTo[b]) runTo[b] = last;
    }
  }
  function findRunning() {
    running = [];
    if (cycle === null || !runFrom) return;
    for (let b = 0; b < runFrom.length; b++) {
      if (runFrom[b] > cycle || runTo[b] < cycle) continue;
      for (let v = b * RUN_BLOCK, e = Math.min(drawn, v + RUN_BLOCK); v < e; v++) if (runsAt(v, cycle)) running.push(v);
    }
  }
  function setCycle(c) {
    cycle = c === null || !sched ? null : clamp(Math.round(c), 0, sched.makespan);
    probe.cycle = cycle;
    findRunning();
    const shown = filter === null ? running.length : running.filter((v) => elementOf(v) === filter).length;
    probe.running = shown;
    $("cycle").value = String(cycle === null ? -1 : cycle);
    const number = $("cycle-number");
    if (document.activeElement !== number) number.value = cycle === null ? "" : String(cycle);
    $("cycle-label").textContent = cycle === null ? "all cycles (makespan " + fmt(sched ? sched.makespan : 0) + ")" :
        "cycle " + fmt(cycle) + " of " + fmt(sched.makespan) + (META.aggregated ? "" : ": " + fmt(shown) + " running" +
        (filter !== null ? " on element " + filter : ""));
    hideTooltip();
    requestDraw();
    drawGantt();
  }
  let playing = null;
  function play(on) {
    if (playing) { cancelAnimationFrame(playing.frame); playing = null; }
    $("play").textContent = on ? "pause" : "play";
    if (!on || !sched) return;
    let last = performance.now(), carry = 0;
    const rate = () => { const v = $("speed").value; return v === "auto" ? Math.max(1, sched.makespan / 20) : Number(v); };
    if (cycle === null || cycle >= sched.makespan) setCycle(0);
    const tick = (now) => {
      carry += (now - last) / 1000 * rate(); last = now;
      const step = Math.floor(carry);
      if (step > 0) {
        carry -= step;
        if (cycle + step >= sched.makespan) { setCycle(sched.makespan); play(false); return; }
        setCycle(cycle + step);
      }
      playing.frame = requestAnimationFrame(tick);
    };
    playing = { frame: requestAnimationFrame(tick) };
  }

  // ---------------------------------------------------------------- the Gantt chart
  // One row per element: how busy its units are over the cycles (the same measure as the
  // utilisation of the report), its utilisation beside it; a click on an element's name opens one
  // row per unit with the operations on it.
  const gantt = $("gantt"), gctx = gantt.getContext("2d");
  const G_LABEL = 112, G_AXIS = 18;
  let gT0 = 0, gT1 = 1, ganttOpen = -1, ganttOps = null, gW = 1, ganttRows = [];
  probe.ganttOpen = -1;
  const elementRow = () => (K <= 8 ? 16 : K <= 32 ? 11 : K <= 128 ? 6 : 3);
  // Busy unit-cycles of each element in `cols` columns of [t0, t1), from the nodes, or from the
  // writer's buckets on a page of figures alone.
  let coarse = null;
  function busyColumns(t0, t1, cols) {
    const out = new Float64Array(K * cols), width = (t1 - t0) / cols;
    if (META.aggregated) {
      if (!coarse) coarse = META.streams.occ ? new Stream("occ").whole(K * sched.buckets, Float64Array) : new Float64Array(0);
      const bc = sched.bucketCycles;
      for (let e = 0; e < K; e++) {
        for (let c = 0; c < cols; c++) {
          const a = t0 + c * width, b = a + width;
          let sum = 0;
          for (let q = Math.floor(a / bc); q * bc < b && q < sched.buckets; q++) {
            const overlap = Math.min(b, (q + 1) * bc, sched.makespan) - Math.max(a, q * bc);
            if (overlap > 0) sum += coarse[e * sched.buckets + q] / 1000 * overlap * (sched.units[e] || 0);
          }
          out[e * cols + c] = sum;
        }
      }
      return out;
    }
    // Wide windows come from buckets of the whole schedule, made once; narrow ones from the nodes
    // of the blocks that run in them.
    if (!wholeBusy) wholeBusy = scanBusy(0, Math.max(1, sched.makespan), Math.min(4096, Math.max(1, sched.makespan)));
    const bucket = Math.max(1, sched.makespan) / wholeBusy.cols;
    if (width < 4 * bucket) return scanBusy(t0, t1, cols).busy;
    for (let e = 0; e < K; e++) {
      for (let c = 0; c < cols; c++) {
        const a = t0 + c * width, b = a + width;
        let sum = 0;
        for (let q = Math.floor(a / bucket); q < wholeBusy.cols && q * bucket < b; q++) {
          const overlap = Math.min(b, (q + 1) * bucket) - Math.max(a, q * bucket);
          if (overlap > 0) sum += wholeBusy.busy[e * wholeBusy.cols + q] * overlap / bucket;
        }
        out[e * cols + c] = sum;
      }
    }
    return out;
  }
  let wholeBusy = null;
  function scanBusy(t0, t1, cols) {
    const out = new Float32Array(K * cols), width = (t1 - t0) / cols;
    for (let b = 0; b < (runFrom ? runFrom.length : 0); b++) {
      if (runFrom[b] >= t1 || runTo[b] < t0) continue;
      for (let v = b * RUN_BLOCK, end = Math.min(drawn, v + RUN_BLOCK); v < end; v++) {
        const s = start[v];
        if (s < 0) continue;
        const from = Math.max(s, t0), to = Math.min(s + clsBusy[cls[v]], t1);
        if (to <= from) continue;
        const row = elementOf(v) * cols;
        for (let c = Math.floor((from - t0) / width); c < cols && t0 + c * width < to; c++) {
          out[row + c] += Math.min(to, t0 + (c + 1) * width) - Math.max(from, t0 + c * width);
        }
      }
    }
    return { busy: out, cols };
  }
  let ganttCache = null, ganttPending = false;
  function drawGantt() {
    if (!sched || ganttPending) return;
    ganttPending = true;
    requestAnimationFrame(() => { ganttPending = false; paintGantt(); });
  }
  function paintGantt() {
    const boxW = Math.max(200, Math.floor($("gantt-box").getBoundingClientRect().width));
    const rh = elementRow();
    ganttRows = [];
    for (let e = 0; e < K; e++) {
      ganttRows.push({ e, unit: null, h: rh });
      if (e === ganttOpen && ganttOps) for (const u of ganttOps.rows) ganttRows.push({ e, unit: u, h: 9 });
    }
    const height = G_AXIS + ganttRows.reduce((a, r) => a + r.h, 0) + 2;
    const r = window.devicePixelRatio || 1;
    const Wd = Math.round(boxW * r), Hd = Math.round(height * r);
    if (gantt.width !== Wd || gantt.height !== Hd) {
      gantt.width = Wd; gantt.height = Hd;
      gantt.style.width = boxW + "px"; gantt.style.height = height + "px";
    }
    gW = boxW;
    // The busy shares as pixels: one column of the chart per device pixel.
    const left = Math.round(G_LABEL * r), cols = Math.max(1, Wd - left), key = gT0 + ":" + gT1 + ":" + cols;
    if (!ganttCache || ganttCache.key !== key) ganttCache = { key, busy: busyColumns(gT0, gT1, cols) };
    const busy = ganttCache.busy, width = (gT1 - gT0) / cols;
    const img = gctx.createImageData(Wd, Hd), px = new Uint32Array(img.data.buffer);
    px.fill(0xffffffff);
    let y = G_AXIS;
    for (const row of ganttRows) {
      if (row.unit === null) {
        const e = row.e, c = filter !== null && filter !== e ? GREY : full[e], unitsOf = sched.units[e] || 0;
        const ya = Math.round((y + 1) * r), yb = Math.round((y + row.h - 1) * r);
        for (let col = 0; col < cols; col++) {
          const share = unitsOf > 0 ? busy[e * cols + col] / (unitsOf * width) : 0;
          if (share <= 0) continue;
          const a = Math.min(1, 0.15 + 0.85 * share);
          const colour = pixel([Math.round(255 + (c[0] - 255) * a), Math.round(255 + (c[1] - 255) * a), Math.round(255 + (c[2] - 255) * a)]);
          for (let yy = ya; yy < Math.max(ya + 1, yb); yy++) px[yy * Wd + left + col] = colour;
        }
      }
      y += row.h;
    }
    gctx.setTransform(1, 0, 0, 1, 0, 0);
    gctx.putImageData(img, 0, 0);
    gctx.setTransform(r, 0, 0, r, 0, 0);
    const cssWidth = (gT1 - gT0) / Math.max(1, boxW - G_LABEL);
    // Time axis.
    gctx.fillStyle = "#333"; gctx.font = "11px system-ui, sans-serif"; gctx.textBaseline = "middle"; gctx.textAlign = "center";
    const step = niceStep(1 / cssWidth, 70);
    for (let t = Math.ceil(gT0 / step) * step; t <= gT1; t += step) {
      const x = G_LABEL + (t - gT0) / cssWidth;
      gctx.fillText(fmt(t), x, G_AXIS / 2);
      gctx.fillRect(x, G_AXIS - 3, 1, 3);
    }
    gctx.textAlign = "left";
    gctx.fillText("cycles", 4, G_AXIS / 2);
    y = G_AXIS;
    for (const row of ganttRows) {
      const e = row.e, dim = filter !== null && filter !== e;
      if (row.unit === null) {
        if (row.h >= 9 || e % Math.ceil(10 / row.h) === 0) {
          gctx.fillStyle = dim ? "#aaa" : "#222"; gctx.font = (row.h >= 9 ? Math.min(11, row.h - 1) : 9) + "px system-ui, sans-serif";
          gctx.fillText((e === ganttOpen ? "\u25be " : "\u25b8 ") + e + (row.h >= 9 ? "  " + percent(sched.utilisation[e] || 0) : ""), 4, y + row.h / 2);
        }
      } else {
        gctx.fillStyle = "#444"; gctx.font = "9px system-ui, sans-serif";
        gctx.fillText("   " + row.unit.name, 4, y + row.h / 2);
        drawUnitRow(row.unit, y, row.h, cssWidth);
      }
      y += row.h;
      if (rh >= 6 || row.unit !== null) { gctx.fillStyle = "#eee"; gctx.fillRect(G_LABEL, y - 1, boxW - G_LABEL, 1); }
    }
    if (cycle !== null && cycle >= gT0 && cycle <= gT1) {
      gctx.fillStyle = "#d00"; gctx.fillRect(G_LABEL + (cycle - gT0) / cssWidth - 0.5, 0, 1.5, height);
    }
  }
  function drawUnitRow(unit, y, h, width) {
    const list = unit.ops, e = ganttOpen;
    // Operations sorted by start: from the first one that may still be busy at gT0.
    let lo = 0, hi = list.length;
    while (lo < hi) { const m = (lo + hi) >> 1; if (start[list[m]] + ganttOps.longest < gT0) lo = m + 1; else hi = m; }
    for (let i = lo; i < list.length && start[list[i]] < gT1; i++) {
      const v = list[i], s = start[v];
      const xa = G_LABEL + (s - gT0) / width, xb = G_LABEL + (s + clsBusy[cls[v]] - gT0) / width;
      const xf = G_LABEL + (s + clsDur[cls[v]] - gT0) / width;
      gctx.fillStyle = faintCss[e]; gctx.fillRect(xa, y + 2, Math.max(1, xf - xa), h - 4);
      gctx.fillStyle = v === pinned ? "#1f3fff" : fullCss[e]; gctx.fillRect(xa, y + 1, Math.max(1, xb - xa), h - 2);
    }
  }
  // The operations of element e by unit, sorted by start cycle.
  function openElement(e) {
    if (ganttOpen === e || META.aggregated || !units) { ganttOpen = -1; ganttOps = null; probe.ganttOpen = -1; drawGantt(); return; }
    const pools = new Map();
    let longest = 1;
    for (let v = 0; v < drawn; v++) {
      if (elementOf(v) !== e || startOf(v) < 0) continue;
      const c = cls[v], key = clsKind[c] + ":" + (clsKind[c] >= 2 && clsKind[c] <= 4 ? clsSize[c] : 0) + ":" + units.value(v);
      let pool = pools.get(key);
      if (!pool) {
        pool = { name: kindName(clsKind[c]) + (clsKind[c] >= 2 && clsKind[c] <= 4 ? " " + clsSize[c] : "") + " unit " + units.value(v), ops: [] };
        pools.set(key, pool);
      }
      pool.ops.push(v);
      longest = Math.max(longest, clsDur[cls[v]]);
    }
    const rows = [...pools.values()].sort((a, b) => a.name.localeCompare(b.name, "en", { numeric: true }));
    for (const row of rows) row.ops = Int32Array.from(row.ops).sort((a, b) => start[a] - start[b]);
    ganttOpen = e; ganttOps = { rows, longest };
    probe.ganttOpen = e;
    drawGantt();
  }
  function ganttRowAt(y) {
    let top = G_AXIS;
    for (const row of ganttRows) { if (y >= top && y < top + row.h) return row; top += row.h; }
    return null;
  }
  function setGanttWindow(a, b) {
    const span = Math.max(8, b - a), most = sched.makespan;
    if (span >= most) { gT0 = 0; gT1 = Math.max(1, most); } else { gT0 = clamp(a, 0, most - span); gT1 = gT0 + span; }
    drawGantt();
  }

  // ---------------------------------------------------------------- heat map of loads
  const heat = $("heat"), hctx = heat.getContext("2d");
  let heatGeom = null;
  // Colour of a load against its stage's mean: grey at the mean, blue below it, orange up to the
  // tolerance above it and red beyond.
  const mixRgb = (p, q, t) => p.map((x, i) => Math.round(x + (q[i] - x) * clamp(t, 0, 1)));
  function loadColour(ratio) {
    const tol = META.tolerance, even = [226, 226, 226];
    if (ratio <= 1) return mixRgb(even, [43, 101, 176], (1 - ratio) * 1.5);
    if (ratio <= 1 + tol) return mixRgb(even, [253, 174, 97], tol > 0 ? (ratio - 1) / tol : 1);
    return mixRgb([239, 108, 70], [178, 24, 43], (ratio - 1 - tol) / Math.max(0.25, 3 * tol));
  }
  function stageFigures(s) {
    const mean = META.stageWork[s] / K;
    let most = 0, least = Infinity;
    for (let e = 0; e < K; e++) { const l = META.load[s * K + e]; most = Math.max(most, l); least = Math.min(least, l); }
    return { mean, most, least, imbalance: mean > 0 ? most / mean - 1 : 0 };
  }
  function drawHeat() {
    const width = 318, labelW = 30, imbW = 56;
    const cols = Math.min(K, width - labelW - imbW), per = Math.ceil(K / cols);
    const cw = Math.max(1, Math.floor((width - labelW - imbW) / Math.ceil(K / per)));
    const rh = clamp(Math.floor(260 / Math.max(1, NS)), 3, 14);
    const height = 14 + NS * rh;
    const r = window.devicePixelRatio || 1;
    heat.width = Math.round(width * r); heat.height = Math.round(height * r);
    heat.style.width = width + "px"; heat.style.height = height + "px";
    hctx.setTransform(r, 0, 0, r, 0, 0);
    hctx.fillStyle = "#fbfbfb"; hctx.fillRect(0, 0, width, height);
    hctx.font = "10px system-ui, sans-serif"; hctx.textBaseline = "middle"; hctx.fillStyle = "#444";
    hctx.textAlign = "left"; hctx.fillText(cw >= 12 ? "stage" : "stage \u2193 element \u2192", 0, 6);
    if (cw >= 12) {
      hctx.textAlign = "center";
      for (let g = 0; g * per < K; g++) hctx.fillText(String(g * per), labelW + g * cw + cw / 2, 6, cw);
    }
    hctx.textAlign = "right"; hctx.fillText("imbalance", width - 2, 6);
    let worst = -1, worstImb = -1;
    for (let s = 0; s < NS; s++) {
      const f = stageFigures(s), y = 14 + s * rh;
      if (META.stageWork[s] > 0 && f.imbalance > worstImb) { worstImb = f.imbalance; worst = s; }
      for (let g = 0; g * per < K; g++) {
        let ratio = 0;
        for (let e = g * per; e < Math.min(K, (g + 1) * per); e++) ratio = Math.max(ratio, f.mean > 0 ? META.load[s * K + e] / f.mean : 1);
        const c = loadColour(ratio);
        hctx.fillStyle = css(c);
        hctx.fillRect(labelW + g * cw, y, Math.max(1, cw - (cw > 3 ? 1 : 0)), rh - (rh > 4 ? 1 : 0));
      }
      if (rh >= 8) {
        hctx.fillStyle = "#444"; hctx.textAlign = "right";
        hctx.fillText(String(s + S0), labelW - 4, y + rh / 2);
        hctx.fillStyle = f.imbalance > META.tolerance + 1e-9 ? "#b2182b" : "#444";
        hctx.fillText(META.stageWork[s] > 0 ? percent(f.imbalance) : "-", width - 2, y + rh / 2);
      }
    }
    const markColumn = (e, colour) => {
      const g = Math.floor(e / per);
      hctx.strokeStyle = colour; hctx.lineWidth = 1.5;
      hctx.strokeRect(labelW + g * cw - 0.5, 13.5, cw, NS * rh);
    };
    if (filter !== null) markColumn(filter, "#000");
    if (pinned >= 0) {
      hctx.strokeStyle = "#1f3fff"; hctx.lineWidth = 2;
      hctx.strokeRect(labelW + Math.floor(elementOf(pinned) / per) * cw - 1, 14 + stageOf(pinned) * rh - 1, cw + 1, rh + 1);
    }
    heatGeom = { labelW, cw, per, rh, width, imbW };
    $("heat-note").textContent = (K > 1 ? "Cells: each element's work in a stage against the stage's mean (grey at it, blue below, orange above, red beyond the " +
        percent(META.tolerance) + " tolerance). " : "One element: nothing to balance. ") +
        (worst >= 0 && K > 1 ? "Worst stage " + (worst + S0) + ": " + percent(worstImb) + "." : "");
  }
  function heatCellAt(x, y) {
    if (!heatGeom) return null;
    const s = Math.floor((y - 14) / heatGeom.rh), g = Math.floor((x - heatGeom.labelW) / heatGeom.cw);
    if (s < 0 || s >= NS || g < 0 || g * heatGeom.per >= K || x >= heatGeom.width - heatGeom.imbW) return null;
    const f = stageFigures(s);
    let e = g * heatGeom.per, most = -1;
    for (let q = e; q < Math.min(K, (g + 1) * heatGeom.per); q++) if (META.load[s * K + q] > most) { most = META.load[s * K + q]; e = q; }
    return { s, e, load: META.load[s * K + e], f };
  }

  // ---------------------------------------------------------------- topology
  const topoCanvas = $("topology"), tctx = topoCanvas.getContext("2d");
  let topoPos = null, topoGeom = null;
  function layoutTopology() {
    const words = topo.shape.trim().split(/\s+/), kind = words[0], dims = words.slice(1).map(Number);
    const N = topo.elements, pos = [];
    if ((kind === "mesh" || kind === "torus") && dims.length >= 1) {
      const X = dims[0], Y = dims.length > 1 ? dims[1] : 1;
      for (let e = 0; e < N; e++) {
        const x = e % X, y = Math.floor(e / X) % Y, slice = Math.floor(e / (X * Y));
        pos.push([x + slice * (X + 1), y]);
      }
    } else if (kind === "hypercube") {
      const D = dims[0] || Math.round(Math.log2(N)), bx = Math.ceil(D / 2);
      for (let e = 0; e < N; e++) pos.push([e & ((1 << bx) - 1), e >> bx]);
    } else if (kind === "ring" || N <= 12 || N > 160) {
      for (let e = 0; e < N; e++) pos.push([Math.cos(2 * Math.PI * e / N - Math.PI / 2), Math.sin(2 * Math.PI * e / N - Math.PI / 2)]);
    } else {
      // A small spring layout from the circle, the same every time.
      for (let e = 0; e < N; e++) pos.push([Math.cos(2 * Math.PI * e / N), Math.sin(2 * Math.PI * e / N)]);
      const k = 2 / Math.sqrt(N);
      for (let it = 0, t = 0.2; it < 120; it++, t *= 0.97) {
        const move = pos.map(() => [0, 0]);
        for (let a = 0; a < N; a++) for (let b = a + 1; b < N; b++) {
          const dx = pos[a][0] - pos[b][0], dy = pos[a][1] - pos[b][1], d = Math.max(1e-3, Math.hypot(dx, dy)), f = k * k / d / d;
          move[a][0] += dx * f; move[a][1] += dy * f; move[b][0] -= dx * f; move[b][1] -= dy * f;
        }
        for (const [a, b] of topo.channels) {
          const dx = pos[a][0] - pos[b][0], dy = pos[a][1] - pos[b][1], d = Math.max(1e-3, Math.hypot(dx, dy)), f = d / k;
          move[a][0] -= dx * f; move[a][1] -= dy * f; move[b][0] += dx * f; move[b][1] += dy * f;
        }
        for (let a = 0; a < N; a++) {
          const d = Math.max(1e-9, Math.hypot(move[a][0], move[a][1])), step = Math.min(d, t);
          pos[a][0] += move[a][0] / d * step; pos[a][1] += move[a][1] / d * step;
        }
      }
    }
    topoPos = pos;
  }
  function drawTopology() {
    if (!topo) return;
    if (!topoPos) layoutTopology();
    const width = 318, N = topo.elements;
    let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
    for (const [x, y] of topoPos) { x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y); }
    const inner = width - 40, scale = Math.min(inner / Math.max(1e-9, x1 - x0), 200 / Math.max(1e-9, y1 - y0), 90);
    const height = Math.round(Math.max(40, (y1 - y0) * (isFinite(scale) ? scale : 1) + 40));
    const r = window.devicePixelRatio || 1;
    topoCanvas.width = Math.round(width * r); topoCanvas.height = Math.round(height * r);
    topoCanvas.style.width = width + "px"; topoCanvas.style.height = height + "px";
    tctx.setTransform(r, 0, 0, r, 0, 0);
    tctx.fillStyle = "#fbfbfb"; tctx.fillRect(0, 0, width, height);
    const px = (e) => [20 + (topoPos[e][0] - x0) * scale + (inner - (x1 - x0) * scale) / 2, 20 + (topoPos[e][1] - y0) * scale];
    let most = 0;
    for (const c of topo.channels) most = Math.max(most, c[3]);
    const radius = clamp(scale * 0.28, 3, 11);
    const curves = [];
    for (const [a, b, cost, traffic] of topo.channels) {
      const [ax, ay] = px(a), [bx, by] = px(b), t = most > 0 ? traffic / most : 0;
      tctx.strokeStyle = traffic > 0 ? "rgb(" + Math.round(200 - 60 * t) + "," + Math.round(200 - 180 * t) + "," + Math.round(200 - 170 * t) + ")" : "#ccc";
      tctx.lineWidth = 1 + 5 * t;
      tctx.beginPath(); tctx.moveTo(ax, ay);
      // Long channels (a torus's wrap-around, a fast link) bow out, so that they do not hide the grid.
      const d = Math.hypot(bx - ax, by - ay), far = d > scale * 1.5 && (topo.shape.startsWith("mesh") || topo.shape.startsWith("torus"));
      let mx = (ax + bx) / 2, my = (ay + by) / 2;
      if (far) { mx += (by - ay) * 0.18; my -= (bx - ax) * 0.18; tctx.quadraticCurveTo(mx, my, bx, by); } else tctx.lineTo(bx, by);
      tctx.stroke();
      curves.push({ a, b, cost, traffic, mx, my, ax, ay, bx, by });
    }
    let mostLoad = 0;
    for (const w of META.elementWork) mostLoad = Math.max(mostLoad, w);
    const meanLoad = META.elementWork.reduce((s, w) => s + w, 0) / Math.max(1, K);
    for (let e = 0; e < N; e++) {
      const [x, y] = px(e);
      tctx.fillStyle = filter !== null && filter !== e ? css(GREY) : fullCss[e];
      tctx.beginPath(); tctx.arc(x, y, radius, 0, 2 * Math.PI); tctx.fill();
      tctx.strokeStyle = pinned >= 0 && elementOf(pinned) === e ? "#1f3fff" : "#0008"; tctx.lineWidth = pinned >= 0 && elementOf(pinned) === e ? 2.5 : 1; tctx.stroke();
      // The element's load as a bar beside it, red when it exceeds the mean by the tolerance.
      const load = META.elementWork[e] || 0, barH = mostLoad > 0 ? (2 * radius + 4) * load / mostLoad : 0;
      tctx.fillStyle = load > meanLoad * (1 + META.tolerance) ? "#b2182b" : "#555";
      tctx.fillRect(x + radius + 2, y + radius + 2 - barH, 3, barH);
      if (radius >= 7) {
        tctx.fillStyle = luminance(full[e]) < 110 ? "#fff" : "#000"; tctx.font = "9px system-ui, sans-serif";
        tctx.textAlign = "center"; tctx.textBaseline = "middle"; tctx.fillText(String(e), x, y);
      }
    }
    topoGeom = { px, radius, curves };
    let cost = 0, values = 0;
    for (const c of topo.channels) { cost += c[2] * c[3]; values += c[3]; }
    $("topology-note").textContent = topo.shape + ", " + N + " elements. Channels: values crossing each on least-cost paths (thicker and darker: more; most " +
        fmt(most) + "); " + fmt(values) + " channel crossings, mapped cost " + fmt(cost) + ". Bars: each element's load.";
  }
  function topologyAt(x, y) {
    if (!topoGeom) return null;
    for (let e = 0; e < topo.elements; e++) {
      const [ex, ey] = topoGeom.px(e);
      if (Math.hypot(x - ex, y - ey) <= topoGeom.radius + 2) return { element: e };
    }
    let best = null, bestD = 6;
    for (const c of topoGeom.curves) {
      // Distance to the segment (or to the two halves of a bowed channel).
      for (const [ax, ay, bx, by] of [[c.ax, c.ay, c.mx, c.my], [c.mx, c.my, c.bx, c.by]]) {
        const L = Math.hypot(bx - ax, by - ay) || 1, t = clamp(((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / L / L, 0, 1);
        const d = Math.hypot(x - ax - t * (bx - ax), y - ay - t * (by - ay));
        if (d < bestD) { bestD = d; best = { channel: c }; }
      }
    }
    return best;
  }

  // ---------------------------------------------------------------- filter, legend, palette
  function setFilter(e) {
    filter = e === null || e === undefined || !(e >= 0 && e < K) ? null : e;
    probe.filter = filter;
    $("filter").value = filter === null ? "all" : String(filter);
    buildFilterIndex();
    for (const item of document.querySelectorAll("#legend .item")) item.classList.toggle("off", filter !== null && Number(item.dataset.e) !== filter);
    showStatus(filter === null ? "" : "element " + filter + ": " + fmt(META.elementNodes[filter]) + " of " + fmt(drawn) + " nodes, work " +
               fmt(META.elementWork[filter]));
    if (cycle !== null) setCycle(cycle);
    hideTooltip();
    requestDraw(); drawHeat(); drawTopology(); drawGantt();
  }
  function buildLegend() {
    const box = $("legend");
    box.textContent = "";
    const group = META.groupSize;
    const item = (e) => {
      const span = document.createElement("span");
      span.className = "item"; span.dataset.e = String(e);
      span.title = "element " + e + ": " + fmt(META.elementNodes[e]) + " nodes, work " + fmt(META.elementWork[e]) + " (click to show it alone)";
      const sw = document.createElement("span");
      sw.className = "swatch"; sw.style.background = fullCss[e];
      span.append(sw);
      span.addEventListener("click", () => setFilter(filter === e ? null : e));
      return span;
    };
    if (group === 1) {
      for (let e = 0; e < K; e++) { const s = item(e); s.append(String(e)); box.append(s); }
    } else {
      // Neighbouring elements share a hue, darker to lighter: one line per hue.
      for (let g = 0; g * group < K; g++) {
        const line = document.createElement("div");
        line.style.whiteSpace = "nowrap";
        const last = Math.min(K, (g + 1) * group) - 1;
        for (let e = g * group; e <= last; e++) line.append(item(e));
        line.append(" " + g * group + "\u2013" + last);
        box.append(line);
      }
      box.style.display = "block";
    }
    $("legend-panel").hidden = K <= 1;
  }

  // ---------------------------------------------------------------- the view's state in the URL
  // #v=VERTEX&x=STAGE&y=LEVEL&z=ZOOM&e=ELEMENT&c=CYCLE&p=drawing&cut=1&g=ELEMENT: a link shows the same view.
  let restoring = false, saveTimer = 0;
  function saveState() {
    if (restoring || saveTimer) return;
    saveTimer = setTimeout(() => {
      saveTimer = 0;
      const parts = [];
      if (pinned >= 0) parts.push("v=" + (pinned + 1));
      if (!atFit && !META.aggregated) {
        parts.push("x=" + (((ML + W) / 2 - ox) / sx / COL).toFixed(2), "y=" + (minL + ((MT + H) / 2 - oy) / sy / ROW).toFixed(1), "z=" + z.toFixed(2));
      }
      if (filter !== null) parts.push("e=" + filter);
      if (cycle !== null) parts.push("c=" + cycle);
      if (palette !== "distinct") parts.push("p=" + palette);
      if (showCut) parts.push("cut=1");
      if (ganttOpen >= 0) parts.push("g=" + ganttOpen);
      const hash = parts.length ? "#" + parts.join("&") : "";
      if (hash !== location.hash) history.replaceState(null, "", hash || location.pathname + location.search);
    }, 200);
  }
  function restoreState() {
    const args = new Map(location.hash.slice(1).split("&").filter((s) => s.includes("=")).map((s) => [s.slice(0, s.indexOf("=")), decodeURIComponent(s.slice(s.indexOf("=") + 1))]));
    const num = (k) => (args.has(k) && args.get(k) !== "" && isFinite(Number(args.get(k))) ? Number(args.get(k)) : null);
    restoring = true;
    $("palette").value = args.get("p") === "drawing" && META.drawingColours ? "drawing" : "distinct";
    setPalette($("palette").value);
    buildLegend();
    showCut = args.get("cut") === "1" && !!elem;
    $("cut").checked = showCut;
    setFilter(num("e"));
    if (sched) setCycle(num("c"));
    const v = num("v");
    pin(v === null ? -1 : v - 1, false);
    fit();
    if (num("z") !== null && !META.aggregated) {
      z = clamp(num("z"), zMin, zMax);
      [sx, sy] = scalesFor(z);
      const x = num("x") !== null ? num("x") : NS / 2, y = num("y") !== null ? num("y") : (minL + maxL) / 2;
      ox = (ML + W) / 2 - x * COL * sx; oy = (MT + H) / 2 - (y - minL) * ROW * sy;
      atFit = false;
      keepInView();
    } else if (pinned >= 0) {
      showNode(pinned);
    }
    if (sched && num("g") !== null && num("g") >= 0 && num("g") < K) openElement(num("g"));
    restoring = false;
    requestDraw(); drawHeat(); drawTopology(); drawGantt();
  }

  // ---------------------------------------------------------------- status, title, help
  function showStatus(text, error) {
    const s = $("status");
    s.textContent = text;
    s.classList.toggle("error", !!error);
  }
  const TITLE_SHOWN = 200, FORMULA_SHOWN = 200000;
  const chars = [...FORMULA.slice(0, TITLE_SHOWN * 2 + 2)];
  $("title").textContent = chars.length > TITLE_SHOWN ? chars.slice(0, TITLE_SHOWN).join("") + "\u2026" : FORMULA;
  $("title").title = FORMULA.length <= 4000 ? FORMULA : "the formula (" + fmt(FORMULA.length) + " characters): click to see all of it";
  function openFormula() {
    const popup = $("formula-popup");
    popup.hidden = false;
    const text = $("formula-text");
    if (!text.textContent) {
      text.textContent = FORMULA.length > FORMULA_SHOWN ? FORMULA.slice(0, FORMULA_SHOWN) + "\u2026" : FORMULA;
      $("formula-length").textContent = fmt(FORMULA.length) + " characters" + (FORMULA.length > FORMULA_SHOWN ?
          ", the first " + fmt(FORMULA_SHOWN) + " shown; copy takes all" : "");
    }
  }
  $("title").addEventListener("click", openFormula);
  $("title").addEventListener("keydown", (e) => { if (e.key === "Enter") openFormula(); });
  $("formula-close").addEventListener("click", () => { $("formula-popup").hidden = true; });
  $("formula-copy").addEventListener("click", () => {
    const done = () => showStatus("the formula is copied (" + fmt(FORMULA.length) + " characters)");
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(FORMULA).then(done, () => showStatus("the browser refused to copy", true));
  });
  const KEYS = [
    ["drag, arrow keys", "pan"], ["wheel, + and -", "zoom about the pointer; far in, only the levels grow, until the names can be read"],
    ["sideways wheel", "pan sideways"], ["f or 0", "fit: the whole graph"], ["click", "pin a node: its parents (orange) and children (green) are marked and listed"],
    ["n and p", "pin the next or previous node down the pinned node's stage"], ["] and [", "pin the nearest node of the next or previous stage"],
    ["c and u", "pin the pinned node's first child or parent"], ["Esc", "unpin, close a window"], ["/", "the search box: a vertex number (as in the .gph file), stage/level (\u201c3/17\u201d) or a drawing name (\u201cDFT_17_2_17\u201d); Enter again for the next hit"],
    ["element", "one element in colour, the others grey"], ["colours", "distinct (apart for common colour blindness) or as the drawing NAME.fig"],
    ["cut edges", "edges between elements in red (far out: red bands where cut edges leave a stage)"],
    ["space, play", "run the schedule"], [", and .", "one cycle back or on"], ["cycle", "type a cycle or drag the slider; the graph outlines the running nodes, shows the finished ones in colour and the rest faint"],
    ["timeline", "click: choose that cycle; wheel: zoom the cycles; drag: pan; click an element's name: its units"],
    ["load map", "hover: an element's work in a stage; click: show that element"], ["topology", "hover: an element's load or a channel's traffic; click an element: show it"],
    ["the address", "holds the view (pinned node, position, zoom, element, cycle): copy it to come back"],
  ];
  $("help-text").innerHTML = "<table></table>";
  for (const [k, what] of KEYS) {
    const tr = document.createElement("tr"), a = document.createElement("td"), b = document.createElement("td");
    a.textContent = k; b.textContent = what; a.style.fontWeight = "bold";
    tr.append(a, b); $("help-text").firstChild.append(tr);
  }
  $("help-button").addEventListener("click", () => { $("help").hidden = !$("help").hidden; });
  $("help-close").addEventListener("click", () => { $("help").hidden = true; });

  // ---------------------------------------------------------------- input
  let drag = null;
  canvas.addEventListener("mousedown", (e) => {
    if (e.button !== 0) return;
    canvas.focus();
    drag = { x: e.clientX, y: e.clientY, ox, oy, moved: false };
    hideTooltip();
    e.preventDefault();
  });
  window.addEventListener("mousemove", (e) => {
    if (drag) {
      if (Math.abs(e.clientX - drag.x) + Math.abs(e.clientY - drag.y) > 3) { drag.moved = true; canvas.classList.add("dragging"); }
      if (drag.moved) { ox = drag.ox + e.clientX - drag.x; oy = drag.oy + e.clientY - drag.y; atFit = false; keepInView(); requestDraw(); }
      return;
    }
    if (e.target === canvas) {
      const r = canvas.getBoundingClientRect(), v = nodeAtScreen(e.clientX - r.left, e.clientY - r.top);
      if (v < 0) hideTooltip(); else showTooltip(describe(v, false).join("\n"), e.clientX, e.clientY);
    }
  });
  window.addEventListener("mouseup", (e) => {
    if (!drag) return;
    const click = !drag.moved;
    drag = null;
    canvas.classList.remove("dragging");
    if (click && e.target === canvas) {
      const r = canvas.getBoundingClientRect(), v = nodeAtScreen(e.clientX - r.left, e.clientY - r.top);
      pin(v, false);
    }
  });
  canvas.addEventListener("mouseleave", () => { if (!drag) hideTooltip(); });
  canvas.addEventListener("wheel", (e) => {
    e.preventDefault();
    const r = canvas.getBoundingClientRect(), unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? 400 : 1;
    hideTooltip();
    if (Math.abs(e.deltaX) > Math.abs(e.deltaY)) { ox -= e.deltaX * unit; atFit = false; keepInView(); requestDraw(); return; }
    zoomTo(z - e.deltaY * unit * 0.005, e.clientX - r.left, e.clientY - r.top);
    requestDraw();
  }, { passive: false });
  window.addEventListener("keydown", (e) => {
    const tag = e.target && e.target.tagName;
    if (e.key === "Escape") { $("help").hidden = true; $("formula-popup").hidden = true; if (tag !== "INPUT") pin(-1, false); return; }
    if (tag === "INPUT" || tag === "SELECT" || tag === "TEXTAREA" || e.ctrlKey || e.metaKey || e.altKey) return;
    const panX = (W - ML) * 0.15, panY = (H - MT) * 0.15, cx = (ML + W) / 2, cy = (MT + H) / 2;
    let handled = true;
    switch (e.key) {
      case "ArrowLeft": ox += panX; break;
      case "ArrowRight": ox -= panX; break;
      case "ArrowUp": oy += panY; break;
      case "ArrowDown": oy -= panY; break;
      case "+": case "=": zoomTo(z + 0.5, cx, cy); break;
      case "-": case "_": zoomTo(z - 0.5, cx, cy); break;
      case "f": case "0": fit(); break;
      case "n": stepNode(1, 0); break;
      case "p": stepNode(-1, 0); break;
      case "]": stepNode(0, 1); break;
      case "[": stepNode(0, -1); break;
      case "c": { const list = edgesOf(children, pinned); if (list.length) pin(list[0], true); break; }
      case "u": { const list = edgesOf(parents, pinned); if (list.length) pin(list[0], true); break; }
      case "/": $("search").focus(); e.preventDefault(); break;
      case "?": $("help").hidden = !$("help").hidden; break;
      case " ": if (sched) { play(!playing); e.preventDefault(); } break;
      case ",": if (sched) setCycle(cycle === null ? 0 : cycle - 1); break;
      case ".": if (sched) setCycle(cycle === null ? 0 : cycle + 1); break;
      default: handled = false;
    }
    if (handled) {
      if (e.key.startsWith("Arrow")) { atFit = false; keepInView(); e.preventDefault(); }
      hideTooltip();
      requestDraw();
    }
  });
  $("search").addEventListener("keydown", (e) => {
    if (e.key === "Enter") { const again = e.target.value === lastSearch; lastSearch = e.target.value; search(e.target.value, again); e.preventDefault(); }
    if (e.key === "Escape") { e.target.blur(); }
  });
  let lastSearch = null;
  $("search").addEventListener("input", () => { lastSearch = null; });
  $("fit").addEventListener("click", () => { fit(); requestDraw(); });
  $("filter").addEventListener("change", () => setFilter($("filter").value === "all" ? null : Number($("filter").value)));
  $("palette").addEventListener("change", () => { setPalette($("palette").value); buildLegend(); setFilter(filter); });
  $("cut").addEventListener("change", () => { showCut = $("cut").checked; requestDraw(); saveState(); });
  $("cycle").addEventListener("input", () => { const c = Number($("cycle").value); setCycle(c < 0 ? null : c); });
  $("cycle-number").addEventListener("change", () => {
    const t = $("cycle-number").value.trim();
    setCycle(t === "" ? null : Number(t));
  });
  $("cycle-number").addEventListener("keydown", (e) => { if (e.key === "Enter") { e.target.dispatchEvent(new Event("change")); } });
  $("play").addEventListener("click", () => play(!playing));
  $("step-back").addEventListener("click", () => setCycle(cycle === null ? 0 : cycle - 1));
  $("step-on").addEventListener("click", () => setCycle(cycle === null ? 0 : cycle + 1));
  let gDrag = null;
  gantt.addEventListener("mousedown", (e) => { gDrag = { x: e.clientX, t0: gT0, t1: gT1, moved: false }; e.preventDefault(); });
  window.addEventListener("mousemove", (e) => {
    if (!gDrag) return;
    const dx = e.clientX - gDrag.x;
    if (Math.abs(dx) > 3) gDrag.moved = true;
    if (gDrag.moved) { const per = (gDrag.t1 - gDrag.t0) / Math.max(1, gW - G_LABEL); setGanttWindow(gDrag.t0 - dx * per, gDrag.t1 - dx * per); }
  });
  window.addEventListener("mouseup", (e) => {
    if (!gDrag) return;
    const moved = gDrag.moved;
    gDrag = null;
    if (moved || e.target !== gantt) return;
    const r = gantt.getBoundingClientRect(), x = e.clientX - r.left, y = e.clientY - r.top;
    const row = ganttRowAt(y);
    if (x < G_LABEL) { if (row && row.unit === null) openElement(row.e); return; }
    setCycle(gT0 + (x - G_LABEL) * (gT1 - gT0) / Math.max(1, gW - G_LABEL));
  });
  gantt.addEventListener("wheel", (e) => {
    e.preventDefault();
    const r = gantt.getBoundingClientRect(), x = Math.max(0, e.clientX - r.left - G_LABEL);
    const t = gT0 + x * (gT1 - gT0) / Math.max(1, gW - G_LABEL), f = Math.exp(e.deltaY * 0.003);
    setGanttWindow(t - (t - gT0) * f, t + (gT1 - t) * f);
  }, { passive: false });
  gantt.addEventListener("mousemove", (e) => {
    if (gDrag) return;
    const r = gantt.getBoundingClientRect(), x = e.clientX - r.left, row = ganttRowAt(e.clientY - r.top);
    if (!row) { hideTooltip(); return; }
    const t = Math.floor(gT0 + (x - G_LABEL) * (gT1 - gT0) / Math.max(1, gW - G_LABEL));
    showTooltip("element " + row.e + (row.unit ? ", " + row.unit.name : ", utilisation " + percent(sched.utilisation[row.e] || 0) + " of " + (sched.units[row.e] || 0) + " units") +
                (x >= G_LABEL ? "\ncycle " + fmt(t) : "\nclick: " + (row.unit ? "" : "its units")), e.clientX, e.clientY);
  });
  gantt.addEventListener("mouseleave", hideTooltip);
  heat.addEventListener("mousemove", (e) => {
    const r = heat.getBoundingClientRect(), cell = heatCellAt(e.clientX - r.left, e.clientY - r.top);
    if (!cell) { hideTooltip(); return; }
    const over = cell.f.mean > 0 ? cell.load / cell.f.mean - 1 : 0;
    showTooltip("stage " + (cell.s + S0) + ", element " + cell.e + "\nwork " + fmt(cell.load) + " (stage mean " + fmt(Math.round(cell.f.mean)) + ", " +
                (over >= 0 ? "+" : "") + percent(over) + ")\nstage: min " + fmt(cell.f.least) + ", max " + fmt(cell.f.most) + ", imbalance " + percent(cell.f.imbalance) +
                (over > META.tolerance + 1e-9 ? "\nover the " + percent(META.tolerance) + " tolerance" : ""), e.clientX, e.clientY);
  });
  heat.addEventListener("mouseleave", hideTooltip);
  heat.addEventListener("click", (e) => {
    const r = heat.getBoundingClientRect(), cell = heatCellAt(e.clientX - r.left, e.clientY - r.top);
    if (!cell) return;
    setFilter(cell.e);
    if (!META.aggregated) {
      const b = stageBegin[cell.s], end = stageBegin[cell.s + 1];
      if (end > b && atFit) { ox = (ML + W) / 2 - (cell.s * COL + BOX_W / 2) * sx; keepInView(); requestDraw(); }
    }
  });
  topoCanvas.addEventListener("mousemove", (e) => {
    const r = topoCanvas.getBoundingClientRect(), hit = topologyAt(e.clientX - r.left, e.clientY - r.top);
    if (!hit) { hideTooltip(); return; }
    if (hit.element !== undefined) {
      const el = hit.element, load = META.elementWork[el] || 0, mean = META.elementWork.reduce((s, w) => s + w, 0) / Math.max(1, K);
      showTooltip("element " + el + "\nwork " + fmt(load) + (mean > 0 ? " (" + percent(load / mean) + " of the mean)" : "") + ", " + fmt(META.elementNodes[el] || 0) + " nodes" +
                  (sched ? "\nutilisation " + percent(sched.utilisation[el] || 0) : ""), e.clientX, e.clientY);
    } else {
      const c = hit.channel;
      showTooltip("channel " + c.a + " \u2013 " + c.b + ", cost " + c.cost + "\n" + fmt(c.traffic) + " values cross it (" + fmt(c.traffic * c.cost) + " of the mapped cost)", e.clientX, e.clientY);
    }
  });
  topoCanvas.addEventListener("mouseleave", hideTooltip);
  topoCanvas.addEventListener("click", (e) => {
    const r = topoCanvas.getBoundingClientRect(), hit = topologyAt(e.clientX - r.left, e.clientY - r.top);
    if (hit && hit.element !== undefined) setFilter(filter === hit.element ? null : hit.element);
  });
  window.addEventListener("hashchange", () => { if (!saveTimer) restoreState(); });
  new ResizeObserver(() => {
    const wasFit = atFit, cx = ((ML + W) / 2 - ox) / sx, cy = ((MT + H) / 2 - oy) / sy;
    resize();
    if (wasFit) fit();
    else { const f = fitSx; fitSx = Math.min((W - ML - 12) / worldW, 0.25); fitSy = Math.min((H - MT - 10) / worldH, 0.12); void f;
           [sx, sy] = scalesFor(z); ox = (ML + W) / 2 - cx * sx; oy = (MT + H) / 2 - cy * sy; keepInView(); }
    draw(); drawGantt();
  }).observe($("graph"));

  // ---------------------------------------------------------------- a page of figures alone
  function showSummary() {
    canvas.hidden = true;
    for (const id of ["search", "cut-box", "fit"]) $(id).hidden = true;
    const box = $("summary");
    box.hidden = false;
    const head = document.createElement("p");
    head.textContent = "This graph has " + fmt(drawn) + " nodes, more than the " + fmt(META.nodeLimit) +
        " a page draws node by node, so the page shows its figures per stage and element: the loads (right), the report" +
        (sched ? " and the schedule's timeline (below)" : "") + ".";
    const table = document.createElement("table");
    table.className = "stages";
    table.innerHTML = "<tr><th>stage</th><th>nodes</th><th>work</th><th>least load</th><th>most load</th><th>imbalance</th></tr>";
    for (let s = 0; s < NS; s++) {
      if (META.stageNodes[s] === 0) continue;
      const f = stageFigures(s), tr = document.createElement("tr");
      if (f.imbalance > META.tolerance + 1e-9) tr.className = "over";
      for (const [text, cls2] of [[String(s + S0), ""], [fmt(META.stageNodes[s]), ""], [fmt(META.stageWork[s]), ""], [fmt(f.least), ""], [fmt(f.most), ""],
                                  [META.stageWork[s] > 0 ? percent(f.imbalance) : "-", "imb"]]) {
        const td = document.createElement("td");
        td.textContent = text; td.className = cls2;
        tr.append(td);
      }
      table.append(tr);
    }
    box.append(head, table);
  }

  // Where node v is drawn, in the page's coordinates (for tests that point at it), or null.
  probe.where = (v) => {
    if (META.aggregated || !isNode(v)) return null;
    const r = canvas.getBoundingClientRect(), [x, y] = centre(v);
    return x >= ML && x < W && y >= MT && y < H ? { x: r.left + x, y: r.top + y } : null;
  };
  probe.colours = () => fullCss.slice();

  // ---------------------------------------------------------------- start
  $("totals").textContent = META.report || (fmt(drawn) + " nodes" + (K > 1 ? " on " + K + " elements" : " on one element") +
      (META.placed || sched ? "" : "; the run had no engines (-parts, -top, -res)"));
  const filterSelect = $("filter");
  filterSelect.add(new Option("all (" + fmt(drawn) + ")", "all"));
  for (let e = 0; e < K; e++) filterSelect.add(new Option(e + " (" + fmt(META.elementNodes[e]) + ")", String(e)));
  $("filter-box").hidden = K <= 1;
  $("palette-box").hidden = !META.drawingColours;
  $("cut-box").hidden = !elem || K <= 1;
  $("topology-panel").hidden = !topo;
  if (sched) {
    $("schedule").hidden = false;
    $("cycle").max = String(sched.makespan);
    for (const [label, value] of [["20 s in all", "auto"], ["1 cycle/s", "1"], ["10 cycles/s", "10"], ["100 cycles/s", "100"], ["1,000 cycles/s", "1000"], ["10,000 cycles/s", "10000"]]) {
      $("speed").add(new Option(label, value));
    }
    gT1 = Math.max(1, sched.makespan);
  }
  $("hint").textContent = META.aggregated ? "figures only" : fmt(drawn) + " nodes \u00b7 drag, wheel, click \u00b7 ? for keys";
  if (META.aggregated) showSummary();
  resize();
  fit();
  restoreState();
  draw();
  probe.loadMs = performance.now();
  probe.scriptMs = probe.loadMs - loadStart;
})();
