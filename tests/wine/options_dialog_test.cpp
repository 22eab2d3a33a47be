// The Options dialog, driven as a user would: what it shows, what Save, Cancel,
// Defaults and "..." store, and the live opacity preview on the player's window.
#include "tests/wine/plugin_fixture.h"

#include <commctrl.h>
#include <commdlg.h>
#include <string.h>

#include "resources/resource.h"

namespace {

// The system's save-file dialog, and its file name box.
constexpr const char* SaveAsCaption = "Save As";
constexpr int SaveAsFileName = 0x47C;

// Unscoped, so that each name converts by itself to the int control ID that the Box and Case
// tables and the testhost helpers take.
enum Control {
  MiniOnTop = IDC_MINI_ON_TOP,
  MiniHide = IDC_MINI_HIDE_ON_MIN,
  MiniSlider = IDC_MINI_OPACITY,
  Save = IDC_SAVE,
  Cancel = IDC_CANCEL,
  MiniTaskbar = IDC_MINI_SHOW_IN_TASK,
  NormalSlider = IDC_NORMAL_OPACITY,
  NormalOnTop = IDC_NORMAL_ON_TOP,
  NormalHide = IDC_NORMAL_HIDE_ON_MIN,
  NormalTaskbar = IDC_NORMAL_SHOW_IN_TASK,
  PathBox = IDC_OUTPUT_PATH,
  Browse = IDC_BROWSE,
  EnableWriting = IDC_WRITE_ENABLE,
  Defaults = IDC_DEFAULTS,
};

// Looks at the style bit alone, not at the alpha: a window can be layered and still have alpha
// 255, as it is while the dialog previews an opaque window.
bool IsLayered(HWND window) { return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }

class OptionsDialogTest : public PluginTest {
 protected:
  // `misc` lands straight after the Paypal line, so its keys belong to [Misc]; `settings` must
  // open with a section header of its own or its keys would fall into [Misc] too.
  void AttachWith(const std::string& settings, const std::string& misc = "") {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n" + misc + settings));
    AttachPlugin();
    // Read back after attaching instead of keeping the bytes written above, so that a change made
    // by attaching itself is not put down to the dialog.
    before = ReadFileBytes(SettingsFile());
  }

  // Opens the dialog from the menu and runs `script` in it; the dialog must be closed by then.
  void WithOptions(std::function<void(HWND)> script) {
    HWND scripted = nullptr;
    // The handler has to be in place before the command is sent: SendMessageA returns only when
    // the window has finished with WM_COMMAND, and the dialog opens, runs the script and closes
    // within that call.
    testhost::WhenDialogOpens(OptionsCaption, [&](HWND dialog) {
      scripted = dialog;
      script(dialog);
    });
    SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
    // Comparing the whole list fails both when the dialog did not open and when another one came
    // up besides it.
    ASSERT_EQ(testhost::StopWatchingDialogs(), std::vector<std::string>{OptionsCaption});
    EXPECT_FALSE(IsWindow(scripted)) << "the dialog was left open";
  }

  std::string before;
};

}  // namespace

TEST_F(OptionsDialogTest, ShowsTheStoredSettingsWithTheCurrentModesSliderEnabled) {
  AttachWith("[MiniMode]\r\nAlwaysOnTop=1\r\nShowInTask=0\r\nOpacity=100\r\n"
             "[NormalMode]\r\nHideOnMin=1\r\nOpacity=200\r\n",
             "WriteToFile=1\r\nFilePath=C:\\np.txt\r\n");
  WithOptions([&](HWND dialog) {
    struct Box {
      int control;
      bool checked;
    };
    // Keys left out of the settings above are expected at their defaults: the mini mode's
    // HideOnMin shows unticked, the normal mode's ShowInTask ticked.
    const Box boxes[] = {{MiniOnTop, true},     {MiniHide, false},   {MiniTaskbar, false},  {NormalOnTop, false},
                         {NormalHide, true},    {NormalTaskbar, true}, {EnableWriting, true}};
    for (const Box& box : boxes) EXPECT_EQ(testhost::IsChecked(dialog, box.control), box.checked) << box.control;
    EXPECT_EQ(testhost::SliderPosition(dialog, MiniSlider), 100);
    EXPECT_EQ(testhost::SliderPosition(dialog, NormalSlider), 200);
    // Only the slider of the mode the window is in can be moved, as the preview acts on that one
    // window; here it still has its normal size.
    EXPECT_FALSE(testhost::IsEnabled(dialog, MiniSlider));
    EXPECT_TRUE(testhost::IsEnabled(dialog, NormalSlider));
    EXPECT_TRUE(testhost::IsEnabled(dialog, PathBox));
    EXPECT_TRUE(testhost::IsEnabled(dialog, Browse));
    EXPECT_EQ(testhost::ControlText(dialog, PathBox), "C:\\np.txt");
    testhost::Click(dialog, Cancel);
  });

  SetWindowPos(windows.main, nullptr, 0, 0, 400, 60, SWP_NOMOVE | SWP_NOZORDER);  // the mini player
  // Nothing is attached again in between, so this second opening must take the mode from the
  // window's present size and swap the enabled slider.
  WithOptions([&](HWND dialog) {
    EXPECT_TRUE(testhost::IsEnabled(dialog, MiniSlider));
    EXPECT_FALSE(testhost::IsEnabled(dialog, NormalSlider));
    testhost::Click(dialog, Cancel);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
}

TEST_F(OptionsDialogTest, SaveStoresEveryOptionInOrderAndApplies) {
  // Starts with none of the options in the file, so whatever stands there after Save, apart from
  // the Paypal line, was written by Save.
  AttachWith("");
  WithOptions([&](HWND dialog) {
    EXPECT_FALSE(testhost::IsChecked(dialog, EnableWriting));
    EXPECT_FALSE(testhost::IsEnabled(dialog, PathBox));
    // The three changes each move an option off its default: on top from 0 to 1, the taskbar
    // button from 1 to 0, the opacity from 255 to 0. All the other values in the expected file are
    // defaults.
    testhost::Click(dialog, MiniOnTop);
    testhost::Click(dialog, NormalTaskbar);
    testhost::MoveSlider(dialog, NormalSlider, 0);
    // While the slider is being moved 0 really means invisible; reading 0 as opaque applies to a
    // stored value when it is loaded, which the checks after Save cover.
    EXPECT_EQ(AlphaOf(windows.main), 0) << "the preview follows the slider";
    testhost::Click(dialog, Save);
  });
  // The comparison is byte for byte, so it also fixes the order of sections and keys, shows that
  // the Paypal line survives, and that no FilePath line appears when no file was chosen.
  EXPECT_EQ(ReadFileBytes(SettingsFile()),
            "[Misc]\r\nPaypal=5\r\nWriteToFile=0\r\n"
            "[MiniMode]\r\nAlwaysOnTop=1\r\nHideOnMin=0\r\nShowInTask=1\r\nOpacity=255\r\n"
            "[NormalMode]\r\nAlwaysOnTop=0\r\nHideOnMin=0\r\nShowInTask=0\r\nOpacity=0\r\n");
  // A stored 0 loads as fully opaque; the taskbar button is gone.
  DWORD style = static_cast<DWORD>(GetWindowLongA(windows.main, GWL_EXSTYLE));
  EXPECT_FALSE(style & WS_EX_LAYERED);
  // A tool window gets no taskbar button, which is how ShowInTask=0 shows on the window.
  EXPECT_TRUE(style & WS_EX_TOOLWINDOW);
  // A change of taskbar style usually takes effect only when a window is hidden and shown again,
  // so this makes sure that it does not end up hidden.
  EXPECT_TRUE(IsWindowVisible(windows.main));
}

TEST_F(OptionsDialogTest, CancelAndCloseUndoThePreviewAndStoreNothing) {
  AttachWith("[NormalMode]\r\nOpacity=200\r\n");
  // Both ways out run against the same attached plugin, so the second round starts from whatever
  // the first one restored.
  for (bool closeBox : {false, true}) {
    WithOptions([&](HWND dialog) {
      testhost::MoveSlider(dialog, NormalSlider, 50);
      EXPECT_EQ(AlphaOf(windows.main), 50);
      // Ticked so that there is a second change to lose: had the option been applied, the window
      // would be topmost after the dialog closes.
      testhost::Click(dialog, NormalOnTop);
      if (closeBox) {
        SendMessageA(dialog, WM_CLOSE, 0, 0);
      } else {
        testhost::Click(dialog, Cancel);
      }
    });
    EXPECT_EQ(AlphaOf(windows.main), 200);
    EXPECT_FALSE(GetWindowLongA(windows.main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  }
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
}

TEST_F(OptionsDialogTest, OpaqueWindowStaysDrawnWhileTheDialogIsOpen) {
  AttachWith("");
  // Precondition: full opacity leaves the window without the layered style, so the bit seen inside
  // the dialog was added by opening it.
  ASSERT_FALSE(IsLayered(windows.main));
  WithOptions([&](HWND dialog) {
    // The preview needs the layered bit; the window keeps full opacity with it.
    EXPECT_TRUE(IsLayered(windows.main));
    // A window that has just been made layered is not drawn until its attributes are set, so the
    // alpha must be set along with the bit.
    EXPECT_EQ(AlphaOf(windows.main), 255);
    testhost::Click(dialog, Cancel);
  });
  EXPECT_FALSE(IsLayered(windows.main));
}

TEST_F(OptionsDialogTest, DefaultsShowTheDefaultsAndStoreNothing) {
  // Apart from the path, each value stored here is the opposite of its default or, for the
  // opacities, far from it, so a control that Defaults failed to reset shows up below.
  AttachWith("[MiniMode]\r\nAlwaysOnTop=1\r\nHideOnMin=1\r\nShowInTask=0\r\nOpacity=10\r\n"
             "[NormalMode]\r\nAlwaysOnTop=1\r\nHideOnMin=1\r\nShowInTask=0\r\nOpacity=20\r\n",
             "WriteToFile=1\r\nFilePath=C:\\np.txt\r\n");
  WithOptions([&](HWND dialog) {
    testhost::Click(dialog, Defaults);
    struct Box {
      int control;
      bool checked;
    };
    // The two taskbar boxes are the ones that are on by default; the others must end unticked.
    const Box boxes[] = {{EnableWriting, false}, {MiniOnTop, false},   {MiniHide, false},     {MiniTaskbar, true},
                         {NormalOnTop, false},   {NormalHide, false},  {NormalTaskbar, true}};
    for (const Box& box : boxes) EXPECT_EQ(testhost::IsChecked(dialog, box.control), box.checked) << box.control;
    EXPECT_EQ(testhost::SliderPosition(dialog, MiniSlider), 255);
    EXPECT_EQ(testhost::SliderPosition(dialog, NormalSlider), 255);
    EXPECT_EQ(AlphaOf(windows.main), 255) << "the preview shows full opacity";
    EXPECT_TRUE(testhost::IsEnabled(dialog, PathBox)) << "Defaults leave the path controls as they were";
    EXPECT_TRUE(testhost::IsEnabled(dialog, Browse));
    testhost::Click(dialog, Cancel);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
  // The preview stood at 255 when Cancel was clicked, so 20 can come only from going back to the
  // stored opacity.
  EXPECT_EQ(AlphaOf(windows.main), 20);
}

TEST_F(OptionsDialogTest, ChosenFileIsStoredAtOnceAndEnableDecidesWriting) {
  AttachWith("");
  // Set before the dialog opens, because the script's click on Browse asks for the file name at
  // once.
  testhost::AnswerSaveFile("C:\\chosen.txt");
  WithOptions([&](HWND dialog) {
    testhost::Click(dialog, EnableWriting);
    EXPECT_TRUE(testhost::IsEnabled(dialog, PathBox));
    EXPECT_TRUE(testhost::IsEnabled(dialog, Browse));
    testhost::Click(dialog, Browse);
    EXPECT_EQ(testhost::ControlText(dialog, PathBox), "C:\\chosen.txt");
    EXPECT_EQ(Setting("Misc", "FilePath"), "C:\\chosen.txt") << "stored at once";
    ASSERT_EQ(testhost::SaveFileCalls().size(), 1u);
    const testhost::SaveFileCall& call = testhost::SaveFileCalls()[0];
    EXPECT_EQ(call.size, static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400A));
    EXPECT_EQ(call.owner, dialog);
    EXPECT_EQ(call.filter, (std::vector<std::string>{"Text Files (*.txt)", "*.txt"}));
    EXPECT_EQ(call.initialFile, "");
    // 260 is MAX_PATH, the terminating null included.
    EXPECT_EQ(call.maxFile, 260u);
    // OFN_NOCHANGEDIR asks the system to put the current folder back after browsing;
    // ChoosingAFileLeavesThePlayersCurrentFolder checks the effect with the real dialog.
    EXPECT_EQ(call.flags, static_cast<DWORD>(OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR));
    EXPECT_EQ(call.defaultExtension, "nfo");
    // The second click unticks the box again: the path controls follow the tick at once, without
    // waiting for Save.
    testhost::Click(dialog, EnableWriting);
    EXPECT_FALSE(testhost::IsEnabled(dialog, PathBox));
    testhost::Click(dialog, Cancel);
  });
  EXPECT_EQ(Setting("Misc", "FilePath"), "C:\\chosen.txt") << "Cancel does not undo the chosen file";
  // The tick was never saved, so the key is still absent, while the path beside it was stored by
  // Browse.
  EXPECT_EQ(Setting("Misc", "WriteToFile"), "<none>");

  testhost::AnswerSaveFile("");  // the user cancels the file dialog
  WithOptions([&](HWND dialog) {
    std::string shown = testhost::ControlText(dialog, PathBox);
    testhost::Click(dialog, EnableWriting);
    testhost::Click(dialog, Browse);
    EXPECT_EQ(testhost::ControlText(dialog, PathBox), shown) << "a cancelled file dialog changes nothing";
    testhost::Click(dialog, Defaults);  // unticks Enable, leaves the path controls enabled
    EXPECT_FALSE(testhost::IsChecked(dialog, EnableWriting));
    EXPECT_TRUE(testhost::IsEnabled(dialog, Browse));
    // Saves with Enable unticked by Defaults: the file must get WriteToFile=0 and yet keep the
    // path chosen earlier.
    testhost::Click(dialog, Save);
  });
  EXPECT_EQ(Setting("Misc", "WriteToFile"), "0");
  EXPECT_EQ(Setting("Misc", "FilePath"), "C:\\chosen.txt");
}

TEST_F(OptionsDialogTest, SavingWritingWithoutAFileLoadsDisabled) {
  AttachWith("");
  WithOptions([&](HWND dialog) {
    testhost::Click(dialog, EnableWriting);
    testhost::Click(dialog, Save);
  });
  // The file keeps the user's choice as 1; it is the loading that treats writing without a path as
  // off, which the second opening shows.
  EXPECT_EQ(Setting("Misc", "WriteToFile"), "1");
  WithOptions([&](HWND dialog) {
    EXPECT_FALSE(testhost::IsChecked(dialog, EnableWriting));
    EXPECT_FALSE(testhost::IsEnabled(dialog, PathBox));
    EXPECT_FALSE(testhost::IsEnabled(dialog, Browse));
    testhost::Click(dialog, Cancel);
  });
}

// The player's relative paths depend on its current folder: choosing a file in another
// folder must leave it where it was.
TEST_F(OptionsDialogTest, ChoosingAFileLeavesThePlayersCurrentFolder) {
  const std::string folder = testhost::ProgramFolder() + "chosen-folder";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string playersFolder = testhost::ProgramFolder();
  // The current folder is set to a known one other than the folder chosen below, so that a move
  // would be noticed.
  ASSERT_TRUE(SetCurrentDirectoryA(playersFolder.c_str()));
  AttachWith("", "WriteToFile=1\r\n");
  // The real dialog is needed here, since browsing through folders in it is what can change the
  // current folder of the process.
  testhost::OpenRealSaveFileDialog();
  // As a user does it: into the folder first, then the file's name.
  testhost::WhenDialogOpens(SaveAsCaption, [&](HWND saveAs) {
    // A folder name confirmed with OK makes the dialog go into that folder and stay open. It is
    // sent, not posted, so that the dialog has handled it before the next name is typed.
    SetDlgItemTextA(saveAs, SaveAsFileName, folder.c_str());
    SendMessageA(saveAs, WM_COMMAND, IDOK, 0);
    SetDlgItemTextA(saveAs, SaveAsFileName, "chosen.txt");
    // Posted, so that this handler has returned before the dialog starts to close.
    PostMessageA(saveAs, WM_COMMAND, IDOK, 0);
  });
  // WithOptions would not do here: it expects the Options caption alone, while this test has the
  // save dialog opening on top of it.
  testhost::WhenDialogOpens(OptionsCaption, [&](HWND dialog) {
    testhost::Click(dialog, Browse);
    testhost::Click(dialog, Cancel);
  });
  SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
  ASSERT_EQ(testhost::StopWatchingDialogs(), (std::vector<std::string>{OptionsCaption, SaveAsCaption}));
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  // GetCurrentDirectoryA gives a folder below the root without a trailing backslash, while
  // ProgramFolder ends in one.
  EXPECT_EQ(std::string(current) + "\\", playersFolder);
  // Without this check the test would pass even if the save dialog had been cancelled and no
  // folder had been visited.
  EXPECT_EQ(Setting("Misc", "FilePath"), folder + "\\chosen.txt") << "the file was not chosen";
  RemoveDirectoryA(folder.c_str());
}

// A stored opacity beyond the slider's 0 to 255, saved with the sliders untouched: the
// slider shows it clamped, Save stores that, and the window takes what the stored value
// then loads as (a stored 0 as fully opaque).
TEST_F(OptionsDialogTest, OpacityBeyondTheSlidersRangeIsSavedClamped) {
  struct Case {
    const char* section;
    const char* stored;
    int windowHeight;   // the mode's size
    int alphaBefore;    // the stored value's low 8 bits
    int slider;
    const char* saved;
  };
  // The low 8 bits: 300 - 256 = 44 and 256 - 20 = 236. The slider clamps instead, 300 to 255 and
  // -20 to 0, and that end of the range is what Save writes.
  const Case cases[] = {
      {"NormalMode", "300", 420, 44, 255, "255"}, {"NormalMode", "-20", 420, 236, 0, "0"},
      {"MiniMode", "300", 60, 44, 255, "255"},    {"MiniMode", "-20", 60, 236, 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " Opacity=" + c.stored);
    // A plugin still attached from the round before is stopped first, as the next settings have to
    // be loaded afresh.
    if (host.RefCon() != nullptr) StopAndUnload();
    if (!host.Loaded()) {
      ASSERT_TRUE(host.Load()) << host.LastError();
    }
    // The height picks the mode, 60 for mini and 420 for normal, and is set before attaching so
    // that the section under test is the one in force.
    SetWindowPos(windows.main, nullptr, 0, 0, 640, c.windowHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    AttachWith(std::string("[") + c.section + "]\r\nOpacity=" + c.stored + "\r\n");
    ShowWindow(windows.main, SW_HIDE);  // the player showing its window: the mode's appearance
    ShowWindow(windows.main, SW_SHOW);
    ASSERT_EQ(AlphaOf(windows.main), c.alphaBefore);
    const int slider = strcmp(c.section, "MiniMode") == 0 ? MiniSlider : NormalSlider;
    WithOptions([&](HWND dialog) {
      EXPECT_EQ(testhost::SliderPosition(dialog, slider), c.slider);
      EXPECT_TRUE(testhost::IsEnabled(dialog, slider));
      // Placing the slider at its clamped position must not count as a move: a preview of 255 here
      // would replace the 44 the window had.
      EXPECT_EQ(AlphaOf(windows.main), c.alphaBefore) << "opening the dialog changed the window";
      testhost::Click(dialog, Save);
    });
    EXPECT_EQ(Setting(c.section, "Opacity"), c.saved);
    // One expectation serves all four cases: 255 is opaque as it stands, and a saved 0 loads as
    // opaque.
    EXPECT_FALSE(IsLayered(windows.main)) << "alpha " << AlphaOf(windows.main) << "; fully opaque expected";
    EXPECT_TRUE(IsWindowVisible(windows.main));
  }
}

// Save stores what the controls show: where the system fails to set a control to its
// setting, the dialog is not shown, and nothing the user did not choose is stored.
TEST_F(OptionsDialogTest, ASettingTheDialogCannotShowIsNeverStored) {
  const std::string nowPlaying = testhost::ProgramFolder() + "options-test-nowplaying.txt";
  // Each case sets one of the two IDs and leaves the other at 0, which stands for no failure.
  struct Case {
    const char* what;
    int checkBox;  // whose CheckDlgButton fails
    int control;   // whose GetDlgItem fails
  };
  const Case cases[] = {
      {"the mini mode's taskbar button", MiniTaskbar, 0},
      {"the normal mode's always on top", NormalOnTop, 0},
      {"writing to the file", EnableWriting, 0},
      {"the mini mode's opacity", 0, MiniSlider},
      {"the normal mode's opacity", 0, NormalSlider},
  };
  // The options whose boxes fail are stored as 1, so a box left unticked by the failure and then
  // saved would turn up in the file as 0.
  AttachWith("[MiniMode]\r\nShowInTask=1\r\nOpacity=100\r\n[NormalMode]\r\nAlwaysOnTop=1\r\nOpacity=150\r\n",
             "WriteToFile=1\r\nFilePath=" + nowPlaying + "\r\n");
  const LONG style = GetWindowLongA(windows.main, GWL_EXSTYLE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both are set in every round, so a 0 clears what the round before had set: the fourth case
    // lifts the failure of EnableWriting.
    testhost::FailCheckingDialogButton(c.checkBox);
    testhost::FailFindingDialogControl(c.control);
    // Should the dialog open after all, Save is clicked, the action that could store a wrong
    // value. WithOptions is not used because it demands that the dialog opens.
    testhost::WhenDialogOpens(OptionsCaption, [](HWND dialog) { testhost::Click(dialog, Save); });
    SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
    testhost::StopWatchingDialogs();
    EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
    EXPECT_EQ(GetWindowLongA(windows.main, GWL_EXSTYLE), style);
    EXPECT_EQ(AlphaOf(windows.main), 150);
  }
  // Lifts both failures so that they do not reach the tests that follow.
  testhost::FailCheckingDialogButton(0);
  testhost::FailFindingDialogControl(0);
  DeleteFileA(nowPlaying.c_str());
}
