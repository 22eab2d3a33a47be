/*
 * Plays Discord's side of its local named pipe, so that a client can be tested without Discord.
 * Start creates the pipe and a thread; the thread serves one client at a time, splits the incoming
 * bytes into frames, records them and answers as configured. The public methods never touch the
 * pipe of a running thread: they queue an order and set wake_, and the thread carries it out
 * between or during its overlapped reads. The queue, the recorded frames, the counters and the
 * answer settings are shared under lock_. Quit, also called by the destructor, ends the thread and
 * waits for it.
 */
#include "testhost/fake_discord.h"

#include <string.h>

namespace testhost {

const char FakeReadyPayload[] =
    "{\"cmd\":\"DISPATCH\",\"data\":{\"v\":1,\"config\":{\"cdn_host\":\"cdn.discordapp.com\","
    "\"api_endpoint\":\"//discord.com/api\",\"environment\":\"production\"},\"user\":{\"id\":\"80351110224678912\","
    "\"username\":\"pemblark_tester\",\"discriminator\":\"0\",\"global_name\":\"Pemblark Tester\",\"avatar\":null,"
    "\"avatar_decoration_data\":null,\"bot\":false,\"flags\":0,\"premium_type\":0}},\"evt\":\"READY\",\"nonce\":null}";
const char FakeClosePayload[] = "{\"code\":4000,\"message\":\"Invalid Client ID\"}";

namespace {

// Each frame starts with two 32-bit little-endian numbers, the opcode and the payload's length in
// bytes.
constexpr size_t HeaderSize = 8;
constexpr DWORD PipeBufferSize = 64 * 1024;
constexpr DWORD ReadChunk = 4096;
// What Discord answers a SET_ACTIVITY with (its data left short).
constexpr char ActivityAnswer[] = "{\"cmd\":\"SET_ACTIVITY\",\"data\":null,\"evt\":null,\"nonce\":\"0\"}";

void PutLittleEndian(std::string& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

uint32_t LittleEndianAt(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // The cast to unsigned char prevents sign extension: a byte 80 held in a signed char would
  // otherwise set all the higher bits too.
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

// Holds the critical section for the length of a scope, so every return path releases it.
struct Lock {
  explicit Lock(CRITICAL_SECTION& section) : section(section) { EnterCriticalSection(&section); }
  ~Lock() { LeaveCriticalSection(&section); }
  CRITICAL_SECTION& section;
};

// Waits for the overlapped operation or an order; true when the operation is over.
bool OperationOverOrOrder(HANDLE operationEvent, HANDLE wake) {
  // When both are signalled the lower index wins, so a finished operation is reported first. The
  // wake event was not consumed then and ends the next wait.
  HANDLE both[] = {operationEvent, wake};
  return WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0;
}

}  // namespace

// Opcode 1 with the payload {} becomes 01 00 00 00 02 00 00 00 7B 7D. The length counts the
// payload only, without the header.
std::string DiscordFrameBytes(uint32_t opcode, const std::string& payload) {
  std::string bytes;
  PutLittleEndian(bytes, opcode);
  PutLittleEndian(bytes, static_cast<uint32_t>(payload.size()));
  return bytes + payload;
}

FakeDiscord::FakeDiscord(int index, const std::string& suffix) {
  // The suffix is widened byte by byte, which is right for ASCII only. Index 0 with an empty
  // suffix gives \\.\pipe\discord-ipc-0.
  name_ = L"\\\\.\\pipe\\discord-ipc-" + std::to_wstring(index) + std::wstring(suffix.begin(), suffix.end());
  InitializeCriticalSection(&lock_);
  // An auto-reset event: one wait consumes the signal, however many orders were queued before it.
  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

FakeDiscord::~FakeDiscord() {
  // The thread uses the event and the lock, so it must have ended before they are released.
  Quit();
  CloseHandle(wake_);
  DeleteCriticalSection(&lock_);
}

bool FakeDiscord::Start() {
  if (thread_ != nullptr) return true;
  // Made here, so that a client finds the pipe once Start has returned.
  HANDLE first = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                  PipeBufferSize, PipeBufferSize, 0, nullptr);
  if (first == INVALID_HANDLE_VALUE) return false;
  {
    Lock hold(lock_);
    // A Quit seen while no client was connected stays in the queue and would end the new thread at
    // once. Orders given before Start are dropped here too, whereas the answer settings are kept.
    orders_.clear();
  }
  // From here the thread owns this first pipe: Run closes it after serving it.
  firstPipe_ = first;
  thread_ = CreateThread(nullptr, 0, ThreadStart, this, 0, nullptr);
  if (thread_ == nullptr) {
    CloseHandle(first);
    return false;
  }
  return true;
}

void FakeDiscord::Quit() {
  if (thread_ == nullptr) return;
  Give(Command::Quit);
  // Blocks until the thread is done. The recorded frames and counters are left as they are, so
  // they can still be read afterwards.
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

void FakeDiscord::AnswerHandshakeWith(HandshakeAnswer answer) {
  Lock hold(lock_);
  // Answer reads this for each frame, so a change also applies to a client that is already
  // connected.
  answer_ = answer;
}

void FakeDiscord::AnswerActivities(bool answer) {
  Lock hold(lock_);
  answerActivities_ = answer;
}

void FakeDiscord::AnswerReady() { Give(Command::AnswerReady); }
void FakeDiscord::Send(const std::string& bytes) { Give(Command::Send, bytes); }
void FakeDiscord::DropClient() { Give(Command::DropClient); }

std::vector<ReceivedFrame> FakeDiscord::Frames() const {
  // The caller gets a copy made under the lock, as the thread may be appending at the same time.
  Lock hold(lock_);
  return frames_;
}

int FakeDiscord::Connections() const {
  Lock hold(lock_);
  return connections_;
}

int FakeDiscord::Disconnections() const {
  Lock hold(lock_);
  return disconnections_;
}

void FakeDiscord::Give(Command command, const std::string& bytes) {
  {
    Lock hold(lock_);
    // Queued before the event is set; the other way round the thread could wake, find nothing and
    // go back to waiting.
    orders_.push_back(Order{command, bytes});
  }
  SetEvent(wake_);
}

DWORD WINAPI FakeDiscord::ThreadStart(void* fake) {
  static_cast<FakeDiscord*>(fake)->Run();
  return 0;
}

void FakeDiscord::Run() {
  HANDLE pipe = firstPipe_;
  while (pipe != INVALID_HANDLE_VALUE) {
    const bool quit = !Serve(pipe);
    CloseHandle(pipe);
    if (quit) return;
    // A pipe instance serves one client here, so a fresh one is made for the next connection.
    pipe = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, PipeBufferSize,
                            PipeBufferSize, 0, nullptr);
  }
}

// One client, from waiting for it to its end; false when told to quit.
bool FakeDiscord::Serve(HANDLE pipe) {
  // One manual-reset event serves the connect and then each read in turn. Writes use their own, as
  // they can happen while a read is pending.
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct EventCloser {
    HANDLE event;
    ~EventCloser() { CloseHandle(event); }
  } closer{overlapped.hEvent};

  bool dropped = false;
  // On an overlapped pipe this call returns FALSE even when things go well: ERROR_IO_PENDING means
  // no client yet, ERROR_PIPE_CONNECTED that one arrived before the call. After any other error
  // Serve returns true and Run tries a new pipe.
  if (!ConnectNamedPipe(pipe, &overlapped)) {
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) {
      while (!OperationOverOrOrder(overlapped.hEvent, wake_)) {
        // The invalid handle tells RunOrders that no client is there, so only Quit has an effect.
        if (!RunOrders(INVALID_HANDLE_VALUE, dropped)) {
          CancelIo(pipe);
          DWORD ignored;
          // Waits for the cancelled connect to finish, since the system may write to overlapped,
          // which lives on this stack frame, until then.
          GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
          return false;
        }
      }
      DWORD ignored;
      if (!GetOverlappedResult(pipe, &overlapped, &ignored, FALSE)) return true;
    } else if (error != ERROR_PIPE_CONNECTED) {
      return true;
    }
  }
  {
    Lock hold(lock_);
    ++connections_;
  }

  // A byte-mode pipe keeps no frame boundaries: a read may bring part of a frame or several, so
  // bytes collect here until a frame is complete.
  std::string inbound;
  char chunk[ReadChunk];
  // Orders given while no client was there.
  bool quit = !RunOrders(pipe, dropped);
  while (!quit && !dropped) {
    ResetEvent(overlapped.hEvent);
    DWORD got = 0;
    bool done = ReadFile(pipe, chunk, sizeof chunk, &got, &overlapped) != FALSE;
    if (!done && GetLastError() == ERROR_IO_PENDING) {
      while (!OperationOverOrOrder(overlapped.hEvent, wake_)) {
        // Orders run while the read stays pending, so a Send goes out even if the client is
        // silent.
        if (!RunOrders(pipe, dropped)) quit = true;
        if (quit || dropped) break;
      }
      if (quit || dropped) {
        CancelIo(pipe);
        GetOverlappedResult(pipe, &overlapped, &got, TRUE);
        break;
      }
      done = GetOverlappedResult(pipe, &overlapped, &got, FALSE) != FALSE;
    }
    if (!done) break;  // the client closed its end
    inbound.append(chunk, got);
    // A payload of 10 bytes is taken once 18 have arrived. Subtracting the header from the size,
    // rather than adding it to the length, avoids an overflow with a huge length in a 32-bit
    // build.
    while (inbound.size() >= HeaderSize && inbound.size() - HeaderSize >= LittleEndianAt(inbound, 4)) {
      const size_t length = LittleEndianAt(inbound, 4);
      const ReceivedFrame frame{LittleEndianAt(inbound, 0), inbound.substr(HeaderSize, length), GetTickCount()};
      inbound.erase(0, HeaderSize + length);
      {
        Lock hold(lock_);
        frames_.push_back(frame);
      }
      Answer(pipe, frame, dropped);
      if (dropped) break;
    }
  }
  // The pipe is closed, not disconnected, by the caller: a client still reads what was
  // written before, as from Discord, which closes its end after a close frame.
  Lock hold(lock_);
  // Counted for each client that was counted as connected, whether it left, was dropped or the
  // fake was told to quit.
  ++disconnections_;
  // Orders to this client go with it.
  for (auto order = orders_.begin(); order != orders_.end();) {
    order = order->command == Command::Quit ? order + 1 : orders_.erase(order);
  }
  return !quit;
}

// Runs the orders waiting; false on Quit. `pipe` is the connected client's, or
// INVALID_HANDLE_VALUE while none is: then orders to it wait.
bool FakeDiscord::RunOrders(HANDLE pipe, bool& dropped) {
  for (;;) {
    Order order;
    {
      Lock hold(lock_);
      if (pipe == INVALID_HANDLE_VALUE) {
        // Looks through the queue without removing anything. With Send and then Quit waiting, it
        // returns false and the Send is never written.
        for (const Order& waiting : orders_) {
          if (waiting.command == Command::Quit) return false;
        }
        return true;
      }
      if (orders_.empty()) return true;
      // The order is taken out under the lock but carried out after its release, so a write that
      // blocks does not hold up the threads calling the public methods.
      order = orders_.front();
      orders_.pop_front();
    }
    switch (order.command) {
      case Command::Quit:
        return false;
      case Command::Send:
        Write(pipe, order.bytes);
        break;
      case Command::AnswerReady:
        Write(pipe, DiscordFrameBytes(FrameOpcode, FakeReadyPayload));
        break;
      case Command::DropClient:
        // Stops at once and leaves later orders in the queue; Serve sees the flag and ends this
        // client.
        dropped = true;
        return true;
    }
  }
}

bool FakeDiscord::Write(HANDLE pipe, const std::string& bytes) {
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD written = 0;
  bool done = WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &overlapped) != FALSE;
  // Waits for a pending write to end, so bytes and overlapped stay valid for as long as the system
  // needs them.
  if (!done && GetLastError() == ERROR_IO_PENDING) done = GetOverlappedResult(pipe, &overlapped, &written, TRUE) != FALSE;
  CloseHandle(overlapped.hEvent);
  return done && written == bytes.size();
}

void FakeDiscord::Answer(HANDLE pipe, const ReceivedFrame& frame, bool& dropped) {
  HandshakeAnswer answer;
  bool answerActivities;
  {
    // The settings are copied so that the lock is not held during the writes below.
    Lock hold(lock_);
    answer = answer_;
    answerActivities = answerActivities_;
  }
  if (frame.opcode == HandshakeOpcode) {
    // A handshake answer other than Ready or Close writes nothing; the client then waits until
    // AnswerReady or Send is called.
    if (answer == HandshakeAnswer::Ready) Write(pipe, DiscordFrameBytes(FrameOpcode, FakeReadyPayload));
    if (answer == HandshakeAnswer::Close) {
      Write(pipe, DiscordFrameBytes(CloseOpcode, FakeClosePayload));
      // Ends the connection after the close frame, and Serve then handles no further frames from
      // this client.
      dropped = true;
    }
  } else if (frame.opcode == FrameOpcode && answerActivities) {
    Write(pipe, DiscordFrameBytes(FrameOpcode, ActivityAnswer));
  }
}

}  // namespace testhost
