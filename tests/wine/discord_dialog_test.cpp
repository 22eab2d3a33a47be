// The Discord dialog, opened from Options and driven as a user would: what OK stores
// (only the keys that changed) and what presence then says at once, Cancel, an id that
// is none, the live preview of the two lines and of the member list from the track
// played, and the developer portal opened. There is no Discord here: presence with an
// id waits for it.
#include <string>
#include <vector>

#include "resources/resource.h"
#include "tests/wine/plugin_fixture.h"

namespace {

constexpr const char* DiscordCaption = "iTunes Pemblark Discord";

enum Control {
  Enabled = IDC_DISCORD_ENABLED,
  ApplicationId = IDC_DISCORD_APPLICATION_ID,
  Portal = IDC_DISCORD_PORTAL,
  IdNote = IDC_DISCORD_ID_NOTE,
  Details = IDC_DISCORD_DETAILS,
  State = IDC_DISCORD_STATE,
  ShowName = IDC_DISCORD_SHOW_NAME,
  ShowState = IDC_DISCORD_SHOW_STATE,
  ShowDetails = IDC_DISCORD_SHOW_DETAILS,
  MemberList = IDC_DISCORD_PREVIEW_MEMBER,
  FirstLine = IDC_DISCORD_PREVIEW_DETAILS,
  SecondLine = IDC_DISCORD_PREVIEW_STATE,
  Status = IDC_DISCORD_STATUS,
};

constexpr char Id[] = "1234567890123456789";
constexpr wchar_t WideId[] = L"1234567890123456789";
constexpr char NoIdNote[] = "Paste your application's id: without one, nothing is shown";
constexpr char NotAnIdNote[] = "An application id is 17 to 20 digits: nothing is shown";
constexpr char LeftOut[] = "(nothing: the line is left out)";
constexpr char ApplicationsName[] = "Listening to (your application's name)";

// Selects an edit's whole text, deletes it and types `text`.
void Retype(HWND dialog, int control, const std::wstring& text) {
  testhost::SetCaret(dialog, control, 0, -1);
  SendDlgItemMessageW(dialog, control, WM_CLEAR, 0, 0);
  testhost::Type(dialog, control, text);
}

class DiscordDialogTest : public PluginTest {
 protected:
  // `discord`: the settings file's lines after [Misc].
  void AttachWith(const std::string& discord) {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n" + discord));
    AttachPlugin();
    before = ReadFileBytes(SettingsFile());
  }

  // Opens Options as a user does, then its Discord button by its mnemonic (Alt+D), and
  // runs `script` in the Discord dialog, which must close it; then Options is
  // cancelled, so that whatever the dialog did stands on its own.
  void WithDiscord(std::function<void(HWND)> script) {
    HWND discord = nullptr;
    testhost::WhenDialogOpens(DiscordCaption, [&](HWND dialog) {
      discord = dialog;
      script(dialog);
    });
    WithOptions(
        [&](HWND options) {
          testhost::PressAltAnd(options, L'd');
          EXPECT_FALSE(IsWindow(discord)) << "the Discord dialog was left open";
          testhost::Click(options, IDC_CANCEL);
        },
        {OptionsCaption, DiscordCaption});
  }

  std::string before;
};

}  // namespace

TEST_F(DiscordDialogTest, OffByDefaultAndCancelEscapeAndTheCloseBoxChangeNothing) {
  AttachWith("");
  enum class Ending { Cancel, Escape, CloseBox };
  for (Ending ending : {Ending::Cancel, Ending::Escape, Ending::CloseBox}) {
    SCOPED_TRACE(static_cast<int>(ending));
    WithDiscord([&](HWND dialog) {
      EXPECT_FALSE(testhost::IsChecked(dialog, Enabled));
      EXPECT_EQ(testhost::ControlText(dialog, ApplicationId), "");
      EXPECT_EQ(testhost::ControlText(dialog, IdNote), "") << "nothing to say of an id while the track is not shown";
      EXPECT_EQ(testhost::ControlText(dialog, Details), "{title}");
      EXPECT_EQ(testhost::ControlText(dialog, State), "{artist}");
      EXPECT_TRUE(testhost::IsChecked(dialog, ShowName));
      EXPECT_EQ(testhost::ControlText(dialog, Status), "Off");
      // Nothing plays: a sample track.
      EXPECT_EQ(testhost::ControlText(dialog, MemberList), ApplicationsName);
      EXPECT_EQ(testhost::ControlText(dialog, FirstLine), "Sample Song");
      EXPECT_EQ(testhost::ControlText(dialog, SecondLine), "Sample Artist");

      testhost::Click(dialog, Enabled);
      Retype(dialog, ApplicationId, WideId);
      Retype(dialog, Details, L"{album}");
      testhost::Click(dialog, ShowDetails);
      switch (ending) {
        case Ending::Cancel:
          testhost::Click(dialog, IDCANCEL);
          break;
        case Ending::Escape:
          testhost::PressKey(dialog, Details, VK_ESCAPE);
          break;
        case Ending::CloseBox:
          SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
          break;
      }
    });
    EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
    WithDiscord([&](HWND dialog) {
      EXPECT_FALSE(testhost::IsChecked(dialog, Enabled));
      EXPECT_EQ(testhost::ControlText(dialog, Status), "Off") << "presence changed";
      testhost::Click(dialog, IDCANCEL);
    });
  }
}

// OK stores the keys whose value changed, and nothing else: a template left as it was
// read keeps its bytes (here in the ANSI code page), not rewritten in UTF-8. Presence
// follows at once, before and without Options' Save.
TEST_F(DiscordDialogTest, OkStoresOnlyTheChangedKeysAndPresenceFollowsAtOnce) {
  AttachWith("[Discord]\r\nDetails=Caf\xE9 {title}\r\n");
  WithDiscord([&](HWND dialog) {
    EXPECT_EQ(testhost::WideControlText(dialog, Details), L"Caf\u00E9 {title}");
    EXPECT_EQ(testhost::WideControlText(dialog, FirstLine), L"Caf\u00E9 Sample Song");
    testhost::PressAltAnd(dialog, L's');
    EXPECT_TRUE(testhost::IsChecked(dialog, Enabled)) << "Alt+S: show the track";
    testhost::PressAltAnd(dialog, L'i');
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, ApplicationId)) << "Alt+I: the id";
    testhost::Type(dialog, ApplicationId, WideId);
    EXPECT_EQ(testhost::ControlText(dialog, IdNote), "");
    testhost::Click(dialog, ShowDetails);
    testhost::PressKey(dialog, ApplicationId, VK_RETURN);
  });
  const std::string stored =
      before + "Enabled=1\r\nApplicationId=" + Id + "\r\nStatusDisplay=2\r\n";
  EXPECT_EQ(ReadFileBytes(SettingsFile()), stored);

  WithDiscord([&](HWND dialog) {
    EXPECT_TRUE(testhost::IsChecked(dialog, Enabled));
    EXPECT_EQ(testhost::ControlText(dialog, ApplicationId), Id);
    EXPECT_TRUE(testhost::IsChecked(dialog, ShowDetails));
    EXPECT_EQ(testhost::ControlText(dialog, Status), "Waiting for Discord");
    testhost::Click(dialog, IDOK);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()), stored) << "OK without a change wrote something";

  WithDiscord([&](HWND dialog) {
    testhost::Click(dialog, Enabled);
    testhost::Click(dialog, IDOK);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()),
            before + "Enabled=0\r\nApplicationId=" + Id + "\r\nStatusDisplay=2\r\n");
  WithDiscord([&](HWND dialog) {
    EXPECT_EQ(testhost::ControlText(dialog, Status), "Off");
    testhost::Click(dialog, IDCANCEL);
  });
}

// An id is 17 to 20 digits; spaces a paste brings around it do not count. While the
// track is to be shown without one, the dialog says why and OK keeps it open on the id.
TEST_F(DiscordDialogTest, AnIdThatIsNoneIsSaidAndOkWaitsForOne) {
  AttachWith("[Discord]\r\nEnabled=1\r\nApplicationId=12345\r\n");
  WithDiscord([&](HWND dialog) {
    EXPECT_EQ(testhost::ControlText(dialog, Status), "Off: the application id is not one");
    EXPECT_EQ(testhost::ControlText(dialog, IdNote), NotAnIdNote);
    const struct {
      const wchar_t* typed;
      const char* note;
    } cases[] = {
        {L"", NoIdNote},
        {L"1234567890123456", NotAnIdNote},
        {L"12345678901234567", ""},
        {L"12345678901234567890", ""},
        {L"123456789012345678901", NotAnIdNote},
        {L"1234567890123456789x", NotAnIdNote},
        {L"\uFF11234567890123456789", NotAnIdNote},  // a full-width digit is no digit of an id
        {L"  1234567890123456789 ", ""},
    };
    for (const auto& c : cases) {
      Retype(dialog, ApplicationId, c.typed);
      EXPECT_EQ(testhost::ControlText(dialog, IdNote), c.note) << "typed: " << testhost::ControlText(dialog, ApplicationId);
    }
    Retype(dialog, ApplicationId, L"12345678");
    testhost::PressKey(dialog, Details, VK_RETURN);
    EXPECT_TRUE(IsWindowVisible(dialog)) << "OK closed the dialog on an id that is none";
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, ApplicationId));
    EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
    // Not shown, the track needs no id: OK stores what was typed.
    testhost::Click(dialog, Enabled);
    EXPECT_EQ(testhost::ControlText(dialog, IdNote), "");
    testhost::Click(dialog, IDOK);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()), "[Misc]\r\nPaypal=5\r\n[Discord]\r\nEnabled=0\r\nApplicationId=12345678\r\n");
}

// The preview shows what a play of the track being played would send, as it is typed:
// accented titles and characters beyond the ANSI code page whole, the line chosen for
// the member list after "Listening to", a line left out as such. A template typed is
// stored in UTF-8.
TEST_F(DiscordDialogTest, ThePreviewFollowsTypingWithTheTrackPlayed) {
  AttachWith("");
  PlayTrack("caf\xE9 cr\xE8me (live)", "zaz", "paris");
  WithDiscord([&](HWND dialog) {
    EXPECT_EQ(testhost::WideControlText(dialog, FirstLine), L"Caf\u00E9 Cr\u00E8me Live");
    EXPECT_EQ(testhost::WideControlText(dialog, SecondLine), L"Zaz");
    testhost::PressAltAnd(dialog, L'f');
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, Details)) << "Alt+F: the first line";
    Retype(dialog, Details, L"\u266A {title} \u2013 {artist}");
    EXPECT_EQ(testhost::WideControlText(dialog, FirstLine), L"\u266A Caf\u00E9 Cr\u00E8me Live \u2013 Zaz");
    EXPECT_EQ(testhost::ControlText(dialog, MemberList), ApplicationsName);
    testhost::Click(dialog, ShowDetails);
    EXPECT_EQ(testhost::WideControlText(dialog, MemberList), L"Listening to \u266A Caf\u00E9 Cr\u00E8me Live \u2013 Zaz");
    testhost::Click(dialog, ShowState);
    EXPECT_EQ(testhost::ControlText(dialog, MemberList), "Listening to Zaz");

    // Discord takes one line, without spaces at its ends.
    Retype(dialog, State, L"  {album}\\n{title}  ");
    EXPECT_EQ(testhost::WideControlText(dialog, SecondLine), L"Paris Caf\u00E9 Cr\u00E8me Live");
    Retype(dialog, State, L"{date} ");
    EXPECT_EQ(testhost::ControlText(dialog, SecondLine), LeftOut);
    EXPECT_EQ(testhost::ControlText(dialog, MemberList), ApplicationsName) << "no line: the application's name";
    // An empty template is the default, as the settings file reads it.
    Retype(dialog, State, L"");
    EXPECT_EQ(testhost::ControlText(dialog, SecondLine), "Zaz");
    Retype(dialog, State, L"{album}");
    EXPECT_EQ(testhost::ControlText(dialog, SecondLine), "Paris");
    testhost::Click(dialog, IDOK);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()),
            before + "[Discord]\r\nDetails=\xE2\x99\xAA {title} \xE2\x80\x93 {artist}\r\nState={album}\r\n"
                     "StatusDisplay=1\r\n");
}

TEST_F(DiscordDialogTest, TheDeveloperPortalOpensInTheBrowser) {
  AttachWith("");
  WithDiscord([&](HWND dialog) {
    testhost::PressAltAnd(dialog, L'p');
    ASSERT_EQ(testhost::ShellExecuteCalls().size(), 1u);
    const testhost::ShellExecuteCall& opened = testhost::ShellExecuteCalls()[0];
    EXPECT_EQ(opened.owner, dialog);
    EXPECT_EQ(opened.operation, "open");
    EXPECT_EQ(opened.file, "https://discord.com/developers/applications");
    EXPECT_EQ(opened.show, SW_SHOWNORMAL);
    testhost::Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
}

TEST_F(DiscordDialogTest, TabGoesThroughEveryControlInOrder) {
  AttachWith("[Discord]\r\nStatusDisplay=1\r\n");
  WithDiscord([&](HWND dialog) {
    // The radio buttons are one stop: the one chosen.
    const int order[] = {Enabled, ApplicationId, Portal, Details, State, ShowState, IDOK, IDCANCEL, Enabled};
    SetFocus(GetDlgItem(dialog, Enabled));
    for (size_t i = 0; i + 1 < sizeof order / sizeof order[0]; ++i) {
      testhost::PressKey(dialog, order[i], VK_TAB);
      EXPECT_EQ(GetFocus(), GetDlgItem(dialog, order[i + 1])) << "after " << order[i];
    }
    testhost::Click(dialog, IDCANCEL);
  });
}
