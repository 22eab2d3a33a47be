// A stand-in for the Discord program's local pipe: a real named-pipe server on a
// thread of its own, listening on \\.\pipe\discord-ipc-<index> as Discord does, which
// records every frame a client sends and answers as the test sets it up. The plug-in
// runs in the test's thread, so a test waits for what the fake saw while it runs the
// message loop (PumpUntil on Frames() or Connections()), each wait bounded.
//
// Pipe names are global to the system (to the Wine server): two fakes of one index, in
// one process or two, would take each other's clients. The tests that use one hold a
// lock of their own in CTest; the fault sweep's runs go side by side, so each adds a
// suffix to its names and has the plug-in's pipes routed to them (RouteDiscordPipes).
#pragma once

#include <windows.h>

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

namespace testhost {

// Discord's frames: an opcode, then the payload's length, each 32-bit little-endian.
enum DiscordFrameOpcode : uint32_t {
  HandshakeOpcode = 0,
  FrameOpcode = 1,
  CloseOpcode = 2,
  PingOpcode = 3,
  PongOpcode = 4,
};

struct ReceivedFrame {
  uint32_t opcode;
  std::string payload;
  DWORD receivedAt;  // GetTickCount()
};

// What the fake says to a handshake.
enum class HandshakeAnswer {
  Ready,  // a READY dispatch naming the user "Pemblark Tester"
  Close,  // {"code":4000,"message":"Invalid Client ID"}, then the pipe is closed
  Hold,   // nothing until AnswerReady()
};

// The READY and close payloads, as Discord sends them.
extern const char FakeReadyPayload[];
extern const char FakeClosePayload[];

// A frame's bytes: header and payload.
std::string DiscordFrameBytes(uint32_t opcode, const std::string& payload);

class FakeDiscord {
 public:
  explicit FakeDiscord(int index, const std::string& suffix = "");
  ~FakeDiscord();
  FakeDiscord(const FakeDiscord&) = delete;
  FakeDiscord& operator=(const FakeDiscord&) = delete;

  // Starts listening; false when the pipe could not be made. Each client that goes is
  // followed by listening again, until Quit.
  bool Start();
  // Closes the connection and stops listening, as Discord does when it quits.
  void Quit();

  void AnswerHandshakeWith(HandshakeAnswer answer);
  // Whether each SET_ACTIVITY gets Discord's answer (it does by default).
  void AnswerActivities(bool answer);
  // The READY for a handshake that was held.
  void AnswerReady();
  // Bytes sent to the connected client as they are: a frame, or anything else.
  void Send(const std::string& bytes);
  // Closes the client's connection, then listens again.
  void DropClient();

  std::vector<ReceivedFrame> Frames() const;
  int Connections() const;     // clients taken
  int Disconnections() const;  // connections ended, by either side

 private:
  enum class Command { Send, AnswerReady, DropClient, Quit };
  struct Order {
    Command command;
    std::string bytes;
  };

  static DWORD WINAPI ThreadStart(void* fake);
  void Run();
  bool Serve(HANDLE pipe);
  bool RunOrders(HANDLE pipe, bool& dropped);
  bool Write(HANDLE pipe, const std::string& bytes);
  void Answer(HANDLE pipe, const ReceivedFrame& frame, bool& dropped);
  void Give(Command command, const std::string& bytes = std::string());

  std::wstring name_;
  HANDLE firstPipe_ = INVALID_HANDLE_VALUE;
  HANDLE thread_ = nullptr;
  HANDLE wake_ = nullptr;  // an order waits
  mutable CRITICAL_SECTION lock_;
  std::deque<Order> orders_;
  std::vector<ReceivedFrame> frames_;
  HandshakeAnswer answer_ = HandshakeAnswer::Ready;
  bool answerActivities_ = true;
  int connections_ = 0;
  int disconnections_ = 0;
};

}  // namespace testhost
