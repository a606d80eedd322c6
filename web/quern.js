// The page: the loader menu, the sound (started on the first click or key, as browsers
// require), and each program's run on the canvas. A program is one WebAssembly module; the
// page gives it the hooks host/browser_front_end.cpp and host/browser_audio_sink.cpp call
// (Module.quernPage) and shows the menu again when it ends.
//
// Address options, for people and for tests:
//   ?clock=sim          the sim clock (virtual time runs by the program's work, not the wall)
//   ?dump-at=2s,14s     the canvas captured at these virtual times (quern.dumps)
//   ?keys=... ?mouse=...  scripted input, as the programs' --keys and --mouse take it
//   ?program=intro      start this program at once (after the click that starts sound)
//   ?sample-rate=22050  the audio context's rate (default: the browser's)
//   ?record-audio=1     keep every frame the worklet receives (quern.takeAudio())
//   ?scale=whole        whole-factor scaling of the screen (default: smooth, to the page)
"use strict";

(function () {
  const PROGRAMS = ["intro", "doorstory", "storyview", "scroller"];
  const params = new URLSearchParams(location.search);
  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const context2d = canvas.getContext("2d");
  const menu = document.getElementById("menu");
  const startPanel = document.getElementById("start");
  const status = document.getElementById("status");
  const hint = document.getElementById("hint");

  // What tests read: exit codes, captures, timings, long tasks, the worklet's reports.
  const quern = {
    state: "waiting for a click",
    ended: [],          // {program, code, wallMs}
    dumps: {},          // virtual ms -> PNG data URL of the canvas
    longTasks: [],      // durations (ms) of tasks over 50 ms while a program ran
    underruns: 0,       // the times the worklet ran dry while a program played
    played: 0,          // frames the worklet has played
    firstFrameMs: null, // from the program's start to its first picture on the canvas
    loadMs: null,       // from the start to the module's main() (fetch, compile, files)
    programStart: null,
    audio: null,
    running: null,
  };
  window.quern = quern;

  // The browser's event loop, without setTimeout's clamping of nested zero delays.
  const wakeups = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => { const w = wakeups.shift(); if (w) w(); };
  function sleep(ms) {
    if (ms <= 0.5) return new Promise((r) => { wakeups.push(r); channel.port2.postMessage(0); });
    return new Promise((r) => setTimeout(r, ms));
  }

  // Sound: one context and one worklet node for the page's life.
  async function startAudio() {
    const rate = Number(params.get("sample-rate")) || undefined;
    const ctx = new AudioContext(rate ? { sampleRate: rate, latencyHint: "playback" }
                                      : { latencyHint: "playback" });
    await ctx.audioWorklet.addModule("audio_worklet.js");
    const node = new AudioWorkletNode(ctx, "quern-speaker",
                                      { numberOfInputs: 0, outputChannelCount: [2] });
    node.connect(ctx.destination);
    node.port.onmessage = (e) => {
      if (e.data.underruns !== undefined) quern.underruns = e.data.underruns;
      if (e.data.played !== undefined) quern.played = e.data.played;
      if (e.data.recorded && quern.audio.onRecorded) quern.audio.onRecorded(e.data.recorded);
    };
    await ctx.resume();
    quern.audio = { ctx, node, onRecorded: null };
  }

  function speaker(message, transfer) {
    if (quern.audio) quern.audio.node.port.postMessage(message, transfer || []);
  }

  quern.takeAudio = function () {
    return new Promise((resolve) => {
      quern.audio.onRecorded = (samples) => {
        const bytes = new Uint8Array(samples.buffer);
        let text = "";
        for (let i = 0; i < bytes.length; i += 0x8000)
          text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        resolve(btoa(text));
      };
      quern.audio.node.port.postMessage({ cmd: "take" });
    });
  };

  // Long tasks while a program runs: the page must stay responsive.
  if (window.PerformanceObserver &&
      PerformanceObserver.supportedEntryTypes.includes("longtask")) {
    new PerformanceObserver((list) => {
      if (!quern.running) return;
      for (const entry of list.getEntries()) quern.longTasks.push(entry.duration);
    }).observe({ entryTypes: ["longtask"] });
  }

  // Input for the running program, taken by its front-end at every frame.
  let events = [];
  const MOD_CTRL = 1, MOD_ALT = 2;
  function onKey(e) {
    if (!quern.running) return;
    e.preventDefault();
    if (e.code === "Escape") { events.push({ kind: 3 }); return; }
    // F11 and Alt+Enter make the screen fill the display, as they do the window.
    if (e.code === "F11" || (e.altKey && e.code === "Enter")) {
      if (!e.repeat) {
        if (document.fullscreenElement) document.exitFullscreen();
        else stage.requestFullscreen().catch(() => {});
      }
      return;
    }
    const typed = [...e.key].length === 1 ? e.key.codePointAt(0) : 0;
    events.push({ kind: 1, code: e.code, a: typed,
                  b: (e.ctrlKey ? MOD_CTRL : 0) | (e.altKey ? MOD_ALT : 0) });
  }
  function onMouse(e) {
    if (!quern.running) return;
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - box.left) * canvas.width / box.width);
    const y = Math.floor((e.clientY - box.top) * canvas.height / box.height);
    pointer = { a: x, b: y };
    events.push({ kind: 2, a: x, b: y, c: e.buttons & 3 });
  }
  let pointer = { a: 0, b: 0 };
  document.addEventListener("keydown", onKey);
  // A button held while the page loses the focus would stay down for the program.
  addEventListener("blur", () => {
    if (quern.running) events.push({ kind: 2, a: pointer.a, b: pointer.b, c: 0 });
  });
  for (const type of ["mousemove", "mousedown", "mouseup"]) canvas.addEventListener(type, onMouse);
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());

  function fitScreen() {
    if (params.get("scale") !== "whole") return;
    const k = Math.max(1, Math.floor(Math.min(innerWidth / 720, innerHeight / 540)));
    canvas.classList.add("whole");
    canvas.style.width = 720 * k + "px";
  }
  addEventListener("resize", fitScreen);

  const loaded = {};
  function loadScript(name) {
    if (!loaded[name]) {
      loaded[name] = new Promise((resolve, reject) => {
        const s = document.createElement("script");
        s.src = name + ".js";
        s.onload = resolve;
        s.onerror = () => reject(new Error("cannot load " + s.src));
        document.head.appendChild(s);
      });
    }
    return loaded[name];
  }

  function programArguments() {
    const args = ["--dir=/release"];
    if (params.get("clock") === "sim") {
      args.push("--clock=sim");
      // Simulated time runs far ahead of the speaker; sound only when a test listens.
      if (params.get("record-audio")) args.push("--audio=device");
    }
    for (const name of ["dump-at", "keys", "mouse"])
      if (params.get(name)) args.push("--" + name + "=" + params.get(name));
    return args;
  }

  async function run(name) {
    if (quern.running || !PROGRAMS.includes(name)) return;
    quern.running = name;
    quern.state = "loading " + name;
    status.textContent = "loading " + name + " ...";
    quern.programStart = performance.now();
    quern.firstFrameMs = null;
    events = [];
    const said = [];  // the program's standard output, shown with the menu when it ends
    if (params.get("record-audio")) speaker({ cmd: "record" });
    speaker({ cmd: "start" });
    const page = {
      show(heap, pixels, width, height, firstRow, rows) {
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
        }
        const bytes = new Uint8ClampedArray(heap.buffer, pixels + firstRow * width * 4,
                                            rows * width * 4);
        context2d.putImageData(new ImageData(bytes, width, rows), 0, firstRow);
        if (quern.firstFrameMs === null) {
          quern.firstFrameMs = performance.now() - quern.programStart;
          menu.hidden = true;
          stage.hidden = false;
          canvas.focus();
        }
      },
      capture(whenMs) { quern.dumps[Math.round(whenMs)] = canvas.toDataURL("image/png"); },
      nextEvent() { return events.shift(); },
      title(text) {
        document.title = "quern: " + text;
        hint.textContent = text + "; Esc: back to the menu";
      },
      sleep,
      audioRate() { return quern.audio ? quern.audio.ctx.sampleRate : 0; },
      audioPost(frames) { speaker(frames, [frames.buffer]); },
      ended(code) {
        speaker({ cmd: "stop" });
        quern.ended.push({ program: name, code,
                           wallMs: performance.now() - quern.programStart });
        quern.running = null;
        quern.state = "menu";
        document.title = "quern";
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        stage.hidden = true;
        menu.hidden = false;
        status.textContent = name + " ended" + (code ? " with exit code " + code : "") +
                             (said.length ? ", saying:\n" + said.join("\n") : "");
        const button = document.querySelector('[data-program="' + name + '"]');
        if (button) button.focus();
      },
    };
    try {
      await loadScript(name);
      await window["quern_" + name]({
        arguments: programArguments(),
        quernPage: page,
        print: (text) => { said.push(text); console.log(name + ": " + text); },
        printErr: (text) => { said.push(text); console.warn(name + ": " + text); },
        preRun: [(module) => {
          module.FS_createPath("/", "release", true, true);  // the DOS folder, files or not
          quern.loadMs = performance.now() - quern.programStart;
        }],
      });
      quern.state = "running " + name;
    } catch (error) {
      console.error(name + ": " + error);
      quern.running = null;
      quern.state = "menu";
      status.textContent = name + " could not start: " + error;
    }
  }

  // The menu: a number, the arrows and Enter, or a click.
  const buttons = [...document.querySelectorAll("#programs button")];
  for (const b of buttons) b.addEventListener("click", () => run(b.dataset.program));
  document.addEventListener("keydown", (e) => {
    if (quern.running || menu.hidden) return;
    const n = "1234".indexOf(e.key);
    if (n >= 0) { e.preventDefault(); run(buttons[n].dataset.program); return; }
    const at = buttons.indexOf(document.activeElement);
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const step = e.key === "ArrowDown" ? 1 : buttons.length - 1;
      buttons[((at < 0 ? 0 : at) + (at < 0 ? 0 : step)) % buttons.length].focus();
    }
  });

  let starting = false;
  async function begin(e) {
    if (starting) return;
    starting = true;
    if (e) e.preventDefault();
    document.removeEventListener("keydown", begin);
    try {
      await startAudio();
    } catch (error) {
      console.warn("no sound: " + error);
      quern.audio = null;
    }
    startPanel.hidden = true;
    menu.hidden = false;
    quern.state = "menu";
    fitScreen();
    buttons[0].focus();
    const wanted = params.get("program");
    if (wanted) run(wanted);
  }
  startPanel.addEventListener("click", begin);
  document.addEventListener("keydown", begin);
  startPanel.focus();
})();
