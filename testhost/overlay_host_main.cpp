// The player, driven line by line from standard input, for a browser watching the
// plug-in's overlay (tests/browser/overlay_browser_test.js). The plug-in serves from
// this program's thread, so the message loop never stops: a second thread only reads
// the lines and hands each to the loop as a thread message.
//
// usage: pemblark_overlay_host PORT KEY
// Commands, one a line, fields separated by tabs; each is answered with one line,
// "ok ..." once it is done or "error <why>":
//   save <path>                    the overlay page as saved for PORT and KEY, written to <path>
//   start                          the plug-in loaded, with the overlay on at PORT and its key
//                                  KEY in the settings, attached
//   play <title> <artist> <album>  the player's play message; the texts are UTF-8 here and
//                                  reach the plug-in in the ANSI code page, as the player sends them
//   stop                           the player's stop message
//   quit                           the player's clean-up and unload; then the program ends
// The end of the input is a quit too, so the program never outlives its driver.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "overlay/overlay_page.h"
#include "platform/random_key.h"
#include "testhost/files.h"
#include "testhost/host_windows.h"
#include "testhost/plugin_host.h"
#include "testhost/recorders.h"

namespace {

constexpr UINT CommandMessage = WM_APP + 23;
constexpr char FieldSeparator = '\t';
// The plug-in's attach timer ticks every 500 ms; four ticks are plenty.
constexpr DWORD AttachWaitMs = 2000;

struct Session {
  uint16_t port;
  std::string key;
  testhost::HostWindows windows;
  testhost::PluginHost host;
  bool started;
};

void Answer(const std::string& line) {
  fputs((line + "\n").c_str(), stdout);
  fflush(stdout);
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == FieldSeparator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// UTF-8 to the ANSI code page; false when a character has no place in it.
bool ToAnsi(const std::string& utf8, std::string& ansi) {
  ansi.clear();
  if (utf8.empty()) return true;
  const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                             static_cast<int>(utf8.size()), nullptr, 0);
  if (wideLength <= 0) return false;
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], wideLength);
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return false;
  ansi.assign(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, &ansi[0], length, nullptr, nullptr);
  return true;
}

std::string SaveCommand(const Session& session, const std::vector<std::string>& fields) {
  if (fields.size() != 2) return "error save takes one path";
  static OverlayPageBuilder builder;
  const OverlayBytes page = BuildOverlayPage(builder, session.port, session.key.c_str(), AllOverlayFields);
  if (!testhost::WriteFileBytes(fields[1], std::string(page.bytes, page.length))) {
    return "error cannot write " + fields[1];
  }
  return "ok saved";
}

// Whether something accepts connections at the port on 127.0.0.1: the system
// completes a loopback connection from the listener's queue, so this does not wait
// for the plug-in, which runs in this thread.
bool PortAnswers(uint16_t port) {
  SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (client == INVALID_SOCKET) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  closesocket(client);
  return connected;
}

std::string StartCommand(Session& session) {
  if (session.started) return "error already started";
  testhost::RemoveUserSettings();
  const std::string settings = "[Misc]\r\nPaypal=5\r\n[Overlay]\r\nServe=1\r\nPort=" +
                               std::to_string(session.port) + "\r\nKey=" + session.key + "\r\n";
  if (!testhost::WriteFileBytes(testhost::SettingsFilePath(), settings)) return "error cannot write the settings";
  if (!session.host.Load()) return "error " + session.host.LastError();
  session.started = true;
  if (session.host.InitEntry() != HostResult::Ok || session.host.InitVisual() != HostResult::Ok) {
    return "error the plug-in refused its start";
  }
  const HWND main = session.windows.main;
  if (!testhost::PumpUntil([main] { return !testhost::HasPlayersOwnProcedure(main); }, AttachWaitMs)) {
    return "error the plug-in did not attach";
  }
  if (!PortAnswers(session.port)) {
    return "error nothing answers on port " + std::to_string(session.port) + " (in use by another program?)";
  }
  return "ok started";
}

std::string PlayCommand(Session& session, const std::vector<std::string>& fields) {
  if (!session.started) return "error not started";
  if (fields.size() != 4) return "error play takes a title, an artist and an album";
  std::string texts[3];
  for (int i = 0; i < 3; ++i) {
    if (!ToAnsi(fields[static_cast<size_t>(i) + 1], texts[i])) {
      return "error the ANSI code page has no place for a character of " + fields[static_cast<size_t>(i) + 1];
    }
  }
  TrackRecord track = testhost::MakeTrack(texts[0].c_str(), texts[1].c_str(), texts[2].c_str());
  return session.host.Play(&track) == HostResult::Ok ? "ok played" : "error the plug-in refused the play";
}

std::string StopCommand(Session& session) {
  if (!session.started) return "error not started";
  return session.host.SendVisual(HostCode::Stop, nullptr) == HostResult::Ok ? "ok stopped"
                                                                            : "error the plug-in refused the stop";
}

void Finish(Session& session) {
  if (session.started) {
    if (session.host.RefCon() != nullptr) session.host.CleanupVisual();
    session.host.CallEntry(HostCode::Cleanup, nullptr);
    session.host.Unload();
    session.started = false;
  }
  DeleteFileA(testhost::SettingsFilePath().c_str());
}

// Returns false on quit.
bool RunCommand(Session& session, const std::string& line) {
  const std::vector<std::string> fields = SplitFields(line);
  const std::string& name = fields[0];
  if (name == "quit") {
    Finish(session);
    Answer("ok bye");
    return false;
  }
  if (name == "save") {
    Answer(SaveCommand(session, fields));
  } else if (name == "start") {
    Answer(StartCommand(session));
  } else if (name == "play") {
    Answer(PlayCommand(session, fields));
  } else if (name == "stop") {
    Answer(StopCommand(session));
  } else {
    Answer("error unknown command " + name);
  }
  return true;
}

// The reading thread: each line, without its line end, posted to the loop's thread
// (which owns and frees it); the end of the input posted as a null line.
struct Reader {
  DWORD loopThread;
};

DWORD WINAPI ReadLines(void* parameter) {
  const Reader* reader = static_cast<const Reader*>(parameter);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::string pending;
  char buffer[4096];
  DWORD length = 0;
  while (ReadFile(input, buffer, sizeof buffer, &length, nullptr) && length > 0) {
    pending.append(buffer, length);
    for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      std::string* line = new std::string(pending, 0, end);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      pending.erase(0, end + 1);
      PostThreadMessageA(reader->loopThread, CommandMessage, 0, reinterpret_cast<LPARAM>(line));
    }
  }
  PostThreadMessageA(reader->loopThread, CommandMessage, 0, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long port = argc == 3 ? strtol(argv[1], nullptr, 10) : 0;
  if (port < 1024 || port > 65535 || !IsRandomKeyText(argv[2])) {
    fprintf(stderr, "usage: pemblark_overlay_host PORT KEY (1024 to 65535, and 32 small hex digits)\n");
    return 2;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  static Session session;
  session.port = static_cast<uint16_t>(port);
  session.key = argv[2];
  if (!testhost::CreateHostWindows(session.windows)) {
    Answer("error cannot create the player's windows");
    return 1;
  }
  // The queue must exist before the reader posts to it.
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
  static Reader reader = {GetCurrentThreadId()};
  const HANDLE thread = CreateThread(nullptr, 0, ReadLines, &reader, 0, nullptr);
  if (thread == nullptr) return 1;
  CloseHandle(thread);
  Answer("ok ready");

  bool running = true;
  while (running && GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == CommandMessage) {
      std::string* line = reinterpret_cast<std::string*>(message.lParam);
      running = line != nullptr && RunCommand(session, *line);
      if (line == nullptr) Finish(session);
      delete line;
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  testhost::DestroyHostWindows(session.windows);
  WSACleanup();
  // The reader may still wait on the input: end the process rather than the thread.
  ExitProcess(0);
}
