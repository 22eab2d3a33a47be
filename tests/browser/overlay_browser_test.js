// The overlay in a real browser: Debian's headless Chromium, driven through
// puppeteer-core, against the plug-in serving inside the test host under Wine
// (pemblark_overlay_host, which plays the player's part on our commands).
//  - The saved page (a file, with the server's address and the overlay's key inside,
//    whose requests say "Origin: null"), opened before the plug-in starts, shows
//    nothing; once the plug-in serves and a track plays, it shows the track without a
//    reload.
//  - A page of another origin (a server of this script's own on another port) reads
//    the state and the history with the key; without it, or with another, the browser
//    refuses them. The README's "recently played" widget, served from there, lists the
//    plays newest first and follows each play.
//  - The served page shows a track sent in the ANSI code page, accents and "&"
//    included, changes on the next play, and shows nothing on a stop.
//  - The viewer's choices in the address, on the served page and on the saved one:
//    ?show=1 shows each play for a second, then fades it out while it plays; a title
//    wider than the window scrolls until its end shows, no faster than the page's
//    pace, and starts at the left even when centred; ?scroll=0 leaves it cut with an
//    ellipsis; ?align=center and ?align=right place a line that fits.
//  - With --picture, the served page on a dark background is saved as a PNG there,
//    and beside it, named after it: -scrolling (a centred page, its long title
//    halfway through its scroll), -ellipsis (the saved page with ?scroll=0&align=right)
//    and -history (the README's widget).
// Every wait is for an event or a state, each with a deadline. Prints nothing on
// success; on failure, what failed and what the browser said (on success too with
// PEMBLARK_BROWSER_LOG=1).
//
// usage: node overlay_browser_test.js --host HOST_EXE --prefix WINEPREFIX --port PORT [--picture PNG]
"use strict";
const { spawn } = require("child_process");
const crypto = require("crypto");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");

const ChromiumPath = process.env.PEMBLARK_CHROMIUM || "/usr/bin/chromium";
// As root on a machine without a network beyond the loopback: no sandbox, and none
// of the browser's own connections to the outside.
const ChromiumArgs = [
  "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync",
];
// Wine's first start in a prefix, and the plug-in's attach, take seconds.
const HostReadyMs = 60000;
const CommandMs = 30000;
// The browser reconnects an events stream after about 3 s (then after the server's
// 2 s), and the page fades for 0.4 s: a change shows well within this.
const PageChangeMs = 15000;
// A page behind another gets no animation frames, so its state is read on a timer.
const PollMs = 50;
const PictureSize = { width: 720, height: 140 };
const PictureBackground = "linear-gradient(135deg, #151b26 0%, #27313f 60%, #1d2430 100%)";

// Sent as the player sends them (in the ANSI code page, code page 1252 here), and
// shown as the now-playing file has them: each word's first ASCII letter capitalised
// and its other ASCII letters made small, runs of spaces thinned, the brackets and
// the apostrophe dropped, the accented letters and "&" kept as they are.
const FirstTrack = {
  sent: ["café & crème", "zoë Ångström", "déjà vu (live)"],
  shown: { title: "Café & Crème", artist: "Zoë Ångström", album: "Déjà Vu Live" },
};
const NextTrack = {
  sent: ["naïve   mélodie", "THE  señor  BAND", "l'été"],
  shown: { title: "Naïve Mélodie", artist: "The Señor Band", album: "Lété" },
};
// A title some hundreds of pixels wider than the picture's window.
const LongTrack = {
  sent: ["the longest title of this test scrolls sideways", "sigur rós", "takk"],
  shown: { title: "The Longest Title Of This Test Scrolls Sideways", artist: "Sigur Rós", album: "Takk" },
};
// ?show= on the page that times its plays.
const ShowSeconds = 1;
// The page's pace: a line scrolls 40 pixels a second after 2 seconds of rest.
const ScrollPixelsPerSecond = 40;
const ScrollPauseMs = 2000;
// A long title takes the rest and its move, some seconds, to show its end.
const ScrollEndMs = 60000;
// Layout positions are whole pixels apart at most from where they are expected.
const PixelSlack = 1;
// How long the first look at a state may come after it began, polling as we do.
const PollSlackMs = 4 * PollMs;

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i + 1 < argv.length; i += 2) {
    if (!argv[i].startsWith("--")) throw new Error(`unexpected argument ${argv[i]}`);
    options[argv[i].slice(2)] = argv[i + 1];
  }
  for (const needed of ["host", "prefix", "port"]) {
    if (!options[needed]) {
      throw new Error("usage: node overlay_browser_test.js --host HOST_EXE --prefix WINEPREFIX --port PORT [--picture PNG]");
    }
  }
  options.port = Number(options.port);
  options.host = path.resolve(options.host);
  if (options.picture) options.picture = path.resolve(options.picture);
  return options;
}

// What this test needs beyond the build, each with the command that brings it.
function missingTools() {
  const missing = [];
  if (!fs.existsSync(ChromiumPath)) {
    missing.push(`Chromium is not installed (${ChromiumPath}): run scripts/bootstrap.sh (Debian package chromium)`);
  }
  try {
    require.resolve("puppeteer-core");
  } catch (error) {
    missing.push(`puppeteer-core is not installed in ${path.join(__dirname, "node_modules")}: ` +
                 "run scripts/bootstrap.sh (it runs npm ci in tests/browser)");
  }
  if (!process.env.DISPLAY) missing.push("no X display for Wine: run the Wine tests under xvfb-run, as scripts/test.sh does");
  return missing;
}

// Printed on failure, and on success too when PEMBLARK_BROWSER_LOG is set.
const lastLog = [];

function windowsPath(unixPath) { return "Z:" + unixPath.replace(/\//g, "\\"); }

// The test host under Wine, answering each command with one line.
class Host {
  constructor(exe, prefix, port, key) {
    this.output = "";
    this.errors = "";
    this.waiting = null;
    this.exited = null;
    this.quitAsked = false;
    this.process = spawn("wine", [exe, String(port), key], {
      cwd: path.dirname(exe),
      env: { ...process.env, WINEPREFIX: prefix, WINEDEBUG: "-all", WINEDLLOVERRIDES: "mscoree,mshtml=" },
      stdio: ["pipe", "pipe", "pipe"],
    });
    this.process.stdout.on("data", (bytes) => { this.output += bytes.toString("utf8"); this.deliver(); });
    this.process.stderr.on("data", (bytes) => { this.errors += bytes.toString("utf8"); });
    // A host that ended is reported by its exit, not by the write that found it gone.
    this.process.stdin.on("error", () => {});
    this.process.on("exit", (code) => { this.exited = code; this.deliver(); });
    this.process.on("error", (error) => { this.errors += String(error); this.exited = -1; this.deliver(); });
  }

  deliver() {
    if (!this.waiting) return;
    const end = this.output.indexOf("\n");
    if (end >= 0) {
      const line = this.output.slice(0, end).replace(/\r$/, "");
      this.output = this.output.slice(end + 1);
      const { resolve } = this.waiting;
      this.waiting = null;
      resolve(line);
    } else if (this.exited !== null) {
      const { reject } = this.waiting;
      this.waiting = null;
      reject(new Error(`the test host ended (exit code ${this.exited})${this.errors ? ": " + this.errors.trim() : ""}`));
    }
  }

  // The next answer, expected to start with "ok".
  answer(what, ms) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting = null;
        reject(new Error(`no answer from the test host to "${what}" within ${ms} ms`));
      }, ms);
      this.waiting = {
        resolve: (line) => {
          clearTimeout(timer);
          if (line.startsWith("ok")) resolve(line);
          else reject(new Error(`the test host answered "${line}" to "${what}"`));
        },
        reject: (error) => { clearTimeout(timer); reject(error); },
      };
      this.deliver();
    });
  }

  command(fields, ms = CommandMs) {
    this.process.stdin.write(fields.join("\t") + "\n");
    return this.answer(fields[0], ms);
  }

  // Unloads the plug-in and ends the host; killed when it does not answer.
  async quit() {
    if (this.exited !== null || this.quitAsked) return;
    this.quitAsked = true;
    try {
      await this.command(["quit"]);
    } catch (error) {
      this.process.kill();
      throw error;
    }
  }
}

// What the page shows, read in the page: the class on body, each line's text and
// whether it is displayed, and the track's opacity as drawn now.
function shownState(page) {
  return page.evaluate(() => {
    const line = (id) => {
      const element = document.getElementById(id);
      return { text: element.textContent, displayed: getComputedStyle(element).display !== "none" };
    };
    return {
      body: document.body.className,
      opacity: getComputedStyle(document.getElementById("track")).opacity,
      title: line("title"),
      artist: line("artist"),
      album: line("album"),
    };
  });
}

async function waitForTrack(page, track, what) {
  try {
    await page.waitForFunction((shown) => {
      const text = (id) => document.getElementById(id).textContent;
      return document.body.className === "playing" && text("title") === shown.title &&
             text("artist") === shown.artist && text("album") === shown.album &&
             getComputedStyle(document.getElementById("track")).opacity === "1";
    }, { timeout: PageChangeMs, polling: PollMs }, track.shown);
  } catch (error) {
    throw new Error(`${what}: the page did not show ${JSON.stringify(track.shown)} within ${PageChangeMs} ms; ` +
                    `it shows ${JSON.stringify(await shownState(page))}`);
  }
}

async function waitForNothingShown(page, what) {
  try {
    await page.waitForFunction(() => document.body.className === "stopped" &&
                               getComputedStyle(document.getElementById("track")).opacity === "0",
                               { timeout: PageChangeMs, polling: PollMs });
  } catch (error) {
    throw new Error(`${what}: the page did not go blank (body "stopped", the track at opacity 0) within ` +
                    `${PageChangeMs} ms; it shows ${JSON.stringify(await shownState(page))}`);
  }
}

// Notes, by the page's clock, each change of #track and its lines with the title and
// whether the block's time was up: installed before the page's own script runs, so
// that no change is missed.
function recordChanges(page) {
  return page.evaluateOnNewDocument(() => {
    window.trackChanges = [];
    document.addEventListener("DOMContentLoaded", () => {
      const track = document.getElementById("track");
      const note = () => window.trackChanges.push({
        at: performance.now(),
        title: document.getElementById("title").textContent,
        expired: track.classList.contains("expired"),
      });
      new MutationObserver(note).observe(track, {
        subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ["class"],
      });
    });
  });
}

// When the title became the track's, by the page's clock.
function filledAt(page, track) {
  return page.evaluate((title) => {
    const change = window.trackChanges.find((c) => c.title === title);
    return change ? change.at : null;
  }, track.shown.title);
}

// The track's lines were shown, then faded out while it still plays: for no less than
// ShowSeconds, by the page's clock.
async function waitForExpired(page, track, what) {
  try {
    await page.waitForFunction((title) => {
      const block = document.getElementById("track");
      return document.body.className === "playing" && document.getElementById("title").textContent === title &&
             block.classList.contains("expired") && getComputedStyle(block).opacity === "0";
    }, { timeout: PageChangeMs, polling: PollMs }, track.shown.title);
  } catch (error) {
    const changes = await page.evaluate(() => JSON.stringify(window.trackChanges));
    throw new Error(`${what}: the page did not show "${track.shown.title}", then fade it out while it plays, ` +
                    `within ${PageChangeMs} ms; it shows ${JSON.stringify(await shownState(page))}, after ${changes}`);
  }
  const shownMs = await page.evaluate((title) => {
    const changes = window.trackChanges;
    const filled = changes.findIndex((c) => c.title === title && !c.expired);
    const expired = changes.findIndex((c, index) => index > filled && c.expired);
    return filled < 0 || expired < 0 ? null : changes[expired].at - changes[filled].at;
  }, track.shown.title);
  // The page's clock is coarsened to a tenth of a millisecond or so.
  if (shownMs === null || shownMs < ShowSeconds * 1000 - 1) {
    throw new Error(`${what}: "${track.shown.title}" was shown for ${shownMs} ms, not ${ShowSeconds} s`);
  }
}

// Where a line's text is laid out in it (a scroll's transform aside): the room left of
// it and right of it, how far it passes the line, and how it is cut or moved.
function placeOf(page, id) {
  return page.evaluate((id) => {
    const line = document.getElementById(id);
    const text = line.firstChild;
    return {
      left: text.offsetLeft - line.offsetLeft,
      right: line.offsetLeft + line.clientWidth - (text.offsetLeft + text.offsetWidth),
      overflow: line.scrollWidth - line.clientWidth,
      scrolling: line.classList.contains("scrolling"),
      animations: text.getAnimations().length,
      textOverflow: getComputedStyle(line).textOverflow,
    };
  }, id);
}

function expectPlace(place, expected, what) {
  const wrong = Object.keys(expected).filter((name) => !expected[name](place[name]));
  if (wrong.length > 0) throw new Error(`${what}: ${wrong.join(", ")} wrong in ${JSON.stringify(place)}`);
}

// The items of the README's "recently played" widget, once they are these tracks'.
async function waitForPlayed(page, tracks, what) {
  const expected = tracks.map((track) => `${track.shown.artist} – ${track.shown.title}`);
  try {
    await page.waitForFunction((items) => {
      const shown = Array.from(document.querySelectorAll("#played li"), (item) => item.textContent);
      return JSON.stringify(shown) === JSON.stringify(items);
    }, { timeout: PageChangeMs, polling: PollMs }, expected);
  } catch (error) {
    const shown = await page.evaluate(() => Array.from(document.querySelectorAll("#played li"), (i) => i.textContent));
    throw new Error(`${what}: the widget did not list ${JSON.stringify(expected)} within ${PageChangeMs} ms; ` +
                    `it lists ${JSON.stringify(shown)}`);
  }
}

// The README's "recently played" widget, for the server at `port` read with `key`.
function readmeWidget(port, key) {
  const readme = fs.readFileSync(path.join(__dirname, "..", "..", "README.md"), "utf8");
  const blocks = readme.match(/```html\n[\s\S]*?```/g) || [];
  const widget = blocks.find((block) => block.includes("/history.json"));
  const exampleKey = /const key = "([0-9a-f]{32})"/.exec(widget || "");
  if (!widget || !exampleKey || !widget.includes("127.0.0.1:8975")) {
    throw new Error("the README shows no widget reading /history.json at 127.0.0.1:8975 with a key");
  }
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Recently played</title></head><body>" +
         widget.slice("```html\n".length, -"```".length).split(exampleKey[1]).join(key)
           .split("127.0.0.1:8975").join(`127.0.0.1:${port}`) +
         "</body></html>";
}

// The picture `name` beside the main one: overlay.png gives overlay-<name>.png.
function companionPicture(main, name) {
  return path.join(path.dirname(main), `${path.basename(main, ".png")}-${name}.png`);
}

async function takePicture(page, file) {
  await page.bringToFront();
  await page.evaluate((background) => { document.documentElement.style.background = background; },
                      PictureBackground);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  await page.screenshot({ path: file, type: "png" });
  await page.evaluate(() => { document.documentElement.style.background = ""; });
}

function withDeadline(promise, ms, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} within ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Keeps what the browser says about a page, for the report of a failure.
function watch(page, name, log) {
  page.on("console", (message) => log.push(`${name} console ${message.type()}: ${message.text()}`));
  page.on("pageerror", (error) => log.push(`${name} error: ${error.message}`));
  page.on("request", (request) => log.push(`${name} request: ${request.method()} ${request.url()}`));
  page.on("requestfailed", (request) => {
    log.push(`${name} request failed: ${request.method()} ${request.url()}: ${request.failure().errorText}`);
  });
  page.on("response", (response) => log.push(`${name} response: ${response.status()} ${response.url()}`));
}

// Pages of another origin than the overlay's, served on a port of the loopback address
// that the system picks: `widget` at /widget.html, an empty page anywhere else.
function startOtherOrigin(widget) {
  return new Promise((resolve, reject) => {
    const server = http.createServer((request, response) => {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
      response.end(request.url === "/widget.html" ? widget :
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Another site</title></head>" +
                   "<body></body></html>");
    });
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

// What a page gets from fetching `address`: the state's "version", or the error the
// browser gave instead.
function fetchFrom(page, address) {
  return page.evaluate(async (url) => {
    try {
      const response = await fetch(url, { cache: "no-store" });
      return { status: response.status, version: (await response.json()).version };
    } catch (error) {
      return { refused: error.name };
    }
  }, address);
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const missing = missingTools();
  if (missing.length > 0) throw new Error(missing.join("\n"));
  const puppeteer = require("puppeteer-core");
  const origin = `http://127.0.0.1:${options.port}`;
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pemblark-browser-"));
  const savedPagePath = path.join(scratch, "overlay.html");
  // The overlay's key, as the plug-in would have made it: from the system's generator.
  const key = crypto.randomBytes(16).toString("hex");
  let host = null;
  let browser = null;
  let otherOrigin = null;
  let step = "starting the test host";
  try {
    host = new Host(options.host, options.prefix, options.port, key);
    await host.answer("the start", HostReadyMs);
    step = "saving the page";
    await host.command(["save", windowsPath(savedPagePath)]);

    step = "starting Chromium";
    browser = await puppeteer.launch({
      executablePath: ChromiumPath,
      headless: true,
      args: ChromiumArgs,
      userDataDir: path.join(scratch, "profile"),
    });

    step = "the saved page before the plug-in starts";
    const saved = await browser.newPage();
    watch(saved, "saved page", lastLog);
    // The page's first try at the stream, refused while nothing listens.
    const refused = new Promise((resolve) => {
      saved.on("requestfailed", (request) => { if (request.url().startsWith(origin)) resolve(); });
    });
    await saved.goto("file://" + savedPagePath, { waitUntil: "load" });
    await withDeadline(refused, PageChangeMs, `the page made no request to ${origin}`);
    const before = await shownState(saved);
    if (before.body !== "stopped" || before.opacity !== "0" || before.title.text !== "") {
      throw new Error(`the page shows something while no server answers: ${JSON.stringify(before)}`);
    }
    await saved.evaluate(() => { window.sameDocument = true; });

    step = "the saved page once the plug-in plays";
    await host.command(["start"]);
    await host.command(["play", ...FirstTrack.sent]);
    await waitForTrack(saved, FirstTrack, "the saved page");
    if (!(await saved.evaluate(() => window.sameDocument === true))) throw new Error("the saved page was reloaded");

    step = "the served page";
    const served = await browser.newPage();
    watch(served, "served page", lastLog);
    await recordChanges(served);
    await served.setViewport(PictureSize);
    await served.goto(origin + "/", { waitUntil: "load" });
    await waitForTrack(served, FirstTrack, "the served page");

    if (options.picture) {
      step = "the picture";
      await takePicture(served, options.picture);
    }

    step = "the served page with ?show and ?align=center";
    const timed = await browser.newPage();
    watch(timed, "timed page", lastLog);
    await recordChanges(timed);
    await timed.setViewport(PictureSize);
    await timed.goto(`${origin}/?show=${ShowSeconds}&align=center`, { waitUntil: "load" });
    await waitForExpired(timed, FirstTrack, "the timed page");
    expectPlace(await placeOf(timed, "artist"), { left: (left) => left > 0, overflow: (o) => o <= 0 },
                "the timed page's artist");
    const centred = await placeOf(timed, "artist");
    if (Math.abs(centred.left - centred.right) > 2 * PixelSlack) {
      throw new Error(`the timed page's artist is not centred: ${JSON.stringify(centred)}`);
    }

    step = "the saved page with ?scroll=0&align=right";
    const cut = await browser.newPage();
    watch(cut, "saved page with choices", lastLog);
    await cut.setViewport(PictureSize);
    await cut.goto(`file://${savedPagePath}?scroll=0&align=right`, { waitUntil: "load" });
    await waitForTrack(cut, FirstTrack, "the saved page with choices");
    expectPlace(await placeOf(cut, "artist"), { left: (left) => left > 0, right: (right) => right <= PixelSlack },
                "the saved page's artist aligned right");

    step = "a page of another origin";
    otherOrigin = await startOtherOrigin(readmeWidget(options.port, key));
    const other = await browser.newPage();
    watch(other, "another origin's page", lastLog);
    await other.goto(`http://127.0.0.1:${otherOrigin.address().port}/`, { waitUntil: "load" });
    const wrongKey = crypto.randomBytes(16).toString("hex");
    const reads = {
      withTheKey: await fetchFrom(other, `${origin}/now.json?key=${key}`),
      withoutAKey: await fetchFrom(other, `${origin}/now.json`),
      withAnotherKey: await fetchFrom(other, `${origin}/now.json?key=${wrongKey}`),
      historyWithTheKey: await fetchFrom(other, `${origin}/history.json?key=${key}`),
      historyWithoutAKey: await fetchFrom(other, `${origin}/history.json`),
      historyWithAnotherKey: await fetchFrom(other, `${origin}/history.json?key=${wrongKey}`),
    };
    const expected = { withTheKey: { status: 200, version: 1 }, withoutAKey: { refused: "TypeError" },
                       withAnotherKey: { refused: "TypeError" }, historyWithTheKey: { status: 200, version: 1 },
                       historyWithoutAKey: { refused: "TypeError" }, historyWithAnotherKey: { refused: "TypeError" } };
    if (JSON.stringify(reads) !== JSON.stringify(expected)) {
      throw new Error(`another origin read ${JSON.stringify(reads)}, not ${JSON.stringify(expected)}`);
    }

    step = "the README's widget";
    const widget = await browser.newPage();
    watch(widget, "widget", lastLog);
    await widget.setViewport(PictureSize);
    await widget.goto(`http://127.0.0.1:${otherOrigin.address().port}/widget.html`, { waitUntil: "load" });
    await waitForPlayed(widget, [FirstTrack], "the widget");

    step = "the next play";
    await host.command(["play", ...NextTrack.sent]);
    await waitForTrack(served, NextTrack, "the served page");
    await waitForTrack(saved, NextTrack, "the saved page");
    await waitForExpired(timed, NextTrack, "the timed page");
    await waitForPlayed(widget, [NextTrack, FirstTrack], "the widget");

    step = "a long title";
    await host.command(["play", ...LongTrack.sent]);
    await served.bringToFront();
    await waitForTrack(served, LongTrack, "the served page");
    const scroll = await placeOf(served, "title");
    expectPlace(scroll, { overflow: (o) => o > 0, scrolling: (s) => s === true, animations: (a) => a === 1 },
                "the served page's long title");
    // It moves until its end shows, at no more than the page's pace after its rest.
    let endAt;
    try {
      endAt = await (await served.waitForFunction(() => {
        const line = document.getElementById("title");
        const ends = line.firstChild.getBoundingClientRect().right <= line.getBoundingClientRect().right + 1;
        return ends && performance.now();
      }, { timeout: ScrollEndMs, polling: PollMs })).jsonValue();
    } catch (error) {
      throw new Error(`the served page's long title did not scroll to its end within ${ScrollEndMs} ms: ` +
                      JSON.stringify(await placeOf(served, "title")));
    }
    const moveMs = scroll.overflow / ScrollPixelsPerSecond * 1000;
    const tookMs = endAt - await filledAt(served, LongTrack);
    if (!(tookMs >= ScrollPauseMs + moveMs / 2)) {
      throw new Error(`the served page's long title showed its end after ${tookMs} ms, too soon to have rested ` +
                      `${ScrollPauseMs} ms and moved ${scroll.overflow} pixels at ${ScrollPixelsPerSecond} a second`);
    }
    if (options.picture) {
      // Halfway through its move, held there for the picture.
      await served.evaluate((atMs) => {
        const scrolling = document.getElementById("title").firstChild.getAnimations()[0];
        scrolling.pause();
        scrolling.currentTime = atMs;
      }, ScrollPauseMs + moveMs / 2);
      await takePicture(served, companionPicture(options.picture, "scrolling"));
      await served.evaluate(() => document.getElementById("title").firstChild.getAnimations()[0].play());
    }
    await waitForTrack(cut, LongTrack, "the saved page with choices");
    expectPlace(await placeOf(cut, "title"), {
      overflow: (o) => o > 0, scrolling: (s) => s === false, animations: (a) => a === 0,
      textOverflow: (t) => t === "ellipsis",
    }, "the saved page's long title with ?scroll=0");
    if (options.picture) await takePicture(cut, companionPicture(options.picture, "ellipsis"));
    await waitForExpired(timed, LongTrack, "the timed page");
    expectPlace(await placeOf(timed, "title"), {
      overflow: (o) => o > 0, scrolling: (s) => s === true, left: (left) => Math.abs(left) <= PixelSlack,
    }, "the centred page's long title, which starts at the left");
    await waitForPlayed(widget, [LongTrack, NextTrack, FirstTrack], "the widget");
    if (options.picture) {
      await widget.evaluate(() => { document.body.style.cssText = "color: #fff; font: 24px/1.4 sans-serif"; });
      await takePicture(widget, companionPicture(options.picture, "history"));
    }

    step = "the stop";
    await host.command(["stop"]);
    await waitForNothingShown(served, "the served page");
    await waitForNothingShown(saved, "the saved page");
    await waitForNothingShown(timed, "the timed page");
    await waitForNothingShown(cut, "the saved page with choices");

    step = "the plug-in's unload";
    await host.quit();
  } catch (error) {
    error.message = `${step}: ${error.message}`;
    error.log = lastLog;
    throw error;
  } finally {
    if (browser) await browser.close().catch(() => {});
    if (otherOrigin) otherOrigin.close();
    if (host) await host.quit().catch(() => {});
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

main().then(() => {
  if (process.env.PEMBLARK_BROWSER_LOG) process.stderr.write(`What the browser said:\n  ${lastLog.join("\n  ")}\n`);
  process.exit(0);
}, (error) => {
  process.stderr.write(`overlay browser test failed: ${error.message}\n`);
  if (error.log && error.log.length > 0) process.stderr.write(`What the browser said:\n  ${error.log.join("\n  ")}\n`);
  // The host's Wine processes may hold its pipes open: end here, not when they close.
  process.exit(1);
});
