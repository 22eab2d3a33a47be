// The overlay page: one self-contained UTF-8 HTML page (its style and script inside,
// nothing fetched from elsewhere) that shows the title, the artist and the album in
// #title, #artist and #album, with the class "playing" or "stopped" on body, fades
// between tracks, shows nothing while stopped or while the server is away, and reads
// the state from the events stream. One constant with one place for its settings:
// where the server is, the key a saved page reads it with, and which lines to show,
// in which order.
//
// The viewer's choices are read by the page itself from its own address's query, so
// the saved page (a file, "file:///...overlay.html?show=10") takes them as the served
// one does. For each name the first pair counts, and its value is compared as written
// (no percent-decoding); a value other than those below is ignored, leaving the default:
// - show=N, N a whole number of seconds from 1 to 3600 in digits alone: each new play
//   is shown N seconds once its text is in, then #track gets the class "expired" and
//   fades out until the next play (which shows at once, not faded from a block no one
//   sees). A page that opens on a play, or finds the server again on one whose time
//   it has not seen end, shows it for N seconds; one whose time it saw end stays
//   away. Without it, a play shows for as long as it plays.
// - scroll=0: a line wider than the window is cut with an ellipsis. Otherwise such a
//   line gets the class "scrolling" and moves left until its end shows, at 40 pixels a
//   second with 2 seconds of rest at each end, and back, for as long as it does not
//   fit: measured again when its text, the window's size or the fonts change.
// - align=left, center or right: the lines' alignment (default left). A line that
//   scrolls starts at the left whatever the alignment, as the browser lays out a line
//   that does not fit.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "overlay/http_request.h"
#include "platform/byte_writer.h"

// Where the settings go in the page's constant (overlay_page.cpp).
constexpr char OverlayPageSettingsMarker[] = "/*settings*/";

constexpr size_t OverlayPageLimit = 6144;

struct OverlayPageBuilder {
  char page[OverlayPageLimit];
};

// The page with its settings filled in. `serverPort` 0: the page is served, and reads
// the stream of the server it came from, which needs no key; `key` is not put in it.
// Any other port: the page is saved to a file, whose origin is no server's, and reads
// http://127.0.0.1:<port> with `key` (the overlay's key, RandomKeyDigits long), trying
// again until the server answers.
OverlayBytes BuildOverlayPage(OverlayPageBuilder& builder, uint16_t serverPort, const char* key,
                              const OverlayFields& fields);
