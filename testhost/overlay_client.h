// A client of the overlay's server, for the tests: loopback addresses only. The
// plug-in serves in the test's own thread, so the client never blocks once connected:
// it reads what has arrived while the test runs the message loop.
#pragma once

#include <winsock2.h>

#include <stdint.h>

#include <string>
#include <vector>

namespace testhost {

// Connects to `port` on 127.0.0.1 (AF_INET) or ::1 (AF_INET6) and makes the socket
// non-blocking; INVALID_SOCKET when the connection is refused. The system completes a
// loopback connection from the listener's queue, before the plug-in accepts it, so the
// blocking connect returns at once.
SOCKET ConnectToOverlay(int family, uint16_t port);
// Appends what has arrived; false once the server closed or reset the connection.
bool ReadAvailable(SOCKET socket, std::string& into);
bool SendAll(SOCKET socket, const std::string& bytes);
// Closes with a reset, as a program that vanishes does.
void AbortConnection(SOCKET socket);

// A request for `target` with the Host the server accepts.
std::string OverlayRequest(const std::string& target, uint16_t port, const std::string& method = "GET");
// The data of each whole `track` event of an events stream, in order.
std::vector<std::string> TrackEvents(const std::string& stream);
// The `sequence` of the state's JSON; 0 when it has none.
uint64_t SequenceOf(const std::string& json);
// The body of a whole response.
std::string BodyOf(const std::string& response);

// What keeps this program from binding `port` exclusively, as a new load of the plug-in
// does, on 127.0.0.1 and on ::1 where the system has it; empty when both bind.
std::string PortBindFailure(uint16_t port);

}  // namespace testhost
