// The overlay page's script, run by Node against a stand-in for the few parts of the
// browser it uses (the elements, EventSource, the timers, the window's size): what it
// shows on a play, a next play (faded), a stop, a lost server, and that it connects
// again after the browser's EventSource gave up; with the viewer's choices from the
// page's address, how long each play shows (?show=), which lines scroll and how
// (?scroll=), the alignment (?align=), and that any other value leaves the default.
// Prints nothing on success.
// usage: node overlay_page_script_test.js PAGE_PRINTER
"use strict";
const { execFileSync } = require("child_process");
const vm = require("vm");
const assert = require("assert");

const page = execFileSync(process.argv[2]).toString("utf8");
const script = page.match(/<script>([\s\S]*)<\/script>/)[1];

// EventSource's readyState values.
const Connecting = 0;
const Open = 1;
const Closed = 2;

function classes() {
  const names = new Set();
  return {
    add: (name) => names.add(name),
    remove: (name) => names.delete(name),
    contains: (name) => names.has(name),
  };
}

// A line: its text in a span, and the widths the test gives it (the text's and the
// line's own), since the stand-in lays nothing out.
function line(id) {
  const span = { textContent: "", animations: [] };
  span.animate = (keyframes, options) => {
    const animation = { keyframes, options, cancelled: false, cancel() { this.cancelled = true; } };
    span.animations.push(animation);
    return animation;
  };
  return {
    id, hidden: false, firstChild: span, classList: classes(), scrollWidth: 500, clientWidth: 500,
    get textContent() { return span.textContent; },
    // The animation that runs now, if any.
    get scroll() {
      const running = span.animations.filter((a) => !a.cancelled);
      assert.ok(running.length <= 1, `${id} runs ${running.length} animations`);
      return running[0] || null;
    },
  };
}

// The page with `search` as its address's query: its elements, timers and streams.
function openPage(search) {
  const elements = {
    track: {
      id: "track", children: [], classList: classes(), style: {},
      appendChild(child) { this.children = this.children.filter((c) => c !== child).concat([child]); },
    },
  };
  for (const id of ["title", "artist", "album"]) elements[id] = line(id);
  elements.track.children = [elements.title, elements.artist, elements.album];
  const body = { className: "stopped" };
  const windowListeners = {};

  let now = 0;
  let timers = [];
  let nextTimer = 1;
  function setTimeout(run, delay) {
    timers.push({ run, at: now + delay, id: nextTimer });
    return nextTimer++;
  }
  function clearTimeout(id) { timers = timers.filter((t) => t.id !== id); }
  function advance(ms) {
    const until = now + ms;
    for (;;) {
      const due = timers.filter((t) => t.at <= until).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      timers = timers.filter((t) => t !== due);
      now = due.at;
      due.run();
    }
    now = until;
  }

  const sources = [];
  class EventSource {
    constructor(url) {
      this.url = url;
      this.readyState = Connecting;
      this.listeners = {};
      sources.push(this);
    }
    addEventListener(type, listener) { this.listeners[type] = listener; }
    close() { this.readyState = Closed; }
    track(state) { this.readyState = Open; this.listeners.track({ data: JSON.stringify(state) }); }
    fail(readyState) { this.readyState = readyState; this.onerror({}); }
  }
  EventSource.CONNECTING = Connecting;
  EventSource.OPEN = Open;
  EventSource.CLOSED = Closed;

  vm.runInNewContext(script, {
    document: { getElementById: (id) => elements[id], body },
    window: { addEventListener: (type, listener) => { windowListeners[type] = listener; } },
    location: { search },
    EventSource, setTimeout, clearTimeout, JSON,
  });

  return {
    elements, body, sources, advance,
    resize() { windowListeners.resize(); },
    // The play's texts on the lines, faded out or hidden or not.
    shown() {
      return {
        body: body.className,
        fading: elements.track.classList.contains("fading"),
        title: elements.title.textContent,
        artist: elements.artist.textContent,
      };
    },
    expired() { return elements.track.classList.contains("expired"); },
  };
}

function play(sequence, title, artist) {
  return { version: 1, state: "playing", title, artist, album: "Album", raw: {}, started: "", sequence };
}
function stop(sequence) {
  return { version: 1, state: "stopped", title: "", artist: "", album: "", raw: {}, started: null, sequence };
}

// ---- Without choices: shown while playing ----
{
  const { elements, body, sources, advance, shown, expired } = openPage("");

  // The lines chosen, in the order chosen; the saved page reads the server's address,
  // with the key that lets a file's page read it.
  assert.deepStrictEqual(elements.track.children.map((e) => e.id), ["album", "artist", "title"]);
  assert.deepStrictEqual([elements.artist.hidden, elements.title.hidden, elements.album.hidden], [false, false, true]);
  assert.strictEqual(sources.length, 1);
  assert.strictEqual(sources[0].url, "http://127.0.0.1:8975/events?key=0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  assert.strictEqual(elements.track.style.textAlign, "left");

  // The first play shows at once; the next fades out, changes, fades in.
  sources[0].track(play(1, "Café & <b>", "Sigur Rós"));
  assert.deepStrictEqual(shown(), { body: "playing", fading: false, title: "Café & <b>", artist: "Sigur Rós" });
  sources[0].track(play(2, "Hoppípolla", "Sigur Rós"));
  assert.deepStrictEqual(shown(), { body: "playing", fading: true, title: "Café & <b>", artist: "Sigur Rós" });
  advance(399);
  assert.strictEqual(shown().title, "Café & <b>");
  advance(1);
  assert.deepStrictEqual(shown(), { body: "playing", fading: false, title: "Hoppípolla", artist: "Sigur Rós" });

  // Plays in quick succession: the last one is shown once the fade is over.
  sources[0].track(play(3, "Three", "A"));
  advance(200);
  sources[0].track(play(4, "Four", "B"));
  advance(400);
  assert.deepStrictEqual(shown(), { body: "playing", fading: false, title: "Four", artist: "B" });

  // Without ?show=, a play stays shown for as long as it plays.
  advance(3601 * 1000);
  assert.strictEqual(expired(), false);

  // A stop hides the lines (their texts stay for the fade); a play after it shows at once.
  sources[0].track(stop(5));
  assert.deepStrictEqual(shown(), { body: "stopped", fading: false, title: "Four", artist: "B" });
  sources[0].track(play(6, "Six", "C"));
  assert.deepStrictEqual(shown(), { body: "playing", fading: false, title: "Six", artist: "C" });

  // The server gone: nothing shown. The browser connects again by itself and gets the
  // state, the same as before, which shows again.
  sources[0].fail(Connecting);
  assert.strictEqual(body.className, "stopped");
  advance(10000);
  assert.strictEqual(sources.length, 1);
  sources[0].track(play(6, "Six", "C"));
  assert.deepStrictEqual(shown(), { body: "playing", fading: false, title: "Six", artist: "C" });

  // The browser gave up on its EventSource: the page makes a new one, and again
  // while the server stays away, until one connects.
  sources[0].fail(Closed);
  assert.strictEqual(body.className, "stopped");
  advance(1999);
  assert.strictEqual(sources.length, 1);
  advance(1);
  assert.strictEqual(sources.length, 2);
  sources[1].fail(Closed);
  advance(2000);
  assert.strictEqual(sources.length, 3);
  assert.strictEqual(sources[2].url, "http://127.0.0.1:8975/events?key=0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  sources[2].track(play(7, "Seven", "D"));
  assert.deepStrictEqual(shown(), { body: "playing", fading: false, title: "Seven", artist: "D" });
}

// ---- ?show=5: each play shown for five seconds, then faded out until the next ----
{
  const { sources, advance, shown, expired } = openPage("?fields=title&show=5");
  const stream = sources[0];

  stream.track(play(1, "One", "A"));
  advance(4999);
  assert.strictEqual(expired(), false);
  advance(1);
  assert.strictEqual(expired(), true);
  assert.strictEqual(shown().body, "playing");

  // A play after the block went: it shows at once, with no fade of what was not seen,
  // for its own five seconds.
  stream.track(play(2, "Two", "B"));
  assert.deepStrictEqual([expired(), shown().fading, shown().title], [false, false, "Two"]);
  advance(3000);
  assert.strictEqual(expired(), false);

  // A play while the block shows: the five seconds begin once its text is in, and the
  // last play's time no longer counts.
  stream.track(play(3, "Three", "C"));
  advance(400);
  assert.deepStrictEqual([expired(), shown().fading, shown().title], [false, false, "Three"]);
  advance(4999);
  assert.strictEqual(expired(), false);
  advance(1);
  assert.strictEqual(expired(), true);

  // The connection back on the same play, whose time is up: it stays away. A stop and
  // the next play show as ever, and a stop ends the play's time.
  stream.fail(Connecting);
  stream.track(play(3, "Three", "C"));
  assert.deepStrictEqual([shown().body, expired()], ["playing", true]);
  stream.track(stop(4));
  assert.deepStrictEqual([shown().body, expired()], ["stopped", false]);
  stream.track(play(5, "Five", "D"));
  advance(2000);
  stream.track(stop(6));
  advance(10000);
  assert.deepStrictEqual([shown().body, expired()], ["stopped", false]);
}

// A page opened while a track plays shows it for its time too.
{
  const { sources, advance, expired, shown } = openPage("?show=2");
  sources[0].track(play(41, "Already Playing", "A"));
  assert.deepStrictEqual([shown().body, expired()], ["playing", false]);
  advance(2000);
  assert.strictEqual(expired(), true);
}

// The values ?show= takes: whole seconds from 1 to 3600, as written; any other, or a
// second "show", leaves the play shown for as long as it plays.
for (const [search, seconds] of [
  ["?show=1", 1], ["?show=3600", 3600], ["?show=0010", 10], ["?fields=artist&show=12&x", 12],
  ["?show=7&show=9", 7], ["?show=0", null], ["?show=3601", null], ["?show=-5", null], ["?show=5.5", null],
  ["?show=1e3", null], ["?show=%35", null], ["?show=", null], ["?show", null], ["?shows=5", null],
  ["?show=5s", null], ["?show= 5", null],
]) {
  const { sources, advance, expired } = openPage(search);
  sources[0].track(play(1, "Title", "Artist"));
  if (seconds === null) {
    advance(3601 * 1000);
    assert.strictEqual(expired(), false, search);
  } else {
    advance(seconds * 1000 - 1);
    assert.strictEqual(expired(), false, search);
    advance(1);
    assert.strictEqual(expired(), true, search);
  }
}

// ---- A line wider than the window scrolls, slowly, and only while it does not fit ----
{
  const { elements, sources, advance, resize } = openPage("");
  const title = elements.title;
  const artist = elements.artist;

  // The title 200 pixels too wide: it moves left until its end shows, at 40 pixels a
  // second, resting 2 seconds at each end, and back, again and again, easing in and
  // out of each move. The artist fits and stays.
  title.scrollWidth = 700;
  sources[0].track(play(1, "A Title Far Too Long For The Window", "Fits"));
  assert.ok(title.classList.contains("scrolling"));
  assert.strictEqual(artist.classList.contains("scrolling"), false);
  assert.strictEqual(artist.scroll, null);
  const { keyframes, options } = title.scroll;
  // What the page made, copied into this context's own objects to be compared.
  assert.deepStrictEqual({ ...options }, { duration: 14000, iterations: Infinity });
  assert.deepStrictEqual(
    Array.from(keyframes, (k) => [k.transform, Math.round(k.offset * options.duration), k.easing || "linear"]),
    [["translateX(0)", 0, "linear"], ["translateX(0)", 2000, "ease-in-out"], ["translateX(-200px)", 7000, "linear"],
     ["translateX(-200px)", 9000, "ease-in-out"], ["translateX(0)", 14000, "linear"]]);

  // The next title fits: it stands still, its ellipsis back in force.
  title.scrollWidth = 480;
  sources[0].track(play(2, "Short", "Fits"));
  advance(400);
  assert.strictEqual(title.classList.contains("scrolling"), false);
  assert.strictEqual(title.scroll, null);

  // The window made narrower: the line no longer fits and scrolls the 80 pixels it
  // lacks; made wide again, it stops.
  title.clientWidth = 400;
  resize();
  assert.ok(title.classList.contains("scrolling"));
  assert.strictEqual(title.scroll.keyframes[2].transform, "translateX(-80px)");
  title.clientWidth = 500;
  resize();
  assert.strictEqual(title.scroll, null);
  assert.strictEqual(title.firstChild.animations.length, 2, "each measure replaces the last animation");
}

// ?scroll=0 cuts a long line with an ellipsis instead; any other value scrolls.
for (const [search, scrolls] of [["?scroll=0", false], ["?scroll=1", true], ["?scroll=no", true], ["?scroll=", true],
                                 ["?scroll=00", true], ["?x=1&scroll=0&scroll=1", false]]) {
  const { elements, sources } = openPage(search);
  elements.title.scrollWidth = 900;
  sources[0].track(play(1, "A Title Far Too Long For The Window", "Artist"));
  assert.strictEqual(elements.title.classList.contains("scrolling"), scrolls, search);
  assert.strictEqual(elements.title.scroll !== null, scrolls, search);
}

// ?align=: left, center or right, as written; anything else is left.
for (const [search, align] of [["?align=center", "center"], ["?align=right", "right"], ["?align=left", "left"],
                               ["?align=Center", "left"], ["?align=middle", "left"], ["?align=", "left"],
                               ["?align=right&align=center", "right"], ["?fields=album&align=center", "center"]]) {
  assert.strictEqual(openPage(search).elements.track.style.textAlign, align, search);
}
