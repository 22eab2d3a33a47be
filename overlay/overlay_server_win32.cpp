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
#include "platform/bounded_text.h"
#include "platform/random_key.h"
#include "platform/this_module.h"

namespace {

constexpr char ServerWindowClass[] = "iTunesPemblarkOverlayServer";
constexpr UINT ListenerMessage = WM_APP + 1;
constexpr UINT ClientMessage = WM_APP + 2;
constexpr UINT_PTR ServerTimerId = 1;
constexpr UINT ServerTimerPeriodMs = 500;
// What one read takes from a socket; a request head is cut into pieces of this size.
constexpr int ReceiveChunk = 2048;
constexpr char ServiceUnavailable[] = "Too many connections to the overlay; try again in a moment.";
constexpr int ServiceUnavailableStatus = 503;
constexpr size_t TextBufferSize = OverlayAnsiTextLimit + 1;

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
  DWORD since;     // connected (Reading), or the end announced (Closing)
  DWORD lastSent;  // the last event or comment of an events stream
  HttpRequestParser parser;
  size_t pendingStart;
  size_t pendingLength;
  char pending[OverlayPendingLimit];
};

// The server's memory, taken once at start: too large to sit in the module while the
// overlay is off.
struct ServerBlock {
  OverlayClient clients[OverlayClientLimit];
  NowStateBuilder state;
  OverlayPageBuilder page;
  char response[ResponseLimit];
  char received[ReceiveChunk];
};

struct ServerRecord {
  OverlayServerStatus status = OverlayServerStatus::Off;
  bool winsockStarted = false;
  bool classRegistered = false;
  HWND window = nullptr;
  SOCKET listeners[2] = {INVALID_SOCKET, INVALID_SOCKET};  // 127.0.0.1, ::1
  uint16_t port = 0;
  ServerBlock* block = nullptr;
  NowStateBytes now = {};  // built in block->state at each play and stop
};

// The state served, kept while the server is off as well.
struct StateRecord {
  bool playing;
  char texts[OverlayTextCount][TextBufferSize];  // cleaned title, artist, album, then raw
  UtcTime started;
  uint64_t sequence;  // 0 until first needed
};

ServerRecord Server;
StateRecord State;
char OverlayKey[RandomKeyTextSize];

LRESULT CALLBACK ServerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
static_assert(std::is_same<decltype(&ServerWindowProc), WNDPROC>::value, "window procedure");

// Milliseconds since 1970 at the first play, stop or start of this load: a widget
// sees the values of a later load as newer than any of an earlier one.
void StartSequenceOnce() {
  if (State.sequence != 0) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  constexpr uint64_t FileTimeTicksPerMs = 10000;
  constexpr uint64_t MsFrom1601To1970 = 11644473600000ull;
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  State.sequence = ticks / FileTimeTicksPerMs - MsFrom1601To1970;
}

OverlayState CurrentState() {
  OverlayState state;
  state.playing = State.playing;
  state.cleaned = {State.texts[0], State.texts[1], State.texts[2]};
  state.raw = {State.texts[3], State.texts[4], State.texts[5]};
  state.started = State.started;
  state.sequence = State.sequence;
  return state;
}

void BuildCurrentState() {
  if (Server.block != nullptr) Server.now = BuildNowState(Server.block->state, CurrentState(), SystemAnsiCodePage);
}

// ---- One client ----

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
  client.pendingStart = 0;
  client.pendingLength = 0;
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
// closes its side (or after the request's time), so that no byte of the answer is
// lost to a reset.
void FinishAnswer(OverlayClient& client) {
  shutdown(client.socket, SD_SEND);
  client.stage = ClientStage::Closing;
  client.since = GetTickCount();
}

// Sends what the system takes now; the rest waits for FD_WRITE.
void SendPending(OverlayClient& client) {
  while (client.pendingLength > 0) {
    const int length = client.pendingLength > INT_MAX ? INT_MAX : static_cast<int>(client.pendingLength);
    const int sent = send(client.socket, client.pending + client.pendingStart, length, 0);
    if (sent == SOCKET_ERROR) {
      if (WSAGetLastError() != WSAEWOULDBLOCK) CloseClient(client, true);
      return;
    }
    client.pendingStart += static_cast<size_t>(sent);
    client.pendingLength -= static_cast<size_t>(sent);
  }
  client.pendingStart = 0;
  if (client.stage == ClientStage::Sending) FinishAnswer(client);
}

void QueueOrDrop(OverlayClient& client, const char* bytes, size_t length) {
  if (!QueueBytes(client, bytes, length)) CloseClient(client, true);
}

void QueueServed(OverlayClient& client, const RequestDecision& decision) {
  ServerBlock& block = *Server.block;
  OverlayBytes body = {nullptr, 0};
  if (decision.route == OverlayRoute::Page) body = BuildOverlayPage(block.page, 0, "", decision.fields);
  if (decision.route == OverlayRoute::NowJson) body = Server.now.json;
  const OverlayBytes head =
      BuildServedHead(block.response, decision.route, decision.head, body.length, decision.shared);
  QueueOrDrop(client, head.bytes, head.length);
  if (decision.head || client.stage == ClientStage::Free) return;
  if (decision.route == OverlayRoute::Events) {
    client.stage = ClientStage::Events;
    client.lastSent = GetTickCount();
    QueueOrDrop(client, EventsRetry, sizeof EventsRetry - 1);
    if (client.stage != ClientStage::Free) QueueOrDrop(client, Server.now.event.bytes, Server.now.event.length);
    return;
  }
  QueueOrDrop(client, body.bytes, body.length);
}

void Answer(OverlayClient& client, const RequestDecision& decision) {
  ServerBlock& block = *Server.block;
  client.stage = ClientStage::Sending;
  switch (decision.outcome) {
    case RequestOutcome::Serve:
      QueueServed(client, decision);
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

void OnClientReadable(OverlayClient& client) {
  char* received = Server.block->received;
  const int length = recv(client.socket, received, ReceiveChunk, 0);
  if (length == 0) {
    CloseClient(client, client.stage != ClientStage::Closing);
    return;
  }
  if (length == SOCKET_ERROR) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) CloseClient(client, true);
    return;
  }
  // After the request, what a client sends is not looked at.
  if (client.stage != ClientStage::Reading) return;
  const RequestDecision decision = FeedRequest(client.parser, received, static_cast<size_t>(length));
  if (decision.outcome != RequestOutcome::NeedMore) Answer(client, decision);
}

OverlayClient* ClientOf(SOCKET socket) {
  if (Server.block == nullptr) return nullptr;
  for (OverlayClient& client : Server.block->clients) {
    if (client.stage != ClientStage::Free && client.socket == socket) return &client;
  }
  return nullptr;
}

void OnClientEvent(SOCKET socket, LPARAM lParam) {
  OverlayClient* client = ClientOf(socket);
  if (client == nullptr) return;
  switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ:
      OnClientReadable(*client);
      break;
    case FD_WRITE:
      SendPending(*client);
      break;
    case FD_CLOSE:
      CloseClient(*client, client->stage != ClientStage::Closing);
      break;
  }
}

// ---- Connections ----

OverlayClient* FreeClient() {
  for (OverlayClient& client : Server.block->clients) {
    if (client.stage == ClientStage::Free) return &client;
  }
  return nullptr;
}

// One connection too many: told so in the little the system takes at once, and closed.
void TurnAway(SOCKET socket) {
  const OverlayBytes answer = BuildRefusal(Server.block->response, ServiceUnavailableStatus, ServiceUnavailable, false);
  send(socket, answer.bytes, static_cast<int>(answer.length), 0);
  shutdown(socket, SD_SEND);
  closesocket(socket);
}

void OnListenerEvent(SOCKET listener) {
  for (;;) {
    const SOCKET socket = accept(listener, nullptr, nullptr);
    if (socket == INVALID_SOCKET) return;
    OverlayClient* client = FreeClient();
    if (client == nullptr) {
      TurnAway(socket);
      continue;
    }
    if (WSAAsyncSelect(socket, Server.window, ClientMessage, FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR) {
      closesocket(socket);
      continue;
    }
    client->socket = socket;
    client->stage = ClientStage::Reading;
    client->since = GetTickCount();
    client->pendingStart = 0;
    client->pendingLength = 0;
    StartRequest(client->parser, Server.port, OverlayKey);
  }
}

void OnServerTick() {
  const DWORD now = GetTickCount();
  for (OverlayClient& client : Server.block->clients) {
    switch (client.stage) {
      case ClientStage::Reading:
      case ClientStage::Sending:
        if (now - client.since >= OverlayRequestTimeoutMs) CloseClient(client, true);
        break;
      case ClientStage::Closing:
        if (now - client.since >= OverlayRequestTimeoutMs) CloseClient(client, false);
        break;
      case ClientStage::Events:
        if (now - client.lastSent >= OverlayKeepAliveMs) {
          client.lastSent = now;
          QueueOrDrop(client, EventsKeepAlive, sizeof EventsKeepAlive - 1);
          if (client.stage != ClientStage::Free) SendPending(client);
        }
        break;
      case ClientStage::Free:
        break;
    }
  }
}

LRESULT CALLBACK ServerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case ListenerMessage:
      if (Server.block != nullptr) OnListenerEvent(static_cast<SOCKET>(wParam));
      return 0;
    case ClientMessage:
      OnClientEvent(static_cast<SOCKET>(wParam), lParam);
      return 0;
    case WM_TIMER:
      if (wParam == ServerTimerId && Server.block != nullptr) OnServerTick();
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// ---- Start and stop ----

bool IsPortTaken(int error) { return error == WSAEADDRINUSE || error == WSAEACCES; }

// A listening socket on one loopback address, exclusively: no other program can bind
// the port beside it. Sets the status when the port is taken or the network refused.
SOCKET Listen(const sockaddr* address, int addressLength, bool optional) {
  const SOCKET socket = ::socket(address->sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) {
    if (!optional) Server.status = OverlayServerStatus::NetworkRefused;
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
      Server.status = OverlayServerStatus::PortInUse;
    } else if (!optional) {
      Server.status = OverlayServerStatus::NetworkRefused;
    }
    return INVALID_SOCKET;
  }
  if (!ready || listen(socket, SOMAXCONN) != 0 ||
      WSAAsyncSelect(socket, Server.window, ListenerMessage, FD_ACCEPT) != 0) {
    closesocket(socket);
    if (!optional) Server.status = OverlayServerStatus::NetworkRefused;
    return INVALID_SOCKET;
  }
  return socket;
}

bool StartListening(uint16_t port) {
  sockaddr_in ipv4 = {};
  ipv4.sin_family = AF_INET;
  ipv4.sin_port = htons(port);
  ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Server.listeners[0] = Listen(reinterpret_cast<const sockaddr*>(&ipv4), sizeof ipv4, false);
  if (Server.listeners[0] == INVALID_SOCKET) return false;
  sockaddr_in6 ipv6 = {};
  ipv6.sin6_family = AF_INET6;
  ipv6.sin6_port = htons(port);
  ipv6.sin6_addr = in6addr_loopback;
  Server.listeners[1] = Listen(reinterpret_cast<const sockaddr*>(&ipv6), sizeof ipv6, true);
  return Server.status != OverlayServerStatus::PortInUse;
}

bool CreateServerWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ServerWindowProc;
  windowClass.hInstance = ThisModule();
  windowClass.lpszClassName = ServerWindowClass;
  Server.classRegistered = RegisterClassA(&windowClass) != 0;
  // A class an earlier load could not unregister names a procedure of that load's:
  // replaced, so that no window of it is made.
  if (!Server.classRegistered && GetLastError() == ERROR_CLASS_ALREADY_EXISTS &&
      UnregisterClassA(ServerWindowClass, ThisModule()) != FALSE) {
    Server.classRegistered = RegisterClassA(&windowClass) != 0;
  }
  if (!Server.classRegistered) return false;
  Server.window = CreateWindowExA(0, ServerWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
  return Server.window != nullptr && SetTimer(Server.window, ServerTimerId, ServerTimerPeriodMs, nullptr) != 0;
}

bool StartWinsock() {
  WSADATA data;
  Server.winsockStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  return Server.winsockStarted;
}

bool TakeServerMemory() {
  Server.block = static_cast<ServerBlock*>(calloc(1, sizeof(ServerBlock)));
  if (Server.block == nullptr) return false;
  for (OverlayClient& client : Server.block->clients) client.socket = INVALID_SOCKET;
  return true;
}

}  // namespace

void StartOverlayServer(uint16_t port) {
  StopOverlayServer();
  StartSequenceOnce();
  Server.port = port;
  Server.status = OverlayServerStatus::NetworkRefused;
  if (!TakeServerMemory() || !StartWinsock() || !CreateServerWindow()) {
    StopOverlayServer();
    Server.status = OverlayServerStatus::NetworkRefused;
    return;
  }
  Server.status = OverlayServerStatus::Serving;
  BuildCurrentState();
  if (!StartListening(port)) {
    const OverlayServerStatus failure = Server.status;
    StopOverlayServer();
    Server.status = failure;
  }
}

void StopOverlayServer(WinsockRelease release) {
  if (Server.block != nullptr) {
    for (OverlayClient& client : Server.block->clients) {
      if (client.stage != ClientStage::Free) CloseClient(client, true);
    }
  }
  for (SOCKET& listener : Server.listeners) {
    if (listener != INVALID_SOCKET) closesocket(listener);
    listener = INVALID_SOCKET;
  }
  // The window goes with its timer and the messages still queued for it. One the
  // system would not destroy keeps the module loaded, as its procedure is here.
  if (Server.window != nullptr && DestroyWindow(Server.window) == FALSE) KeepThisModuleLoaded();
  Server.window = nullptr;
  if (Server.classRegistered) UnregisterClassA(ServerWindowClass, ThisModule());
  Server.classRegistered = false;
  if (Server.winsockStarted && release == WinsockRelease::Cleanup) WSACleanup();
  Server.winsockStarted = false;
  free(Server.block);
  Server.block = nullptr;
  Server.now = {};
  Server.status = OverlayServerStatus::Off;
}

OverlayServerStatus OverlayServerState() { return Server.status; }

void SetOverlayKey(const char* key) {
  char next[RandomKeyTextSize] = "";
  if (key != nullptr && IsRandomKeyText(key)) memcpy(next, key, sizeof next);
  if (memcmp(next, OverlayKey, sizeof next) == 0) return;
  memcpy(OverlayKey, next, sizeof next);
  if (Server.block == nullptr) return;
  // A client's parser keeps its decision for as long as it is connected.
  for (OverlayClient& client : Server.block->clients) {
    if (client.stage == ClientStage::Events && client.parser.decision.shared) CloseClient(client, true);
  }
}

namespace {

void SendStateToEveryClient() {
  BuildCurrentState();
  if (Server.block == nullptr) return;
  const DWORD now = GetTickCount();
  for (OverlayClient& client : Server.block->clients) {
    if (client.stage != ClientStage::Events) continue;
    client.lastSent = now;
    QueueOrDrop(client, Server.now.event.bytes, Server.now.event.length);
    if (client.stage != ClientStage::Free) SendPending(client);
  }
}

}  // namespace

void OverlayTrackPlayed(const OverlayTexts& raw, const OverlayTexts& cleaned) {
  StartSequenceOnce();
  const char* texts[OverlayTextCount] = {cleaned.title, cleaned.artist, cleaned.album, raw.title, raw.artist, raw.album};
  for (size_t index = 0; index < OverlayTextCount; ++index) {
    CopyTextBounded(State.texts[index], TextBufferSize, texts[index] != nullptr ? texts[index] : "");
  }
  SYSTEMTIME now;
  GetSystemTime(&now);
  State.started = {now.wYear,
                   static_cast<uint8_t>(now.wMonth),
                   static_cast<uint8_t>(now.wDay),
                   static_cast<uint8_t>(now.wHour),
                   static_cast<uint8_t>(now.wMinute),
                   static_cast<uint8_t>(now.wSecond)};
  State.playing = true;
  ++State.sequence;
  SendStateToEveryClient();
}

void OverlayPlaybackStopped() {
  StartSequenceOnce();
  State.playing = false;
  ++State.sequence;
  SendStateToEveryClient();
}
