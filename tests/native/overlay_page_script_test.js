// The overlay page's script, run by Node against a stand-in for the few parts of the
// browser it uses (the elements, EventSource, the timers): what it shows on a play, a
// next play (faded), a stop, a lost server, and that it connects again after the
// browser's EventSource gave up. Prints nothing on success.
// usage: node overlay_page_script_test.js PAGE_PRINTER
"use strict";
const { execFileSync } = require("child_process");
const vm = require("vm");
const assert = require("assert");

const page = execFileSync(process.argv[2]).toString("utf8");
const script = page.match(/<script>([\s\S]*)<\/script>/)[1];

function element(id) {
  const classes = new Set();
  return {
    id, hidden: false, textContent: "", children: [],
    classList: {
      add: (name) => classes.add(name),
      remove: (name) => classes.delete(name),
      contains: (name) => classes.has(name),
    },
    appendChild(child) {
      this.children = this.children.filter((c) => c !== child).concat([child]);
    },
  };
}

const elements = {};
for (const id of ["track", "title", "artist", "album"]) elements[id] = element(id);
elements.track.children = [elements.title, elements.artist, elements.album];
const body = { className: "stopped" };

let now = 0;
let timers = [];
function setTimeout(run, delay) {
  timers.push({ run, at: now + delay, id: timers.length + 1 });
  return timers.length;
}
function clearTimeout(id) { timers = timers.filter((t) => t.id !== id); }
function advance(ms) {
  now += ms;
  for (;;) {
    const due = timers.filter((t) => t.at <= now).sort((a, b) => a.at - b.at)[0];
    if (!due) return;
    timers = timers.filter((t) => t !== due);
    due.run();
  }
}

const sources = [];
class EventSource {
  constructor(url) {
    this.url = url;
    this.readyState = EventSource.CONNECTING;
    this.listeners = {};
    sources.push(this);
  }
  addEventListener(type, listener) { this.listeners[type] = listener; }
  close() { this.readyState = EventSource.CLOSED; }
  track(state) { this.readyState = EventSource.OPEN; this.listeners.track({ data: JSON.stringify(state) }); }
  fail(readyState) { this.readyState = readyState; this.onerror({}); }
}
EventSource.CONNECTING = 0;
EventSource.OPEN = 1;
EventSource.CLOSED = 2;

vm.runInNewContext(script, {
  document: { getElementById: (id) => elements[id], body },
  EventSource, setTimeout, clearTimeout, JSON,
});

function play(sequence, title, artist) {
  return { version: 1, state: "playing", title, artist, album: "Album", raw: {}, started: "", sequence };
}
function stop(sequence) {
  return { version: 1, state: "stopped", title: "", artist: "", album: "", raw: {}, started: null, sequence };
}
function shown() {
  return {
    body: body.className,
    fading: elements.track.classList.contains("fading"),
    title: elements.title.textContent,
    artist: elements.artist.textContent,
  };
}

// The lines chosen, in the order chosen; the saved page reads the server's address,
// with the key that lets a file's page read it.
assert.deepStrictEqual(elements.track.children.map((e) => e.id), ["album", "artist", "title"]);
assert.deepStrictEqual([elements.artist.hidden, elements.title.hidden, elements.album.hidden], [false, false, true]);
assert.strictEqual(sources.length, 1);
assert.strictEqual(sources[0].url, "http://127.0.0.1:8975/events?key=0f1e2d3c4b5a69788796a5b4c3d2e1f0");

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

// A stop hides the lines (their texts stay for the fade); a play after it shows at once.
sources[0].track(stop(5));
assert.deepStrictEqual(shown(), { body: "stopped", fading: false, title: "Four", artist: "B" });
sources[0].track(play(6, "Six", "C"));
assert.deepStrictEqual(shown(), { body: "playing", fading: false, title: "Six", artist: "C" });

// The server gone: nothing shown. The browser connects again by itself and gets the
// state, the same as before, which shows again.
sources[0].fail(EventSource.CONNECTING);
assert.strictEqual(body.className, "stopped");
advance(10000);
assert.strictEqual(sources.length, 1);
sources[0].track(play(6, "Six", "C"));
assert.deepStrictEqual(shown(), { body: "playing", fading: false, title: "Six", artist: "C" });

// The browser gave up on its EventSource: the page makes a new one, and again
// while the server stays away, until one connects.
sources[0].fail(EventSource.CLOSED);
assert.strictEqual(body.className, "stopped");
advance(1999);
assert.strictEqual(sources.length, 1);
advance(1);
assert.strictEqual(sources.length, 2);
sources[1].fail(EventSource.CLOSED);
advance(2000);
assert.strictEqual(sources.length, 3);
assert.strictEqual(sources[2].url, "http://127.0.0.1:8975/events?key=0f1e2d3c4b5a69788796a5b4c3d2e1f0");
sources[2].track(play(7, "Seven", "D"));
assert.deepStrictEqual(shown(), { body: "playing", fading: false, title: "Seven", artist: "D" });
