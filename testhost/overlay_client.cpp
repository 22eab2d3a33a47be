/*
 * Plays the browser's part against the overlay's server: it opens loopback sockets, sends requests
 * and picks replies apart as plain text. ReadAvailable adds whatever has arrived to the caller's
 * string, and the parsing functions work on that string from its start, so they can be run again
 * as it grows. PortBindFailure is separate and tests whether the port is free by binding it.
 */
#include "testhost/overlay_client.h"

#include <ws2tcpip.h>

#include <regex>

namespace testhost {
namespace {

// One loopback address of `family` with `port`, in `storage`; its length.
int LoopbackAddress(int family, uint16_t port, sockaddr_storage& storage) {
  storage = {};
  if (family == AF_INET6) {
    sockaddr_in6& address = reinterpret_cast<sockaddr_in6&>(storage);
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    return sizeof address;
  }
  sockaddr_in& address = reinterpret_cast<sockaddr_in&>(storage);
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sizeof address;
}

}  // namespace

SOCKET ConnectToOverlay(int family, uint16_t port) {
  SOCKET socket = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return INVALID_SOCKET;
  sockaddr_storage address;
  const int length = LoopbackAddress(family, port, address);
  u_long nonBlocking = 1;
  // The order matters: on a non-blocking socket connect would report WSAEWOULDBLOCK, which counts
  // as a failure here.
  if (connect(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
    closesocket(socket);
    return INVALID_SOCKET;
  }
  return socket;
}

bool ReadAvailable(SOCKET socket, std::string& into) {
  char buffer[16384];
  for (;;) {
    const int length = recv(socket, buffer, sizeof buffer, 0);
    if (length > 0) {
      into.append(buffer, static_cast<size_t>(length));
      continue;
    }
    // A length of 0 is an orderly close and gives false; only an empty queue on an open connection
    // gives true. Bytes read before the close are already in `into`.
    return length == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK;
  }
}

bool SendAll(SOCKET socket, const std::string& bytes) {
  return send(socket, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
}

void AbortConnection(SOCKET socket) {
  // Lingering switched on with a time of zero makes closesocket send a reset instead of the normal
  // close.
  linger reset = {1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
  closesocket(socket);
}

std::string OverlayRequest(const std::string& target, uint16_t port, const std::string& method) {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

std::vector<std::string> TrackEvents(const std::string& stream) {
  std::vector<std::string> events;
  const std::string start = "event: track\ndata: ";
  for (size_t at = stream.find(start); at != std::string::npos; at = stream.find(start, at + 1)) {
    const size_t end = stream.find("\n\n", at);
    // The last event has not fully arrived; it is left out until a later call sees its blank line.
    if (end == std::string::npos) break;
    events.push_back(stream.substr(at + start.size(), end - at - start.size()));
  }
  return events;
}

uint64_t SequenceOf(const std::string& json) {
  std::smatch match;
  // Only a number right before the closing brace at the very end matches:
  // {"title":"x","sequence":12} gives 12.
  if (!std::regex_search(json, match, std::regex("\"sequence\":([0-9]+)\\}$"))) return 0;
  return std::stoull(match[1]);
}

std::string BodyOf(const std::string& response) {
  const size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? "" : response.substr(end + 4);
}

std::string PortBindFailure(uint16_t port) {
  std::string failure;
  for (int family : {AF_INET, AF_INET6}) {
    const char* name = family == AF_INET ? "127.0.0.1" : "::1";
    SOCKET socket = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
      if (family == AF_INET) failure += "no socket for 127.0.0.1; ";
      continue;
    }
    const BOOL on = TRUE;
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    if (family == AF_INET6) setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_storage address;
    const int length = LoopbackAddress(family, port, address);
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      // Read at once, before building the text can make system calls that change it.
      const int error = WSAGetLastError();
      // A system without ::1 has nothing there to free.
      if (family == AF_INET || error != WSAEADDRNOTAVAIL)
        failure += std::string(name) + " port " + std::to_string(port) + " does not bind (error " +
                   std::to_string(error) + "); ";
    }
    // Closed whether or not it was bound, so the test itself does not keep the port.
    closesocket(socket);
  }
  return failure;
}

}  // namespace testhost
