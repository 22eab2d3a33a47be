// The browser overlay dialog, opened from Options and driven as a user would: what OK
// stores and what the server does at once (a client of this program's own fetches
// the page on the loopback address), Cancel, a port in use or out of range, the
// address copied, opened and saved in a page, and the overlay's key: the address for
// widgets that holds it, and a new key.
#include <winsock2.h>

#include <commdlg.h>

#include <regex>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "testhost/menu_watch.h"
#include "testhost/overlay_client.h"
#include "tests/wine/plugin_fixture.h"

namespace {

constexpr const char* OverlayCaption = "iTunes Pemblark Browser Overlay";

enum Control {
  Serve = IDC_OVERLAY_SERVE,
  Port = IDC_OVERLAY_PORT,
  Address = IDC_OVERLAY_ADDRESS,
  Copy = IDC_OVERLAY_COPY,
  Open = IDC_OVERLAY_OPEN,
  SavePage = IDC_OVERLAY_SAVE_PAGE,
  Status = IDC_OVERLAY_STATUS,
  WidgetAddress = IDC_OVERLAY_WIDGET_ADDRESS,
  NewKey = IDC_OVERLAY_NEW_KEY,
};

// Far from the default, so that a real overlay on this computer is never in the way.
constexpr uint16_t FirstPort = 45231;
constexpr uint16_t SecondPort = 45232;
constexpr uint16_t CancelPort = 45233;
constexpr uint16_t HeldPort = 45234;
constexpr uint16_t OtherPort = 45235;
constexpr uint16_t TypedPort = 45236;
constexpr uint16_t InvalidCasePort = 45237;
constexpr uint16_t EditedFromPort = 45238;
constexpr uint16_t EditedToPort = 45240;
constexpr uint16_t UnreadablePort = 45242;
constexpr uint16_t NewKeyPort = 45244;
constexpr uint16_t EditedKeyPort = 45246;
constexpr DWORD AnswerWaitMs = 5000;

const char Refused[] = "<refused>";

// One GET of the page from 127.0.0.1:port, and all the server sends until it closes;
// Refused when nothing listens there. The plug-in runs in this thread: the client
// reads what has arrived while the message loop runs.
std::string FetchPage(uint16_t port) {
  const SOCKET socket = testhost::ConnectToOverlay(AF_INET, port);
  if (socket == INVALID_SOCKET) return Refused;
  testhost::SendAll(socket, testhost::OverlayRequest("/", port));
  std::string response;
  PumpUntil([&] { return !testhost::ReadAvailable(socket, response); }, AnswerWaitMs);
  closesocket(socket);
  return response;
}

// Whether the server on that port lets another origin read the state with `key`.
bool SharesTheStateWith(uint16_t port, const std::string& key) {
  const SOCKET socket = testhost::ConnectToOverlay(AF_INET, port);
  if (socket == INVALID_SOCKET) return false;
  testhost::SendAll(socket, testhost::OverlayRequest("/now.json?key=" + key, port));
  std::string response;
  PumpUntil([&] { return !testhost::ReadAvailable(socket, response); }, AnswerWaitMs);
  closesocket(socket);
  const std::string head = response.substr(0, response.find("\r\n\r\n"));
  return head.compare(0, 15, "HTTP/1.1 200 OK") == 0 &&
         head.find("\r\nAccess-Control-Allow-Origin: *") != std::string::npos;
}

bool IsKey(const std::string& text) { return std::regex_match(text, std::regex("[0-9a-f]{32}")); }

// The overlay page, whole, from the server on that port.
bool ServesThePage(uint16_t port) {
  const std::string response = FetchPage(port);
  return response.compare(0, 15, "HTTP/1.1 200 OK") == 0 && response.find("<div id=\"title\">") != std::string::npos &&
         response.find("</html>") != std::string::npos;
}

std::string ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return "<clipboard not opened>";
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (const wchar_t* locked = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr) {
    text = locked;
    GlobalUnlock(data);
  }
  CloseClipboard();
  return std::string(text.begin(), text.end());
}

void EmptyTheClipboard() {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  CloseClipboard();
}

std::string ReadWideNamedFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<no file>";
  std::string bytes(65536, '\0');
  DWORD read = 0;
  ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

bool IsUtf8(const std::string& bytes) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                             0) > 0;
}

// Selects the port's whole text, deletes it and types `port`.
void TypePort(HWND dialog, const std::wstring& port) {
  testhost::SetCaret(dialog, Port, 0, -1);
  SendDlgItemMessageW(dialog, Port, WM_CLEAR, 0, 0);
  testhost::Type(dialog, Port, port);
}

class OverlayDialogTest : public PluginTest {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    PluginTest::SetUp();
  }

  void TearDown() override {
    PluginTest::TearDown();
    WSACleanup();
  }

  // `overlay`: the settings file's lines after [Misc].
  void AttachWith(const std::string& overlay) {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n" + overlay));
    AttachPlugin();
    before = ReadFileBytes(SettingsFile());
  }

  // Opens Options as a user does (a right-click on the window's top strip, Down to
  // "Plugin Options" and Enter), then its overlay button by its mnemonic (Alt+B), and
  // runs `script` in the overlay dialog, which must close it; then Options is cancelled.
  void WithOverlay(std::function<void(HWND)> script) {
    HWND overlay = nullptr;
    testhost::WhenDialogOpens(OverlayCaption, [&](HWND dialog) {
      overlay = dialog;
      script(dialog);
    });
    WithOptions([&](HWND options) {
      testhost::PressAltAnd(options, L'b');
      EXPECT_FALSE(IsWindow(overlay)) << "the overlay dialog was left open";
      testhost::Click(options, IDC_CANCEL);
    }, {OptionsCaption, OverlayCaption});
  }

  std::string before;
};

}  // namespace

TEST_F(OverlayDialogTest, OkServesAtOnceMovesThePortAndTurnsOff) {
  AttachWith("");
  WithOverlay([&](HWND dialog) {
    EXPECT_FALSE(testhost::IsChecked(dialog, Serve));
    EXPECT_EQ(testhost::ControlText(dialog, Port), "8975");
    EXPECT_EQ(testhost::ControlText(dialog, Address), "http://127.0.0.1:8975/");
    EXPECT_EQ(testhost::ControlText(dialog, WidgetAddress), "") << "no key before the server's first start";
    EXPECT_EQ(testhost::ControlText(dialog, Status), "Off: nothing is served");
    testhost::PressAltAnd(dialog, L's');
    EXPECT_TRUE(testhost::IsChecked(dialog, Serve)) << "Alt+S: serve";
    testhost::PressAltAnd(dialog, L'p');
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, Port)) << "Alt+P: the port";
    testhost::Type(dialog, Port, L"45231");
    EXPECT_EQ(testhost::ControlText(dialog, Port), "45231") << "the port's text was selected for typing over";
    EXPECT_EQ(testhost::ControlText(dialog, Address), "http://127.0.0.1:45231/");
    testhost::PressKey(dialog, Port, VK_RETURN);
  });
  // The server's first start made the key.
  const std::string key = Setting("Overlay", "Key");
  ASSERT_TRUE(IsKey(key)) << key;
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before + "[Overlay]\r\nServe=1\r\nPort=45231\r\nKey=" + key + "\r\n");
  EXPECT_TRUE(ServesThePage(FirstPort));
  EXPECT_TRUE(SharesTheStateWith(FirstPort, key));

  WithOverlay([&](HWND dialog) {
    EXPECT_TRUE(testhost::IsChecked(dialog, Serve));
    EXPECT_EQ(testhost::ControlText(dialog, Status), "Serving at http://127.0.0.1:45231/");
    EXPECT_EQ(testhost::ControlText(dialog, WidgetAddress), "http://127.0.0.1:45231/now.json?key=" + key);
    TypePort(dialog, L"45232");
    EXPECT_EQ(testhost::ControlText(dialog, WidgetAddress), "http://127.0.0.1:45232/now.json?key=" + key);
    testhost::Click(dialog, IDOK);
  });
  EXPECT_EQ(FetchPage(FirstPort), Refused);
  EXPECT_TRUE(ServesThePage(SecondPort));
  EXPECT_TRUE(SharesTheStateWith(SecondPort, key)) << "the key is kept when the server moves";
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before + "[Overlay]\r\nServe=1\r\nPort=45232\r\nKey=" + key + "\r\n");

  WithOverlay([&](HWND dialog) {
    testhost::Click(dialog, Serve);
    testhost::Click(dialog, IDOK);
  });
  EXPECT_EQ(FetchPage(SecondPort), Refused);
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before + "[Overlay]\r\nServe=0\r\nPort=45232\r\nKey=" + key + "\r\n");
  WithOverlay([&](HWND dialog) {
    EXPECT_EQ(testhost::ControlText(dialog, Status), "Off: nothing is served");
    testhost::Click(dialog, IDCANCEL);
  });
}

TEST_F(OverlayDialogTest, CancelEscapeAndTheCloseBoxChangeNothing) {
  AttachWith("[Overlay]\r\nServe=1\r\nPort=45233\r\n");
  ASSERT_TRUE(ServesThePage(CancelPort));
  enum class Ending { Cancel, Escape, CloseBox };
  for (Ending ending : {Ending::Cancel, Ending::Escape, Ending::CloseBox}) {
    SCOPED_TRACE(static_cast<int>(ending));
    WithOverlay([&](HWND dialog) {
      testhost::Click(dialog, Serve);
      TypePort(dialog, L"45239");
      switch (ending) {
        case Ending::Cancel:
          testhost::Click(dialog, IDCANCEL);
          break;
        case Ending::Escape:
          testhost::PressKey(dialog, Port, VK_ESCAPE);
          break;
        case Ending::CloseBox:
          SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
          break;
      }
    });
    EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
    EXPECT_TRUE(ServesThePage(CancelPort));
  }
}

TEST_F(OverlayDialogTest, APortInUseIsSaidAndAnotherPortCanBeChosen) {
  SOCKET holder = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(HeldPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 4), 0);

  AttachWith("[Overlay]\r\nServe=1\r\nPort=45234\r\n");
  WithOverlay([&](HWND dialog) {
    EXPECT_EQ(testhost::ControlText(dialog, Status), "Port 45234 is in use by another program: choose another port");
    TypePort(dialog, L"45235");
    testhost::PressKey(dialog, Port, VK_RETURN);
  });
  EXPECT_TRUE(ServesThePage(OtherPort));

  // Moved onto the held port: the keys say what was asked, the dialog says why
  // nothing serves, with the port ready for another number.
  WithOverlay([&](HWND dialog) {
    TypePort(dialog, L"45234");
    testhost::Click(dialog, IDOK);
    EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog closed on a port in use";
    EXPECT_EQ(testhost::ControlText(dialog, Status), "Port 45234 is in use by another program: choose another port");
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, Port));
    testhost::Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()),
            "[Misc]\r\nPaypal=5\r\n[Overlay]\r\nServe=1\r\nPort=45234\r\nKey=" + Setting("Overlay", "Key") + "\r\n");
  EXPECT_TRUE(IsKey(Setting("Overlay", "Key"))) << "made at the start, whether or not the port was free";
  EXPECT_EQ(FetchPage(OtherPort), Refused);
  closesocket(holder);
}

TEST_F(OverlayDialogTest, APortOutOfRangeIsRefusedInTheDialog) {
  AttachWith("[Overlay]\r\nServe=1\r\nPort=45237\r\n");
  WithOverlay([&](HWND dialog) {
    for (const wchar_t* typed : {L"", L"80", L"1023", L"65536", L"99999"}) {
      SCOPED_TRACE(std::wstring(L"typed: ") + typed);
      TypePort(dialog, typed);
      EXPECT_EQ(testhost::ControlText(dialog, Address), "");
      EXPECT_FALSE(testhost::IsEnabled(dialog, Copy));
      EXPECT_FALSE(testhost::IsEnabled(dialog, SavePage));
      testhost::PressKey(dialog, Serve, VK_RETURN);
      EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog closed on a port out of range";
      EXPECT_EQ(testhost::ControlText(dialog, Status), "The port must be a number from 1024 to 65535");
      EXPECT_EQ(GetFocus(), GetDlgItem(dialog, Port));
    }
    TypePort(dialog, L"1024");
    EXPECT_EQ(testhost::ControlText(dialog, Address), "http://127.0.0.1:1024/") << "the lowest port is taken";
    testhost::Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
  EXPECT_TRUE(ServesThePage(InvalidCasePort));
}

TEST_F(OverlayDialogTest, CopyOpenAndSavePageUseTheAddressAsTyped) {
  const std::string folderBytes = testhost::ProgramFolder();  // ASCII
  const std::wstring folder(folderBytes.begin(), folderBytes.end());
  const std::wstring page = folder + L"overlay-\u266A.html";  // beyond the ANSI code page
  const std::string pageUtf8 = folderBytes + "overlay-\xE2\x99\xAA.html";
  // A page saved earlier, which the new one replaces.
  HANDLE old = CreateFileW(page.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(old, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(old, "an older page", 13, &written, nullptr);
  CloseHandle(old);
  EmptyTheClipboard();
  testhost::AnswerSaveFile(pageUtf8);

  AttachWith("");
  std::string shownKey;
  WithOverlay([&](HWND dialog) {
    TypePort(dialog, L"45236");
    EXPECT_EQ(testhost::ControlText(dialog, WidgetAddress), "");
    testhost::Click(dialog, Copy);
    EXPECT_EQ(ClipboardText(), "http://127.0.0.1:45236/");

    testhost::Click(dialog, Open);
    ASSERT_EQ(testhost::ShellExecuteCalls().size(), 1u);
    const testhost::ShellExecuteCall& opened = testhost::ShellExecuteCalls()[0];
    EXPECT_EQ(opened.owner, dialog);
    EXPECT_EQ(opened.operation, "open");
    EXPECT_EQ(opened.file, "http://127.0.0.1:45236/");
    EXPECT_EQ(opened.show, SW_SHOWNORMAL);

    testhost::Click(dialog, SavePage);
    ASSERT_EQ(testhost::SaveFileCalls().size(), 1u);
    const testhost::SaveFileCall& asked = testhost::SaveFileCalls()[0];
    EXPECT_EQ(asked.owner, dialog);
    EXPECT_EQ(asked.filter, (std::vector<std::string>{"Web pages (*.html)", "*.html"}));
    EXPECT_EQ(asked.initialFile, "pemblark-overlay.html");
    EXPECT_EQ(asked.defaultExtension, "html");
    EXPECT_TRUE(asked.flags & OFN_OVERWRITEPROMPT);
    EXPECT_TRUE(asked.flags & OFN_NOCHANGEDIR) << "the player's current folder stays";
    EXPECT_EQ(testhost::ControlText(dialog, Status), "Page saved: add it to OBS as a local file");
    // A page from a file reads with the key, made for it, as the server has none yet.
    const std::string widgetAddress = testhost::ControlText(dialog, WidgetAddress);
    const std::string prefix = "http://127.0.0.1:45236/now.json?key=";
    EXPECT_EQ(widgetAddress.substr(0, prefix.size()), prefix);
    shownKey = widgetAddress.substr(std::min(prefix.size(), widgetAddress.size()));
    testhost::Click(dialog, IDCANCEL);
  });
  ASSERT_TRUE(IsKey(shownKey)) << shownKey;

  const std::string saved = ReadWideNamedFile(page);
  EXPECT_EQ(saved.compare(0, 15, "<!DOCTYPE html>"), 0) << "no byte-order mark, the page itself";
  EXPECT_TRUE(IsUtf8(saved));
  for (const std::string& part : {std::string("<meta charset=\"utf-8\">"),
                                  "\"server\":\"http://127.0.0.1:45236\",\"key\":\"" + shownKey + "\"",
                                  std::string("<div id=\"title\">"), std::string("<div id=\"artist\">"),
                                  std::string("<div id=\"album\">"), std::string("</html>")}) {
    EXPECT_NE(saved.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(GetFileAttributesW((page + L".pemblark-new").c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileW(page.c_str());
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before + "[Overlay]\r\nKey=" + shownKey + "\r\n")
      << "the key stored at once, the typed port not at all";
  EXPECT_EQ(FetchPage(TypedPort), Refused);
}

TEST_F(OverlayDialogTest, TabGoesThroughEveryControlInOrder) {
  AttachWith("");
  WithOverlay([&](HWND dialog) {
    const int order[] = {Serve, Port, Address, Copy, Open, SavePage, WidgetAddress, NewKey, IDOK, IDCANCEL, Serve};
    SetFocus(GetDlgItem(dialog, Serve));
    for (size_t i = 0; i + 1 < sizeof order / sizeof order[0]; ++i) {
      testhost::PressKey(dialog, order[i], VK_TAB);
      EXPECT_EQ(GetFocus(), GetDlgItem(dialog, order[i + 1])) << "after " << order[i];
    }
    testhost::Click(dialog, IDCANCEL);
  });
}

// The settings file changed by hand while the player runs: Options' Save loads it
// again, and the server follows at once; the overlay dialog then says what the server
// does, on the port it serves.
TEST_F(OverlayDialogTest, OptionsSaveMovesTheServerToThePortEditedInTheFile) {
  AttachWith("[Overlay]\r\nServe=1\r\nPort=45238\r\n");
  ASSERT_TRUE(ServesThePage(EditedFromPort));
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n[Overlay]\r\nServe=1\r\nPort=45240\r\n"));
  WithOptions([](HWND options) { testhost::Click(options, IDC_SAVE); });
  EXPECT_TRUE(ServesThePage(EditedToPort));
  EXPECT_EQ(FetchPage(EditedFromPort), Refused);
  WithOverlay([&](HWND dialog) {
    EXPECT_TRUE(testhost::IsChecked(dialog, Serve));
    EXPECT_EQ(testhost::ControlText(dialog, Port), "45240");
    EXPECT_EQ(testhost::ControlText(dialog, Status), "Serving at http://127.0.0.1:45240/");
    testhost::Click(dialog, IDOK);
  });
  EXPECT_TRUE(ServesThePage(EditedToPort));
}

// The settings file held by another program that shares nothing while Options is
// saved: the load after it reads nothing, and the server serving as the file says goes
// on serving, before and after the overlay dialog's OK.
TEST_F(OverlayDialogTest, AFailedReadOfTheSettingsLeavesAServingServerAlone) {
  AttachWith("[Overlay]\r\nServe=1\r\nPort=45242\r\n");
  ASSERT_TRUE(ServesThePage(UnreadablePort));
  const std::string key = Setting("Overlay", "Key");
  ASSERT_TRUE(IsKey(key)) << key;
  HANDLE held = CreateFileA(SettingsFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  WithOptions([](HWND options) { testhost::Click(options, IDC_SAVE); });
  CloseHandle(held);
  EXPECT_TRUE(ServesThePage(UnreadablePort));
  WithOverlay([&](HWND dialog) {
    EXPECT_TRUE(testhost::IsChecked(dialog, Serve));
    EXPECT_EQ(testhost::ControlText(dialog, Status), "Serving at http://127.0.0.1:45242/");
    testhost::Click(dialog, IDOK);
  });
  EXPECT_TRUE(ServesThePage(UnreadablePort));
  EXPECT_TRUE(SharesTheStateWith(UnreadablePort, key)) << "the key read at the start is kept, not made anew";
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
}

// A key written into the file by hand while the player runs: Options' Save loads it,
// and the server reads with it from then on; what read with the old one stops.
TEST_F(OverlayDialogTest, OptionsSaveTakesTheKeyEditedInTheFile) {
  const std::string oldKey = "6b2e9d04c7a15f38e0d94b7c2a61f5e8";
  const std::string editedKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  AttachWith("[Overlay]\r\nServe=1\r\nPort=45246\r\nKey=" + oldKey + "\r\n");
  const SOCKET keyed = testhost::ConnectToOverlay(AF_INET, EditedKeyPort);
  ASSERT_NE(keyed, INVALID_SOCKET);
  testhost::SendAll(keyed, testhost::OverlayRequest("/events?key=" + oldKey, EditedKeyPort));
  std::string keyedStream;
  ASSERT_TRUE(PumpUntil(
      [&] { return testhost::ReadAvailable(keyed, keyedStream) && !testhost::TrackEvents(keyedStream).empty(); },
      AnswerWaitMs));

  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n[Overlay]\r\nServe=1\r\nPort=45246\r\nKey=" +
                                                 editedKey + "\r\n"));
  WithOptions([](HWND options) { testhost::Click(options, IDC_SAVE); });
  EXPECT_TRUE(PumpUntil([&] { return !testhost::ReadAvailable(keyed, keyedStream); }, AnswerWaitMs))
      << "the stream opened with the old key is still open";
  EXPECT_FALSE(SharesTheStateWith(EditedKeyPort, oldKey));
  EXPECT_TRUE(SharesTheStateWith(EditedKeyPort, editedKey));
  EXPECT_EQ(Setting("Overlay", "Key"), editedKey);
  closesocket(keyed);
}

// A new key, at once: the settings file holds it, the address for widgets shows it,
// the status says what it does, and what reads with the old key stops (its events
// stream is closed), while the server's own page reads on.
TEST_F(OverlayDialogTest, NewKeyStopsWhatReadsWithTheOldOne) {
  const std::string oldKey = "6b2e9d04c7a15f38e0d94b7c2a61f5e8";
  AttachWith("[Overlay]\r\nServe=1\r\nPort=45244\r\nKey=" + oldKey + "\r\n");
  ASSERT_TRUE(SharesTheStateWith(NewKeyPort, oldKey));
  const SOCKET keyed = testhost::ConnectToOverlay(AF_INET, NewKeyPort);
  const SOCKET own = testhost::ConnectToOverlay(AF_INET, NewKeyPort);
  ASSERT_NE(keyed, INVALID_SOCKET);
  ASSERT_NE(own, INVALID_SOCKET);
  testhost::SendAll(keyed, testhost::OverlayRequest("/events?key=" + oldKey, NewKeyPort));
  testhost::SendAll(own, testhost::OverlayRequest("/events", NewKeyPort));
  std::string keyedStream;
  std::string ownStream;
  ASSERT_TRUE(PumpUntil(
      [&] {
        testhost::ReadAvailable(keyed, keyedStream);
        testhost::ReadAvailable(own, ownStream);
        return !testhost::TrackEvents(keyedStream).empty() && !testhost::TrackEvents(ownStream).empty();
      },
      AnswerWaitMs));

  std::string newKey;
  WithOverlay([&](HWND dialog) {
    EXPECT_EQ(testhost::ControlText(dialog, WidgetAddress), "http://127.0.0.1:45244/now.json?key=" + oldKey);
    testhost::PressAltAnd(dialog, L'n');
    EXPECT_EQ(testhost::ControlText(dialog, Status), "New key: pages and widgets with the old key no longer read");
    newKey = Setting("Overlay", "Key");
    EXPECT_EQ(testhost::ControlText(dialog, WidgetAddress), "http://127.0.0.1:45244/now.json?key=" + newKey);
    testhost::Click(dialog, IDCANCEL);
  });
  ASSERT_TRUE(IsKey(newKey)) << newKey;
  EXPECT_NE(newKey, oldKey);
  EXPECT_EQ(ReadFileBytes(SettingsFile()), "[Misc]\r\nPaypal=5\r\n[Overlay]\r\nServe=1\r\nPort=45244\r\nKey=" +
                                               newKey + "\r\n")
      << "Cancel keeps the new key: pages already saved with the old one have lost it";

  EXPECT_TRUE(PumpUntil([&] { return !testhost::ReadAvailable(keyed, keyedStream); }, AnswerWaitMs))
      << "the stream opened with the old key is still open";
  EXPECT_FALSE(SharesTheStateWith(NewKeyPort, oldKey));
  EXPECT_TRUE(SharesTheStateWith(NewKeyPort, newKey));
  PlayTrack("After", "The New Key", "Album");
  EXPECT_TRUE(PumpUntil(
      [&] { return testhost::ReadAvailable(own, ownStream) && testhost::TrackEvents(ownStream).size() == 2; },
      AnswerWaitMs));
  closesocket(keyed);
  closesocket(own);
}
