// The report page's script: reads the data the page holds (report-data),
// draws the spectra, the window and the folds with uPlot, fills the table
// and the warnings. Nothing is fetched; everything is in the page.
"use strict";

// A failure is shown on the page (and to the tests) rather than lost.
window.addEventListener("error", function (event) {
  document.body.setAttribute("data-error", String(event.message));
});

(function () {
  const data = JSON.parse(document.getElementById("report-data").textContent);
  const unit = data.unit ? " " + data.unit : "";
  const COLORS = { curve: "#1f5fa8", limit: "#c0392b", model: "#c0392b", points: "rgba(31, 95, 168, 0.45)", found: "#2e7d32" };

  // Packed little-endian 32-bit words (float or index) back into a typed array.
  function unpacked(text, Kind) {
    const bytes = atob(text);
    const buffer = new ArrayBuffer(bytes.length);
    const view = new Uint8Array(buffer);
    for (let i = 0; i < bytes.length; i++) view[i] = bytes.charCodeAt(i);
    return new Kind(buffer);
  }

  // A sent curve on the grid first + index * step: its frequencies and values.
  function curveOnGrid(curve, first, step) {
    const values = unpacked(curve.values, Float32Array);
    const indices = curve.indices ? unpacked(curve.indices, Uint32Array) : null;
    const xs = new Float64Array(values.length);
    for (let i = 0; i < values.length; i++) xs[i] = first + (indices ? indices[i] : i) * step;
    return { xs: xs, values: values };
  }

  // The limit, sent at fewer frequencies, at each of the spectrum's by straight lines.
  function interpolated(xs, curve) {
    const out = new Float32Array(xs.length);
    let k = 0;
    for (let i = 0; i < xs.length; i++) {
      while (k + 2 < curve.xs.length && curve.xs[k + 1] < xs[i]) k++;
      const x0 = curve.xs[k], x1 = curve.xs[Math.min(k + 1, curve.xs.length - 1)];
      const y0 = curve.values[k], y1 = curve.values[Math.min(k + 1, curve.values.length - 1)];
      const t = x1 > x0 ? Math.min(1, Math.max(0, (xs[i] - x0) / (x1 - x0))) : 0;
      out[i] = y0 + t * (y1 - y0);
    }
    return out;
  }

  function number(value, digits) {
    return value == null || !isFinite(value) ? "-" : Number(value).toPrecision(digits);
  }

  function plotWidth(element) {
    return Math.max(320, element.clientWidth || 900);
  }

  // The wheel zooms the x axis about the cursor; the arrow keys and the
  // buttons pan by a third of the view.
  function zoomAndPan(plot) {
    plot.over.addEventListener("wheel", function (event) {
      event.preventDefault();
      const rect = plot.over.getBoundingClientRect();
      const at = plot.posToVal(event.clientX - rect.left, "x");
      const factor = event.deltaY < 0 ? 0.75 : 1 / 0.75;
      const { min, max } = plot.scales.x;
      plot.setScale("x", { min: at - (at - min) * factor, max: at + (max - at) * factor });
    }, { passive: false });
  }

  function pan(plot, share) {
    const { min, max } = plot.scales.x;
    const shift = (max - min) * share;
    plot.setScale("x", { min: min + shift, max: max + shift });
  }

  // Labels f1, f2, ... above the frequencies found.
  function foundMarks(plot) {
    const ctx = plot.ctx;
    ctx.save();
    ctx.fillStyle = COLORS.found;
    ctx.font = Math.round(11 * devicePixelRatio) + "px sans-serif";
    ctx.textAlign = "center";
    data.found.forEach(function (frequency, i) {
      if (frequency < plot.scales.x.min || frequency > plot.scales.x.max) return;
      const x = plot.valToPos(frequency, "x", true);
      const y = plot.bbox.top + 12 * devicePixelRatio;
      ctx.fillText("f" + (i + 1), x, y);
    });
    ctx.restore();
  }

  // 1. The amplitude spectrum of each step, with the S/N limit.
  const limitCurve = curveOnGrid(data.limit, data.grid.first, data.grid.step);
  const steps = data.steps.map(function (step) {
    const spectrum = curveOnGrid(step.spectrum, data.grid.first, data.grid.step);
    return { label: step.label, data: [spectrum.xs, spectrum.values, interpolated(spectrum.xs, limitCurve)] };
  });
  const select = document.getElementById("step");
  steps.forEach(function (step, i) {
    const option = document.createElement("option");
    option.value = String(i);
    option.textContent = step.label;
    select.appendChild(option);
  });

  const readout = document.getElementById("readout");
  const spectrumElement = document.getElementById("spectrum-plot");
  const spectrum = new uPlot({
    width: plotWidth(spectrumElement),
    height: 360,
    scales: { x: { time: false } },
    series: [
      { label: "f (c/d)", value: function (u, v) { return number(v, 7); } },
      { label: "amplitude" + unit, stroke: COLORS.curve, width: 1, value: function (u, v) { return number(v, 4); } },
      { label: "S/N " + data.snr + " limit", stroke: COLORS.limit, width: 1, dash: [6, 4],
        value: function (u, v) { return number(v, 4); } },
    ],
    axes: [{ label: "frequency (c/d)" }, { label: "amplitude" + unit }],
    cursor: { drag: { x: true, y: false } },
    hooks: {
      draw: [foundMarks],
      setCursor: [function (u) {
        const i = u.cursor.idx;
        if (i == null) return;
        const f = u.data[0][i];
        readout.textContent = "f = " + number(f, 8) + " c/d (P = " + number(1 / f, 7) + " d), A = " +
          number(u.data[1][i], 4) + unit + ", S/N limit " + number(u.data[2][i], 4) + unit;
      }],
    },
  }, steps[0].data, spectrumElement);
  select.value = "0";
  select.addEventListener("change", function () {
    const { min, max } = spectrum.scales.x;
    spectrum.setData(steps[Number(select.value)].data, false);
    spectrum.setScale("x", { min: min, max: max });
  });
  zoomAndPan(spectrum);
  document.getElementById("pan-left").addEventListener("click", function () { pan(spectrum, -1 / 3); });
  document.getElementById("pan-right").addEventListener("click", function () { pan(spectrum, 1 / 3); });
  document.getElementById("whole-range").addEventListener("click", function () {
    const xs = spectrum.data[0];
    spectrum.setScale("x", { min: xs[0], max: xs[xs.length - 1] });
  });
  document.addEventListener("keydown", function (event) {
    if (event.target && /INPUT|SELECT|TEXTAREA/.test(event.target.tagName)) return;
    if (event.key === "ArrowLeft") pan(spectrum, -1 / 3);
    if (event.key === "ArrowRight") pan(spectrum, 1 / 3);
  });

  // 2. The spectral window, from 0.
  const windowCurve = curveOnGrid(data.window, 0, data.grid.step);
  const windowElement = document.getElementById("window-plot");
  const windowReadout = document.getElementById("window-readout");
  const windowPlot = new uPlot({
    width: plotWidth(windowElement),
    height: 220,
    scales: { x: { time: false } },
    series: [{ label: "f (c/d)" }, { label: "window", stroke: COLORS.curve, width: 1 }],
    axes: [{ label: "frequency (c/d)" }, { label: "window" }],
    hooks: {
      setCursor: [function (u) {
        const i = u.cursor.idx;
        if (i == null) return;
        windowReadout.textContent = "f = " + number(u.data[0][i], 6) + " c/d, W = " + number(u.data[1][i], 4);
      }],
    },
  }, [windowCurve.xs, windowCurve.values], windowElement);
  zoomAndPan(windowPlot);

  // 3. The fold of each term over two cycles, with the term's curve.
  const foldsElement = document.getElementById("fold-plots");
  const folds = data.folds.map(function (fold) {
    const phases = unpacked(fold.phases, Float32Array);
    const values = unpacked(fold.values, Float32Array);
    const n = phases.length;
    const xs = new Float64Array(2 * n), ys = new Float32Array(2 * n), model = new Float32Array(2 * n);
    for (let cycle = 0; cycle < 2; cycle++) {
      for (let i = 0; i < n; i++) {
        const x = phases[i] + cycle;
        xs[cycle * n + i] = x;
        ys[cycle * n + i] = values[i];
        model[cycle * n + i] = fold.zero_point + fold.amplitude * Math.sin(2 * Math.PI * (x + fold.phase));
      }
    }
    const box = document.createElement("div");
    box.className = "fold";
    foldsElement.appendChild(box);
    return new uPlot({
      title: fold.name + ": f = " + number(fold.frequency, 8) + " c/d, P = " + number(1 / fold.frequency, 7) + " d",
      width: Math.max(320, Math.floor((plotWidth(foldsElement) - 12) / 2)),
      height: 260,
      scales: { x: { time: false }, y: { dir: data.brighterUp ? -1 : 1 } },
      series: [
        { label: "phase" },
        { label: "data less the other terms", stroke: COLORS.points, fill: COLORS.points, paths: function () { return null; },
          points: { show: true, size: 3, width: 0 } },
        { label: fold.name, stroke: COLORS.model, width: 1.5, points: { show: false } },
      ],
      axes: [{ label: "phase of " + fold.name + " (cycles from the epoch)" }, { label: "value" + unit }],
    }, [xs, ys, model], box);
  });

  // 4. The table of terms: click a heading to sort by it.
  const table = document.getElementById("term-table");
  const rows = data.table.rows.slice();
  let sortedBy = 0, ascending = true;
  function fillTable() {
    table.textContent = "";
    const head = table.createTHead().insertRow();
    data.table.columns.forEach(function (title, column) {
      const cell = document.createElement("th");
      cell.textContent = title + (column === sortedBy ? (ascending ? " \u25b2" : " \u25bc") : "");
      cell.addEventListener("click", function () {
        ascending = column === sortedBy ? !ascending : true;
        sortedBy = column;
        rows.sort(function (a, b) {
          const x = a.keys[column], y = b.keys[column];
          const order = x == null || y == null ? String(a.cells[column]).localeCompare(String(b.cells[column])) : x - y;
          return ascending ? order : -order;
        });
        fillTable();
      });
      head.appendChild(cell);
    });
    const body = table.createTBody();
    rows.forEach(function (row) {
      const line = body.insertRow();
      row.cells.forEach(function (text) { line.insertCell().textContent = text; });
    });
  }
  fillTable();
  document.getElementById("table-note").textContent = data.table.note;
  const copied = document.getElementById("copied");
  const copyState = document.getElementById("copy-state");
  function copy(text, what) {
    copied.value = text;
    copied.select();
    let done = false;
    try { done = document.execCommand("copy"); } catch (error) { done = false; }
    copyState.textContent = done ? what + " copied" : what + " selected below: press Ctrl+C";
  }
  document.getElementById("copy-csv").addEventListener("click", function () { copy(data.table.csv, "CSV"); });
  document.getElementById("copy-latex").addEventListener("click", function () { copy(data.table.latex, "LaTeX"); });

  // 5. The warnings, or a word that there are none.
  const list = document.getElementById("warning-list");
  (data.warnings.length ? data.warnings : ["none"]).forEach(function (text) {
    const item = document.createElement("li");
    item.textContent = text;
    list.appendChild(item);
  });
  if (!data.warnings.length) list.className = "none";

  window.addEventListener("resize", function () {
    spectrum.setSize({ width: plotWidth(spectrumElement), height: 360 });
    windowPlot.setSize({ width: plotWidth(windowElement), height: 220 });
  });

  // For a reader's console and for the tests: the plots, and a sign that all drew.
  window.dftReport = { spectrum: spectrum, window: windowPlot, folds: folds, steps: steps };
  document.body.setAttribute("data-ready", "yes");
})();
