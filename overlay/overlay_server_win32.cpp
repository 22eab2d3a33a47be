#include "overlay/overlay_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include <type_traits>

#include "overlay/http_response.h"
#include "overlay/overlay_page.h"
#include "platform/ansi_code_page.h"
#include "platform/random_key.h"
#include "platform/this_module.h"

namespace {

constexpr char ServerWindowClass[] = "iTunesPemblarkOverlayServer";
constexpr UINT ListenerMessage = WM_APP + 1;
// Each connection's messages name its place and that place's generation, so that a
// message the system posted for a socket since closed never reaches a newer connection
// that got the same handle: ClientMessageFirst + generation * OverlayClientLimit + place.
constexpr UINT ClientMessageFirst = WM_APP + 16;
constexpr unsigned ClientGenerations = 64;
constexpr UINT ClientMessageEnd = ClientMessageFirst + ClientGenerations * OverlayClientLimit;
static_assert(ClientMessageEnd <= 0xC000, "the clients' messages stay among the application's own");
constexpr UINT_PTR ServerTimerId = 1;
constexpr DWORD ServerTimerPeriodMs = 500;
// What one read takes from a socket; a request head is cut into pieces of this size.
constexpr int ReceiveChunk = 2048;
// What a client may send once its request is read (a browser sends nothing): beyond
// this it is closed, so that a client streaming bytes at the server cannot keep it busy.
constexpr uint32_t AfterRequestLimit = 2 * RequestHeadLimit;
// A connection that closed its side may have sent all its request with it: read until
// the end, which the request head's limit and the limit above bound.
constexpr int ReadsAtTheEnd = static_cast<int>((RequestHeadLimit + AfterRequestLimit) / ReceiveChunk) + 2;
// Connections taken per message: the system posts the message again while more wait, so
// a flood of connections is taken in turns with the player's own messages.
constexpr int AcceptsPerMessage = 8;
constexpr char ServiceUnavailable[] = "Too many connections to the overlay; try again in a moment.";
constexpr int ServiceUnavailableStatus = 503;
constexpr unsigned MsPerSecond = 1000;

enum class ClientStage : uint8_t {
  Free,
  Reading,  // the request is not complete yet
  Sending,  // the answer is being sent; the connection closes after it
  Events,   // the events stream: stays open
  Closing,  // the answer is sent and the end of it announced: waiting for the client to close
};

struct OverlayClient {
  SOCKET socket;
  ClientStage stage;
  uint8_t generation;  // of this place's connection, in its messages
  bool peerDone;       // the client closed its side: the connection ends once the answer is out
  DWORD since;         // connected (Reading, Sending), or the end announced (Closing)
  DWORD lastSent;      // the last event or comment of an events stream
  uint32_t ignored;    // bytes read after the request
  HttpRequestParser parser;
  size_t pendingStart;
  size_t pendingLength;
  char pending[OverlayPendingLimit];
  // The rest of a body sent from the server's own buffer once the pending bytes are
  // out, rather than copied: the history's answer may pass what `pending` holds.
  const char* tail;
  size_t tailLength;
};

}  // namespace

// The server's memory, taken once at start: too large to sit in the module while the
// overlay is off.
struct OverlayServerBlock {
  SOCKET listeners[OverlayListenerCount];
  OverlayClient clients[OverlayClientLimit];
  NowStateBuilder state;
  HistoryJsonBuilder history;
  OverlayPageBuilder page;
  char response[ResponseLimit];
  char received[ReceiveChunk];
};

namespace {

LRESULT CALLBACK ServerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
static_assert(std::is_same<decltype(&ServerWindowProc), WNDPROC>::value, "window procedure");

// The server whose window the class's procedure serves: there is one such window at a
// time, made at its start and destroyed at its stop. The record is its owner's; this
// only tells the window's messages where it is, without asking the system each time.
OverlayServer* WindowsServer = nullptr;

HWND WindowOf(const OverlayServer& server) { return static_cast<HWND>(server.window); }

// Milliseconds since 1970 at the first play, stop or start of this load: a widget
// sees the values of a later load as newer than any of an earlier one.
void StartSequenceOnce(OverlayServer& server) {
  if (server.sequence != 0) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  constexpr uint64_t FileTimeTicksPerMs = 10000;
  constexpr uint64_t MsFrom1601To1970 = 11644473600000ull;
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  server.sequence = ticks / FileTimeTicksPerMs - MsFrom1601To1970;
}

// What the state reads before the first play: nothing, and it is stopped then.
const PlayedTrack NoPlay = {};

OverlayState CurrentState(const OverlayServer& server) {
  const PlayedTrack* newest = PlayOfHistory(server.history, 0);
  const PlayedTrack& play = newest != nullptr ? *newest : NoPlay;
  OverlayState state;
  state.playing = server.playing;
  state.cleaned = {play.texts[0], play.texts[1], play.texts[2]};
  state.raw = {play.texts[3], play.texts[4], play.texts[5]};
  state.started = play.started;
  state.sequence = server.sequence;
  return state;
}

void BuildCurrentState(OverlayServer& server) {
  if (server.block != nullptr) server.now = BuildNowState(server.block->state, CurrentState(server), SystemAnsiCodePage);
}

// ---- One client ----

int PlaceOf(const OverlayServer& server, const OverlayClient& client) {
  return static_cast<int>(&client - server.block->clients);
}

UINT MessageOf(const OverlayServer& server, const OverlayClient& client) {
  return ClientMessageFirst + client.generation * OverlayClientLimit + static_cast<UINT>(PlaceOf(server, client));
}

// The place's next connection gets the next generation: a message still queued for
// this one is no longer its.
void CloseClient(OverlayClient& client, bool abort) {
  if (client.socket != INVALID_SOCKET) {
    if (abort) {
      // Reset rather than close in order: nothing is left waiting on this port.
      linger reset = {1, 0};
      setsockopt(client.socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
    }
    closesocket(client.socket);
  }
  client.socket = INVALID_SOCKET;
  client.stage = ClientStage::Free;
  client.generation = static_cast<uint8_t>((client.generation + 1) % ClientGenerations);
  client.pendingStart = 0;
  client.pendingLength = 0;
  client.tail = nullptr;
  client.tailLength = 0;
}

// False when the bytes would pass the limit: the client stopped reading.
bool QueueBytes(OverlayClient& client, const char* bytes, size_t length) {
  if (length > OverlayPendingLimit - client.pendingLength) return false;
  if (client.pendingStart + client.pendingLength + length > OverlayPendingLimit) {
    memmove(client.pending, client.pending + client.pendingStart, client.pendingLength);
    client.pendingStart = 0;
  }
  memcpy(client.pending + client.pendingStart + client.pendingLength, bytes, length);
  client.pendingLength += length;
  return true;
}

// The answer is out: the end is announced, and the socket is closed when the client
// closes its side (at once if it has) or after the request's time, so that no byte of
// the answer is lost to a reset.
void FinishAnswer(OverlayClient& client) {
  shutdown(client.socket, SD_SEND);
  if (client.peerDone) {
    CloseClient(client, false);
    return;
  }
  client.stage = ClientStage::Closing;
  client.since = GetTickCount();
}

enum class SendResult : uint8_t { All, Later, Failed };

// Sends of the bytes what the system takes now, and says how many in `sent`.
SendResult SendNow(SOCKET socket, const char* bytes, size_t length, size_t& sent) {
  sent = 0;
  while (sent < length) {
    const size_t left = length - sent;
    const int sentNow = send(socket, bytes + sent, left > INT_MAX ? INT_MAX : static_cast<int>(left), 0);
    if (sentNow == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? SendResult::Later : SendResult::Failed;
    sent += static_cast<size_t>(sentNow);
  }
  return SendResult::All;
}

// Sends what the system takes now, the pending bytes and then the tail; the rest
// waits for FD_WRITE.
void SendPending(OverlayClient& client) {
  size_t sent = 0;
  SendResult result = SendNow(client.socket, client.pending + client.pendingStart, client.pendingLength, sent);
  client.pendingStart += sent;
  client.pendingLength -= sent;
  if (result == SendResult::All) {
    client.pendingStart = 0;
    result = SendNow(client.socket, client.tail, client.tailLength, sent);
    client.tail += sent;
    client.tailLength -= sent;
  }
  if (result == SendResult::Failed) {
    CloseClient(client, true);
  } else if (result == SendResult::All && client.stage == ClientStage::Sending) {
    FinishAnswer(client);
  }
}

void QueueOrDrop(OverlayClient& client, const char* bytes, size_t length) {
  if (!QueueBytes(client, bytes, length)) CloseClient(client, true);
}

// The history's answer is sent from its buffer without a copy, so a client still
// sending the last one takes what it has left among its own waiting bytes first. Only
// one that stopped reading the answer of a history of the longest texts has more left
// than those hold: it is dropped, as an events client that stops reading is.
void BuildHistoryAnswer(OverlayServer& server) {
  if (server.block == nullptr) return;
  for (OverlayClient& client : server.block->clients) {
    if (client.stage == ClientStage::Free || client.tailLength == 0) continue;
    const char* tail = client.tail;
    const size_t tailLength = client.tailLength;
    client.tail = nullptr;
    client.tailLength = 0;
    QueueOrDrop(client, tail, tailLength);
  }
  server.historyJson = BuildHistoryJson(server.block->history, server.history, SystemAnsiCodePage);
}

void QueueServed(OverlayServer& server, OverlayClient& client, const RequestDecision& decision) {
  OverlayServerBlock& block = *server.block;
  OverlayBytes body = {nullptr, 0};
  if (decision.route == OverlayRoute::Page) body = BuildOverlayPage(block.page, 0, "", decision.fields);
  if (decision.route == OverlayRoute::NowJson) body = server.now.json;
  if (decision.route == OverlayRoute::History) body = server.historyJson;
  const OverlayBytes head =
      BuildServedHead(block.response, decision.route, decision.head, body.length, decision.shared);
  QueueOrDrop(client, head.bytes, head.length);
  if (decision.head || client.stage == ClientStage::Free) return;
  if (decision.route == OverlayRoute::History) {
    client.tail = body.bytes;
    client.tailLength = body.length;
    return;
  }
  if (decision.route == OverlayRoute::Events) {
    client.stage = ClientStage::Events;
    client.lastSent = GetTickCount();
    QueueOrDrop(client, EventsRetry, sizeof EventsRetry - 1);
    if (client.stage != ClientStage::Free) QueueOrDrop(client, server.now.event.bytes, server.now.event.length);
    return;
  }
  QueueOrDrop(client, body.bytes, body.length);
}

void Answer(OverlayServer& server, OverlayClient& client, const RequestDecision& decision) {
  OverlayServerBlock& block = *server.block;
  client.stage = ClientStage::Sending;
  switch (decision.outcome) {
    case RequestOutcome::Serve:
      QueueServed(server, client, decision);
      break;
    case RequestOutcome::Preflight: {
      const OverlayBytes answer = BuildPreflightResponse(block.response, decision.shared, decision.privateNetwork);
      QueueOrDrop(client, answer.bytes, answer.length);
      break;
    }
    case RequestOutcome::Refuse:
    case RequestOutcome::NeedMore: {
      const OverlayBytes answer = BuildRefusal(block.response, decision.status, decision.reason, decision.head);
      QueueOrDrop(client, answer.bytes, answer.length);
      break;
    }
  }
  if (client.stage != ClientStage::Free) SendPending(client);
}

// The client closed its side: one still owing its request is closed; one being
// answered gets the rest of its answer first; an events stream ends.
void OnClientDone(OverlayClient& client) {
  client.peerDone = true;
  switch (client.stage) {
    case ClientStage::Reading:
      CloseClient(client, true);
      break;
    case ClientStage::Sending:
      break;
    case ClientStage::Events:
      SendPending(client);
      if (client.stage != ClientStage::Free) CloseClient(client, false);
      break;
    case ClientStage::Closing:
      CloseClient(client, false);
      break;
    case ClientStage::Free:
      break;
  }
}

// The bytes of one read: the request's, or after it, thrown away up to a bound.
void TakeReceived(OverlayServer& server, OverlayClient& client, const char* received, int length) {
  if (client.stage != ClientStage::Reading) {
    client.ignored += static_cast<uint32_t>(length);
    if (client.ignored > AfterRequestLimit) CloseClient(client, true);
    return;
  }
  const RequestDecision decision = FeedRequest(client.parser, received, static_cast<size_t>(length));
  if (decision.outcome != RequestOutcome::NeedMore) Answer(server, client, decision);
}

// Up to `reads` reads, until the system has nothing more now: false when the client
// is gone or closed.
bool ReadClient(OverlayServer& server, OverlayClient& client, int reads) {
  char* received = server.block->received;
  for (int read = 0; read < reads && client.stage != ClientStage::Free; ++read) {
    const int length = recv(client.socket, received, ReceiveChunk, 0);
    if (length == 0) {
      OnClientDone(client);
      return client.stage != ClientStage::Free;
    }
    if (length == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAEWOULDBLOCK) return true;
      CloseClient(client, true);
      return false;
    }
    TakeReceived(server, client, received, length);
  }
  return client.stage != ClientStage::Free;
}

// A client's connection is gone when the system says so: its end read, or an error.
bool ClientIsGone(OverlayClient& client) {
  char byte;
  const int length = recv(client.socket, &byte, sizeof byte, MSG_PEEK);
  return length == 0 || (length == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK);
}

// ---- Deadlines ----

void OnServerTick(OverlayServer& server);

// Timer messages come only when the thread's queue is otherwise empty, and clients
// that keep the system posting could keep it from ever being so: the deadlines are
// looked at where the sockets' messages are handled too.
void KeepDeadlines(OverlayServer& server) {
  if (GetTickCount() - server.lastTick >= ServerTimerPeriodMs) OnServerTick(server);
}

void OnClientMessage(OverlayServer& server, UINT message, SOCKET socket, LPARAM lParam) {
  KeepDeadlines(server);
  const UINT offset = message - ClientMessageFirst;
  OverlayClient& client = server.block->clients[offset % OverlayClientLimit];
  if (client.stage == ClientStage::Free || client.generation != offset / OverlayClientLimit ||
      client.socket != socket) {
    return;
  }
  switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ:
      ReadClient(server, client, 1);
      break;
    case FD_WRITE:
      SendPending(client);
      break;
    case FD_CLOSE:
      // Winsock may tell of the end while the request is still unread.
      if (ReadClient(server, client, ReadsAtTheEnd) && WSAGETSELECTERROR(lParam) != 0) CloseClient(client, true);
      break;
  }
}

// ---- Connections ----

// A free place, else one whose client is gone, freed: a newcomer is refused only when
// every place holds a client still there.
OverlayClient* PlaceForNewcomer(OverlayServer& server) {
  for (OverlayClient& client : server.block->clients) {
    if (client.stage == ClientStage::Free) return &client;
  }
  for (OverlayClient& client : server.block->clients) {
    if (ClientIsGone(client)) {
      CloseClient(client, true);
      return &client;
    }
  }
  return nullptr;
}

// One connection too many: its request (what has come of it) is read first, so that
// closing resets nothing and the refusal reaches it, then it is told so in the little
// the system takes at once, and closed.
void TurnAway(OverlayServer& server, SOCKET socket) {
  for (int read = 0; read < ReadsAtTheEnd; ++read) {
    if (recv(socket, server.block->received, ReceiveChunk, 0) <= 0) break;
  }
  const OverlayBytes answer = BuildRefusal(server.block->response, ServiceUnavailableStatus, ServiceUnavailable, false);
  send(socket, answer.bytes, static_cast<int>(answer.length), 0);
  shutdown(socket, SD_SEND);
  closesocket(socket);
}

// A connection is read at once: one reset before it was taken frees its place here,
// as the system may post nothing more for it.
void TakeConnection(OverlayServer& server, SOCKET socket) {
  OverlayClient* client = PlaceForNewcomer(server);
  if (client == nullptr) {
    TurnAway(server, socket);
    return;
  }
  client->socket = socket;
  if (WSAAsyncSelect(socket, WindowOf(server), MessageOf(server, *client), FD_READ | FD_WRITE | FD_CLOSE) ==
      SOCKET_ERROR) {
    closesocket(socket);
    client->socket = INVALID_SOCKET;
    return;
  }
  client->stage = ClientStage::Reading;
  client->peerDone = false;
  client->since = GetTickCount();
  client->ignored = 0;
  client->pendingStart = 0;
  client->pendingLength = 0;
  client->tail = nullptr;
  client->tailLength = 0;
  StartRequest(client->parser, server.port, server.key);
  ReadClient(server, *client, 1);
}

bool IsClientGoneBeforeTaken(int error) {
  return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENETRESET || error == WSAETIMEDOUT;
}

// An accept that fails for a connection that went before it was taken is followed by
// another, as more may wait; one refused for want of something is asked again on the
// next tick. Either way the listener's messages are asked for anew: a failed accept
// may not ask the system for the next one, which would leave every later connection on
// this address unanswered.
void OnListenerEvent(OverlayServer& server, int index) {
  const SOCKET listener = server.block->listeners[index];
  server.acceptAgain[index] = false;
  bool failed = false;
  for (int accepted = 0; accepted < AcceptsPerMessage; ++accepted) {
    const SOCKET socket = accept(listener, nullptr, nullptr);
    if (socket != INVALID_SOCKET) {
      TakeConnection(server, socket);
      continue;
    }
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) break;
    failed = true;
    if (!IsClientGoneBeforeTaken(error)) {
      server.acceptAgain[index] = true;
      break;
    }
  }
  if (failed && !server.acceptAgain[index]) {
    WSAAsyncSelect(listener, WindowOf(server), ListenerMessage, FD_ACCEPT);
  }
}

int ListenerIndex(const OverlayServer& server, SOCKET socket) {
  for (int index = 0; index < OverlayListenerCount; ++index) {
    if (server.block->listeners[index] != INVALID_SOCKET && server.block->listeners[index] == socket) return index;
  }
  return -1;
}

void OnServerTick(OverlayServer& server) {
  const DWORD now = GetTickCount();
  server.lastTick = now;
  for (OverlayClient& client : server.block->clients) {
    switch (client.stage) {
      case ClientStage::Reading:
      case ClientStage::Sending:
        if (now - client.since >= OverlayRequestTimeoutMs) CloseClient(client, true);
        break;
      case ClientStage::Closing:
        if (now - client.since >= OverlayRequestTimeoutMs) CloseClient(client, false);
        break;
      case ClientStage::Events:
        if (now - client.lastSent >= server.keepAliveMs) {
          client.lastSent = now;
          QueueOrDrop(client, EventsKeepAlive, sizeof EventsKeepAlive - 1);
          if (client.stage != ClientStage::Free) SendPending(client);
        }
        break;
      case ClientStage::Free:
        break;
    }
  }
  for (int index = 0; index < OverlayListenerCount; ++index) {
    if (server.acceptAgain[index]) OnListenerEvent(server, index);
  }
}


bool IsClientMessage(UINT message) { return message >= ClientMessageFirst && message < ClientMessageEnd; }

LRESULT CALLBACK ServerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  OverlayServer* server = WindowsServer;
  if (server == nullptr || server->block == nullptr || WindowOf(*server) != window) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  switch (message) {
    case ListenerMessage: {
      KeepDeadlines(*server);
      const int index = ListenerIndex(*server, static_cast<SOCKET>(wParam));
      if (index >= 0) OnListenerEvent(*server, index);
      return 0;
    }
    case WM_TIMER:
      if (wParam == ServerTimerId) OnServerTick(*server);
      return 0;
  }
  if (IsClientMessage(message)) {
    OnClientMessage(*server, message, static_cast<SOCKET>(wParam), lParam);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// ---- Start and stop ----

bool IsPortTaken(int error) { return error == WSAEADDRINUSE || error == WSAEACCES; }

// A listening socket on one loopback address, exclusively: no other program can bind
// the port beside it. Sets the status when the port is taken or the network refused.
SOCKET Listen(OverlayServer& server, const sockaddr* address, int addressLength, bool optional) {
  const SOCKET socket = ::socket(address->sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) {
    if (!optional) server.status = OverlayServerStatus::NetworkRefused;
    return INVALID_SOCKET;
  }
  const BOOL on = TRUE;
  bool ready = setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) == 0;
  if (ready && address->sa_family == AF_INET6) {
    ready = setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&on), sizeof on) == 0;
  }
  if (ready && bind(socket, address, addressLength) != 0) {
    const int error = WSAGetLastError();
    closesocket(socket);
    // A system without ::1 serves 127.0.0.1 alone; another program on either address
    // would answer for this server, so the port counts as taken.
    if (IsPortTaken(error)) {
      server.status = OverlayServerStatus::PortInUse;
    } else if (!optional) {
      server.status = OverlayServerStatus::NetworkRefused;
    }
    return INVALID_SOCKET;
  }
  if (!ready || listen(socket, SOMAXCONN) != 0 ||
      WSAAsyncSelect(socket, WindowOf(server), ListenerMessage, FD_ACCEPT) != 0) {
    closesocket(socket);
    if (!optional) server.status = OverlayServerStatus::NetworkRefused;
    return INVALID_SOCKET;
  }
  return socket;
}

bool StartListening(OverlayServer& server, uint16_t port) {
  sockaddr_in ipv4 = {};
  ipv4.sin_family = AF_INET;
  ipv4.sin_port = htons(port);
  ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SOCKET* listeners = server.block->listeners;
  listeners[0] = Listen(server, reinterpret_cast<const sockaddr*>(&ipv4), sizeof ipv4, false);
  if (listeners[0] == INVALID_SOCKET) return false;
  sockaddr_in6 ipv6 = {};
  ipv6.sin6_family = AF_INET6;
  ipv6.sin6_port = htons(port);
  ipv6.sin6_addr = in6addr_loopback;
  listeners[1] = Listen(server, reinterpret_cast<const sockaddr*>(&ipv6), sizeof ipv6, true);
  return server.status != OverlayServerStatus::PortInUse;
}

bool CreateServerWindow(OverlayServer& server) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ServerWindowProc;
  windowClass.hInstance = ThisModule();
  windowClass.lpszClassName = ServerWindowClass;
  server.classRegistered = RegisterClassA(&windowClass) != 0;
  // A class an earlier load could not unregister names a procedure of that load's:
  // replaced, so that no window of it is made.
  if (!server.classRegistered && GetLastError() == ERROR_CLASS_ALREADY_EXISTS &&
      UnregisterClassA(ServerWindowClass, ThisModule()) != FALSE) {
    server.classRegistered = RegisterClassA(&windowClass) != 0;
  }
  if (!server.classRegistered) return false;
  HWND window = CreateWindowExA(0, ServerWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
  server.window = window;
  if (window == nullptr) return false;
  WindowsServer = &server;
  server.lastTick = GetTickCount();
  return SetTimer(window, ServerTimerId, ServerTimerPeriodMs, nullptr) != 0;
}

bool StartWinsock(OverlayServer& server) {
  WSADATA data;
  server.winsockStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  return server.winsockStarted;
}

bool TakeServerMemory(OverlayServer& server) {
  server.block = static_cast<OverlayServerBlock*>(calloc(1, sizeof(OverlayServerBlock)));
  if (server.block == nullptr) return false;
  for (SOCKET& listener : server.block->listeners) listener = INVALID_SOCKET;
  for (OverlayClient& client : server.block->clients) client.socket = INVALID_SOCKET;
  return true;
}

void StartOverlayServer(OverlayServer& server, uint16_t port) {
  StopOverlayServer(server);
  StartSequenceOnce(server);
  server.port = port;
  server.status = OverlayServerStatus::NetworkRefused;
  if (!TakeServerMemory(server) || !StartWinsock(server) || !CreateServerWindow(server)) {
    StopOverlayServer(server);
    server.status = OverlayServerStatus::NetworkRefused;
    return;
  }
  server.status = OverlayServerStatus::Serving;
  BuildCurrentState(server);
  BuildHistoryAnswer(server);
  if (!StartListening(server, port)) {
    const OverlayServerStatus failure = server.status;
    StopOverlayServer(server);
    server.status = failure;
  }
}

}  // namespace

OverlayServerReport ApplyOverlaySettings(OverlayServer& server, const OverlaySettings& settings) {
  server.keepAliveMs = settings.KeepAliveSeconds * MsPerSecond;
  UseOverlayKey(server, settings.Key);
  if (!settings.Serve) {
    StopOverlayServer(server);
    server.port = settings.Port;
  } else if (server.status != OverlayServerStatus::Serving || server.port != settings.Port) {
    StartOverlayServer(server, settings.Port);
  }
  return ReportOverlayServer(server);
}

OverlayServerReport ReportOverlayServer(const OverlayServer& server) { return {server.status, server.port}; }

void StopOverlayServer(OverlayServer& server, WinsockRelease release) {
  if (server.block != nullptr) {
    for (OverlayClient& client : server.block->clients) {
      if (client.stage != ClientStage::Free) CloseClient(client, true);
    }
  }
  if (server.block != nullptr) {
    for (SOCKET& listener : server.block->listeners) {
      if (listener != INVALID_SOCKET) closesocket(listener);
      listener = INVALID_SOCKET;
    }
  }
  for (bool& again : server.acceptAgain) again = false;
  // The window goes with its timer and the messages still queued for it. One the
  // system would not destroy keeps the module loaded, as its procedure is here; it
  // finds no server from then on.
  if (server.window != nullptr && DestroyWindow(WindowOf(server)) == FALSE) KeepThisModuleLoaded();
  server.window = nullptr;
  if (WindowsServer == &server) WindowsServer = nullptr;
  if (server.classRegistered) UnregisterClassA(ServerWindowClass, ThisModule());
  server.classRegistered = false;
  if (server.winsockStarted && release == WinsockRelease::Cleanup) WSACleanup();
  server.winsockStarted = false;
  free(server.block);
  server.block = nullptr;
  server.now = {};
  server.historyJson = {};
  server.status = OverlayServerStatus::Off;
}

void UseOverlayKey(OverlayServer& server, const char* key) {
  char next[RandomKeyTextSize] = "";
  if (key != nullptr && IsRandomKeyText(key)) memcpy(next, key, sizeof next);
  if (memcmp(next, server.key, sizeof next) == 0) return;
  memcpy(server.key, next, sizeof next);
  if (server.block == nullptr) return;
  // A client's parser keeps its decision for as long as it is connected.
  for (OverlayClient& client : server.block->clients) {
    if (client.stage == ClientStage::Events && client.parser.decision.shared) CloseClient(client, true);
  }
}

namespace {

void SendStateToEveryClient(OverlayServer& server) {
  BuildCurrentState(server);
  if (server.block == nullptr) return;
  const DWORD now = GetTickCount();
  for (OverlayClient& client : server.block->clients) {
    if (client.stage != ClientStage::Events) continue;
    client.lastSent = now;
    QueueOrDrop(client, server.now.event.bytes, server.now.event.length);
    if (client.stage != ClientStage::Free) SendPending(client);
  }
}

}  // namespace

void OverlayTrackPlayed(OverlayServer& server, const OverlayTexts& raw, const OverlayTexts& cleaned) {
  StartSequenceOnce(server);
  SYSTEMTIME now;
  GetSystemTime(&now);
  const UtcTime started = {now.wYear,
                           static_cast<uint8_t>(now.wMonth),
                           static_cast<uint8_t>(now.wDay),
                           static_cast<uint8_t>(now.wHour),
                           static_cast<uint8_t>(now.wMinute),
                           static_cast<uint8_t>(now.wSecond)};
  AddPlayToHistory(server.history, cleaned, raw, started, SystemAnsiCodePage);
  server.playing = true;
  ++server.sequence;
  BuildHistoryAnswer(server);
  SendStateToEveryClient(server);
}

void OverlayPlaybackStopped(OverlayServer& server) {
  StartSequenceOnce(server);
  server.playing = false;
  ++server.sequence;
  SendStateToEveryClient(server);
}
