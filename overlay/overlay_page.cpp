/*
 * Builds the overlay's HTML page by copying a fixed template and putting a small JSON object of
 * settings where its marker stands. The marker's place, its being there exactly once and the
 * page's greatest size are settled at compile time, so a build only writes three stretches:
 * template, settings, template. In the browser the script reads those settings, opens the events
 * stream and hands each track event to its show function, which skips a sequence already shown and
 * otherwise fills, fades or hides the lines. A lost connection clears what was shown, so the state
 * sent on reconnecting is drawn afresh.
 */
#include "overlay/overlay_page.h"

#include "platform/random_key.h"

namespace {

// The script gives up on nothing: the browser's EventSource connects again by itself
// after a lost connection, but closes for good on some failures (a refusal, a server
// that is not there yet for some browsers); then the page makes a new one. Texts go
// in as text, never as HTML. The viewer's choices come from the page's own address, so
// that the saved page takes them as the served one does. A line is measured again
// whenever its text, the window or the fonts change, since any of them decides whether
// it fits; it moves by a transform, which the browser animates without laying out the
// page again at each frame. A play whose time is up stays hidden when the connection
// comes back to the same play.
constexpr char Template[] = R"page(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width">
<title>Now playing</title>
<style>
html, body { margin: 0; background: transparent; }
body {
  padding: 12px 16px;
  color: #fff;
  font: 600 32px/1.3 "Segoe UI", system-ui, sans-serif;
  text-shadow: 0 0 3px #000, 0 1px 4px #000, 0 0 10px rgba(0, 0, 0, .6);
}
#track { transition: opacity .4s ease; }
#track > div { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
#track > div.scrolling { text-overflow: clip; }
#track > div.scrolling > span { display: inline-block; }
#artist { font-size: .8em; font-weight: 400; }
#album { font-size: .65em; font-weight: 400; }
#track.fading, #track.expired, body.stopped #track { opacity: 0; }
#track.expired { transition-duration: 1s; }
[hidden] { display: none !important; }
</style>
</head>
<body class="stopped">
<div id="track"><div id="title"><span></span></div><div id="artist"><span></span></div><div id="album"><span></span></div></div>
<script>
"use strict";
(function () {
  var settings = /*settings*/;
  var FadeMs = 400;
  var LongestShowSeconds = 3600;
  var ScrollPixelsPerSecond = 40;
  var ScrollPauseMs = 2000;
  function queryValue(name) {
    var pairs = location.search.slice(1).split("&");
    for (var i = 0; i < pairs.length; ++i) {
      if (pairs[i].slice(0, name.length + 1) === name + "=") return pairs[i].slice(name.length + 1);
    }
    return null;
  }
  var showText = queryValue("show");
  var showMs = /^[0-9]+$/.test(showText) && +showText >= 1 && +showText <= LongestShowSeconds ? +showText * 1000 : 0;
  var align = queryValue("align");
  var scroll = queryValue("scroll") !== "0";
  var track = document.getElementById("track");
  track.style.textAlign = align === "center" || align === "right" ? align : "left";
  var lines = {};
  var texts = {};
  var scrolls = {};
  ["title", "artist", "album"].forEach(function (name) {
    lines[name] = document.getElementById(name);
    texts[name] = lines[name].firstChild;
    lines[name].hidden = true;
  });
  settings.fields.forEach(function (name) {
    lines[name].hidden = false;
    track.appendChild(lines[name]);
  });
  function fit(name) {
    var line = lines[name];
    if (scrolls[name]) scrolls[name].cancel();
    scrolls[name] = null;
    line.classList.remove("scrolling");
    var overflow = line.scrollWidth - line.clientWidth;
    if (!scroll || overflow <= 0) return;
    line.classList.add("scrolling");
    var moveMs = overflow / ScrollPixelsPerSecond * 1000;
    var roundMs = 2 * (ScrollPauseMs + moveMs);
    var end = "translateX(" + -overflow + "px)";
    scrolls[name] = texts[name].animate([
      { transform: "translateX(0)", offset: 0 },
      { transform: "translateX(0)", offset: ScrollPauseMs / roundMs, easing: "ease-in-out" },
      { transform: end, offset: (ScrollPauseMs + moveMs) / roundMs },
      { transform: end, offset: (2 * ScrollPauseMs + moveMs) / roundMs, easing: "ease-in-out" },
      { transform: "translateX(0)", offset: 1 }
    ], { duration: roundMs, iterations: Infinity });
  }
  function fitAll() { settings.fields.forEach(fit); }
  window.addEventListener("resize", fitAll);
  if (document.fonts) document.fonts.addEventListener("loadingdone", fitAll);
  var shown = null;
  var fade = 0;
  var expiry = 0;
  var spent = null;
  function setClass(name) { document.body.className = name; }
  function fill(state) {
    settings.fields.forEach(function (name) {
      texts[name].textContent = state[name];
      fit(name);
    });
  }
  function showFor(state) {
    track.classList.remove("fading");
    track.classList.remove("expired");
    if (!showMs) return;
    if (state.sequence === spent) {
      track.classList.add("expired");
      return;
    }
    expiry = setTimeout(function () {
      spent = state.sequence;
      track.classList.add("expired");
    }, showMs);
  }
  function show(state) {
    if (shown !== null && shown.sequence === state.sequence) return;
    var wasShowing = shown !== null && shown.state === "playing" && !track.classList.contains("expired");
    shown = state;
    clearTimeout(fade);
    clearTimeout(expiry);
    if (state.state !== "playing") {
      track.classList.remove("fading");
      track.classList.remove("expired");
      setClass("stopped");
    } else if (!wasShowing) {
      fill(state);
      setClass("playing");
      showFor(state);
    } else {
      track.classList.add("fading");
      fade = setTimeout(function () {
        fill(shown);
        showFor(shown);
      }, FadeMs);
    }
  }
  function away() {
    shown = null;
    setClass("stopped");
  }
  var stream = settings.server + "/events" + (settings.key ? "?key=" + settings.key : "");
  function connect() {
    var source = new EventSource(stream);
    source.addEventListener("track", function (event) {
      try { show(JSON.parse(event.data)); } catch (error) { }
    });
    source.onerror = function () {
      away();
      if (source.readyState === EventSource.CLOSED) setTimeout(connect, 2000);
    };
  }
  connect();
})();
</script>
</body>
</html>
)page";

constexpr const char* Marker = OverlayPageSettingsMarker;
// Taken from the array itself, since sizeof Marker would give a pointer's size; the 1 is the
// terminating zero.
constexpr size_t MarkerLength = sizeof OverlayPageSettingsMarker - 1;

// Counts the marker at compile time for the check below. It steps one byte at a time, even after a
// match, so overlapping markers would count too.
constexpr size_t MarkerCount(const char* text, size_t length) {
  size_t count = 0;
  // The bound keeps text[i + same] inside the text: with 20 bytes and a marker of 12, the last
  // start tried is 8. Written as a sum, it also holds for a text shorter than the marker, where a
  // subtraction would wrap around.
  for (size_t i = 0; i + MarkerLength <= length; ++i) {
    size_t same = 0;
    while (same < MarkerLength && text[i + same] == Marker[same]) ++same;
    // The comparison stops at the first differing byte, so reaching the full length means that
    // every byte matched.
    if (same == MarkerLength) ++count;
  }
  return count;
}

// The offset of the first marker, by the same comparison as MarkerCount.
constexpr size_t MarkerOffset(const char* text, size_t length) {
  for (size_t i = 0; i + MarkerLength <= length; ++i) {
    size_t same = 0;
    while (same < MarkerLength && text[i + same] == Marker[same]) ++same;
    if (same == MarkerLength) return i;
  }
  // Stands for "not found". Used as an offset it would make the length of the template's last
  // stretch wrap around, which the check for exactly one marker rules out.
  return length;
}

// Without the terminating zero, which is no part of the page.
constexpr size_t TemplateLength = sizeof Template - 1;
constexpr size_t SettingsOffset = MarkerOffset(Template, TemplateLength);
// Must match, piece by piece, what BuildOverlayPage writes: five digits of port, a whole key and
// all three names. Their order does not change the length, but repeats would: "artist" three times
// takes two bytes more than the three different names.
constexpr char LongestSettings[] = R"({"server":"http://127.0.0.1:65535","key":"0123456789abcdef0123456789abcdef",)"
                                   R"("fields":["artist","title","album"]})";
constexpr char LongestSettingsWithoutKey[] = R"({"server":"http://127.0.0.1:65535","key":"",)"
                                             R"("fields":["artist","title","album"]})";
// Both texts count one terminating zero, so their sizes differ by the key alone. Should the key's
// length change, this fails until the sample key above is changed with it.
static_assert(sizeof LongestSettings == sizeof LongestSettingsWithoutKey + RandomKeyDigits,
              "the longest settings hold a whole key");

static_assert(MarkerCount(Template, TemplateLength) == 1, "the page has one place for its settings");
// The settings replace the marker, so its length is taken off before theirs is added. No
// terminating zero is counted, as the page is returned with its length.
static_assert(TemplateLength - MarkerLength + sizeof LongestSettings - 1 <= OverlayPageLimit,
              "the page with its settings at their longest fits its buffer");

// These names tie three places together: the element ids in the template, the keys the script
// reads from each state, and the settings' list. A name changed here alone would leave the script
// without its line.
const char* FieldName(OverlayField field) {
  switch (field) {
    case OverlayField::Title: return "title";
    case OverlayField::Artist: return "artist";
    case OverlayField::Album: break;
  }
  // Reached by Album and by a value outside the enumeration, so there is a name to write in either
  // case.
  return "album";
}

}  // namespace

// The page returned lies in the builder, so the builder must outlive its use, and the next build
// overwrites it.
OverlayBytes BuildOverlayPage(OverlayPageBuilder& builder, uint16_t serverPort, const char* key,
                              const OverlayFields& fields) {
  ByteWriter writer = StartWriting(builder.page, sizeof builder.page);
  // Put by length, since the template runs on past this point and has no zero at the marker.
  PutBytes(writer, Template, SettingsOffset);
  PutText(writer, "{\"server\":\"");
  if (serverPort != 0) {
    PutText(writer, "http://127.0.0.1:");
    PutDecimal(writer, serverPort);
  }
  // When the key stays empty, the script leaves "?key=" off the stream's address.
  PutText(writer, "\",\"key\":\"");
  // Only a key's own digits go in: nothing else could end the script's string.
  if (serverPort != 0 && key != nullptr && IsRandomKeyText(key)) PutText(writer, key);
  PutText(writer, "\",\"fields\":[");
  // The second bound keeps a count that is too large from reading past the order array. With no
  // fields the list is empty and every line stays hidden, as the script hides all three before it
  // reveals those listed.
  for (size_t i = 0; i < fields.count && i < OverlayFieldCount; ++i) {
    // The comma goes before each name but the first, so none trails: Title and Album give
    // "title","album".
    if (i > 0) PutByte(writer, ',');
    PutByte(writer, '"');
    PutText(writer, FieldName(fields.order[i]));
    PutByte(writer, '"');
  }
  PutText(writer, "]}");
  // Goes on just after the marker: in a template of 1000 bytes with a 12-byte marker at 100, it
  // starts at 112 and puts 888 bytes.
  PutBytes(writer, Template + SettingsOffset + MarkerLength, TemplateLength - SettingsOffset - MarkerLength);
  return {builder.page, writer.used};
}
