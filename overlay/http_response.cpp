/*
 * Writes the status line and headers of an HTTP answer into the caller's buffer, from text pieces
 * that already hold their line ends. Its three builders share one shape: start a writer, put the
 * status line, then the headers the arguments call for, then the empty line that ends the head. A
 * refusal alone goes on to its body. The bytes returned point into the buffer, so they hold until
 * it is written again.
 */
#include "overlay/http_response.h"

#include <string.h>

namespace {

constexpr char Served[] = "HTTP/1.1 200 OK\r\n";
constexpr char CommonHeaders[] = "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
constexpr char AnyOrigin[] = "Access-Control-Allow-Origin: *\r\n";
constexpr char Closed[] = "Connection: close\r\n";
constexpr char EndOfHead[] = "\r\n";
constexpr char PlainText[] = "Content-Type: text/plain; charset=utf-8\r\n";
constexpr char ReadMethods[] = "Allow: GET, HEAD\r\n";
constexpr char PreflightAllows[] =
    "Access-Control-Allow-Methods: GET, HEAD\r\n"
    "Access-Control-Allow-Headers: *\r\n";
constexpr char PrivateNetwork[] = "Access-Control-Allow-Private-Network: true\r\n";
constexpr char PreflightAge[] = "Access-Control-Max-Age: 600\r\n";
// Used by the size check alone: a status text longer than 431's must be copied here too, as
// nothing compares the two.
constexpr char LongestStatusLine[] = "HTTP/1.1 431 Request Header Fields Too Large\r\n";
// Both a term of the size check and the line sent for the events stream, so those two cannot drift
// apart.
constexpr char LongestContentType[] = "Content-Type: text/event-stream; charset=utf-8\r\n";
constexpr char LongestContentLength[] = "Content-Length: 18446744073709551615\r\n";

// Every response's parts at their longest, and a refusal's reason with its line end.
static_assert(sizeof LongestStatusLine + sizeof LongestContentType + sizeof LongestContentLength +
                      sizeof CommonHeaders + sizeof AnyOrigin + sizeof PreflightAllows + sizeof PrivateNetwork +
                      sizeof PreflightAge + sizeof ReadMethods + sizeof Closed + sizeof EndOfHead + RefusalReasonLimit +
                      1 <=
                  ResponseLimit,
              "every response fits its buffer");

const char* StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

void PutStatusLine(ByteWriter& writer, int status) {
  PutText(writer, "HTTP/1.1 ");
  // The remainder keeps a status from 0 up within three digits, the width the size check counts
  // on.
  PutDecimal(writer, static_cast<uint64_t>(status % 1000), 3);
  PutByte(writer, ' ');
  PutText(writer, StatusText(status));
  PutText(writer, "\r\n");
}

void PutContentLength(ByteWriter& writer, size_t length) {
  PutText(writer, "Content-Length: ");
  PutDecimal(writer, length);
  PutText(writer, "\r\n");
}

const char* ContentType(OverlayRoute route) {
  switch (route) {
    case OverlayRoute::Page: return "Content-Type: text/html; charset=utf-8\r\n";
    case OverlayRoute::NowJson:
    case OverlayRoute::History: return "Content-Type: application/json; charset=utf-8\r\n";
    case OverlayRoute::Events: break;
  }
  return LongestContentType;
}

}  // namespace

OverlayBytes BuildServedHead(char (&buffer)[ResponseLimit], OverlayRoute route, bool head, size_t contentLength,
                             bool shared) {
  ByteWriter writer = StartWriting(buffer, sizeof buffer);
  PutText(writer, Served);
  PutText(writer, ContentType(route));
  // The events stream goes on until its connection ends, so no length can be told beforehand.
  if (route != OverlayRoute::Events) PutContentLength(writer, contentLength);
  PutText(writer, CommonHeaders);
  if (shared) PutText(writer, AnyOrigin);
  // A GET of the events stream keeps its connection; its HEAD has nothing to follow and closes
  // like the other routes.
  if (route != OverlayRoute::Events || head) PutText(writer, Closed);
  PutText(writer, EndOfHead);
  return {buffer, writer.used};
}

OverlayBytes BuildPreflightResponse(char (&buffer)[ResponseLimit], bool shared, bool privateNetwork) {
  ByteWriter writer = StartWriting(buffer, sizeof buffer);
  PutStatusLine(writer, 204);
  PutText(writer, CommonHeaders);
  // Without these headers the 204 still goes out, but the browser takes their absence as a no.
  if (shared) {
    PutText(writer, AnyOrigin);
    PutText(writer, PreflightAllows);
    if (privateNetwork) PutText(writer, PrivateNetwork);
    PutText(writer, PreflightAge);
  }
  PutText(writer, Closed);
  PutText(writer, EndOfHead);
  return {buffer, writer.used};
}

OverlayBytes BuildRefusal(char (&buffer)[ResponseLimit], int status, const char* reason, bool head) {
  // Measured once, so the declared length and the bytes put below agree even when a long reason is
  // cut.
  const size_t reasonLength = strnlen(reason, RefusalReasonLimit);
  ByteWriter writer = StartWriting(buffer, sizeof buffer);
  PutStatusLine(writer, status);
  PutText(writer, PlainText);
  // The one more is the line feed after the reason: "Not found." is 10 bytes and declares 11. HEAD
  // declares the same length, though its body is left out.
  PutContentLength(writer, reasonLength + 1);
  PutText(writer, CommonHeaders);
  if (status == 405) PutText(writer, ReadMethods);
  PutText(writer, Closed);
  PutText(writer, EndOfHead);
  if (!head) {
    PutBytes(writer, reason, reasonLength);
    PutByte(writer, '\n');
  }
  return {buffer, writer.used};
}
