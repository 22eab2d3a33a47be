// What the overlay server sends before (or instead of) a body: the status line and
// the headers every answer carries (no caching, no sniffing of the type, the
// connection closed except for the events stream), the type and length of a body, and
// the permission to read the state from another origin where it was asked for with
// the overlay's key.
// Builds without windows.h, into the caller's fixed buffer.
#pragma once

#include <stddef.h>

#include "overlay/http_request.h"
#include "platform/byte_writer.h"

// A refusal's reason is cut to this many bytes, so every response fits ResponseLimit.
constexpr size_t RefusalReasonLimit = 160;
constexpr size_t ResponseLimit = 1024;

// The head of a served route. HEAD gets the head of GET (the events stream's with
// Connection: close, since the server closes it at once). `contentLength` is the
// body's length; the events stream has none. `shared`: any origin may read it.
OverlayBytes BuildServedHead(char (&buffer)[ResponseLimit], OverlayRoute route, bool head, size_t contentLength,
                             bool shared);

// The answer to a browser's preflight for a GET of the state from another origin:
// when `shared`, it allows the GET, and the private network when it asked for that;
// else it allows nothing, and the browser reads nothing.
OverlayBytes BuildPreflightResponse(char (&buffer)[ResponseLimit], bool shared, bool privateNetwork);

// A whole refusal: its status, the headers, and the reason as a line of plain text
// (the headers alone for HEAD). A 405 names the methods allowed. The server's own
// refusals (503 for one connection too many) come from here as well.
OverlayBytes BuildRefusal(char (&buffer)[ResponseLimit], int status, const char* reason, bool head);
