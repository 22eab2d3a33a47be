// The overlay page: one self-contained UTF-8 HTML page (its style and script inside,
// nothing fetched from elsewhere) that shows the title, the artist and the album in
// #title, #artist and #album, with the class "playing" or "stopped" on body, fades
// between tracks, shows nothing while stopped or while the server is away, and reads
// the state from the events stream. One constant with one place for its settings:
// where the server is, the key a saved page reads it with, and which lines to show,
// in which order.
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
