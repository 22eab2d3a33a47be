// The Outputs dialog, opened from Options and driven as a user would: the list of the
// eight outputs, the selected one's fields, the preview of its file, and what OK,
// Cancel and the keyboard store.
#include "tests/wine/plugin_fixture.h"

#include <commctrl.h>
#include <commdlg.h>

#include "resources/resource.h"

namespace {

constexpr const char* OutputsCaption = "iTunes Pemblark Outputs";

// Prefixed because this enum and the next are both unscoped in one namespace, and these IDs belong
// to the Options dialog, not to Outputs.
enum OptionsControl {
  OptionsSave = IDC_SAVE,
  OptionsCancel = IDC_CANCEL,
  OptionsPath = IDC_OUTPUT_PATH,
  OptionsEnable = IDC_WRITE_ENABLE,
  OpenOutputs = IDC_OPEN_OUTPUTS,
};

enum Control {
  List = IDC_OUTPUTS_LIST,
  On = IDC_OUTPUT_ON,
  File = IDC_OUTPUT_FILE,
  Browse = IDC_OUTPUT_BROWSE,
  Template = IDC_OUTPUT_TEMPLATE,
  InsertTitle = IDC_INSERT_TITLE,
  InsertArtist = IDC_INSERT_ARTIST,
  InsertAlbum = IDC_INSERT_ALBUM,
  InsertDate = IDC_INSERT_DATE,
  InsertTime = IDC_INSERT_TIME,
  Encoding = IDC_OUTPUT_ENCODING,
  Append = IDC_OUTPUT_APPEND,
  StopText = IDC_OUTPUT_STOP_TEXT,
  Preview = IDC_OUTPUT_PREVIEW,
  Bytes = IDC_OUTPUT_BYTES,
};

// Starts at 1 because column 0 holds the output's number; the rest count on to 4.
enum Column { FileColumn = 1, TemplateColumn, EncodingColumn, AppendColumn };

// The template a missing Format key stands for, as stored.
constexpr char DefaultTemplate[] = "{title}\\n{artist}\\n{album}";

// The index of the chosen entry, or CB_ERR (-1) when there is none. In the encoding box 1 is UTF-8
// and 2 is UTF-8-BOM.
int ComboChoice(HWND dialog, int control) {
  return static_cast<int>(SendDlgItemMessageA(dialog, control, CB_GETCURSEL, 0, 0));
}

// Counts lines as the edit control lays them out, so a wrapped line counts more than once and an
// empty control still gives 1.
int PreviewLines(HWND dialog) { return static_cast<int>(SendDlgItemMessageA(dialog, Preview, EM_GETLINECOUNT, 0, 0)); }

class OutputsDialogTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    folder = testhost::ProgramFolder() + "outputs-dialog-test\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    // A run that broke off may have left files behind, and a history left over would be appended
    // to.
    ClearFolder();
  }
  void TearDown() override {
    // The base goes first, so that whatever it still does with the outputs comes before their
    // files are deleted. RemoveDirectoryA then needs the folder to be empty.
    PluginTest::TearDown();
    ClearFolder();
    RemoveDirectoryA(folder.c_str());
  }

  void ClearFolder() {
    // Files that do not exist are simply passed over. A test that has another file written in this
    // folder must add its name here, or the folder cannot be removed; five.txt is absent because
    // its output is off.
    for (const char* name : {"one.txt", "two.txt", "three.txt", "history.txt"}) DeleteFileA((folder + name).c_str());
  }

  // `sections`: the settings file after [Misc]'s Paypal line.
  void AttachWith(const std::string& sections) {
    // Keys at the start of `sections`, ahead of any header, still belong to [Misc], which is where
    // output 1 has its settings; outputs 2 to 8 have sections of their own.
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n" + sections));
    AttachPlugin();
    before = ReadFileBytes(SettingsFile());
  }

  // Opens Options from the menu, clicks its Outputs button and runs `script` in the
  // Outputs dialog; then `afterwards` in Options, which must close it.
  void WithOutputs(std::function<void(HWND)> script, std::function<void(HWND)> afterwards = CancelOptions) {
    HWND outputs = nullptr;
    // Both handlers are set before the menu command, since the two dialogs open one inside the
    // other within that single SendMessageA.
    testhost::WhenDialogOpens(OutputsCaption, [&](HWND dialog) {
      outputs = dialog;
      script(dialog);
    });
    testhost::WhenDialogOpens(OptionsCaption, [&](HWND options) {
      // The click returns only after the Outputs dialog has ended, so its handle can be checked on
      // the next line. Had it not opened, the handle would be null and pass; the caption list at
      // the end catches that.
      testhost::Click(options, OpenOutputs);
      EXPECT_FALSE(IsWindow(outputs)) << "the Outputs dialog was left open";
      afterwards(options);
    });
    SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
    ASSERT_EQ(testhost::StopWatchingDialogs(), (std::vector<std::string>{OptionsCaption, OutputsCaption}));
  }

  // Static so that it can be the default for `afterwards`, which is called with the window alone
  // and no test object.
  static void CancelOptions(HWND options) { testhost::Click(options, OptionsCancel); }

  // Widens byte by byte, which is right for ASCII only; text beyond it is written as wide literals
  // in the tests.
  std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

  std::string folder;
  std::string before;
};

}  // namespace

TEST_F(OutputsDialogTest, ListsEveryOutputAndShowsTheSelectedOnesFields) {
  // Output 1 is on with defaults, output 3 has every key set and its encoding in lower case, and
  // output 5 has a path but is not on.
  AttachWith("WriteToFile=1\r\nFilePath=" + folder + "one.txt\r\n"
             "[Output3]\r\nWriteToFile=1\r\nFilePath=" + folder + "history.txt\r\nFormat={artist} - {title}\r\n"
             "Encoding=utf-8-bom\r\nStopText=off air\r\nAppend=1\r\n"
             "[Output5]\r\nFilePath=" + folder + "five.txt\r\nFormat=a template longer than twenty-four\r\n");
  const std::string filesBefore = ReadFileBytes(folder + "history.txt");
  WithOutputs([&](HWND dialog) {
    struct Row {
      int row;
      std::wstring file, shortTemplate, encoding, append;
    };
    // Rows count from 0, so row 2 is output 3. A template longer than 24 characters is cut to 23
    // and an ellipsis; "{artist} - {title}" has 18 and stays whole. An output that is not on shows
    // "off" even with a path stored, as row 4 does.
    const Row rows[] = {
        {0, Wide(folder + "one.txt"), L"{title}\\n{artist}\\n{alb\u2026", L"ANSI", L""},
        {1, L"off", L"{title}\\n{artist}\\n{alb\u2026", L"ANSI", L"no"},
        {2, Wide(folder + "history.txt"), L"{artist} - {title}", L"UTF-8-BOM", L"yes"},
        {4, L"off", L"a template longer than \u2026", L"ANSI", L"no"},
        {7, L"off", L"{title}\\n{artist}\\n{alb\u2026", L"ANSI", L"no"},
    };
    for (const Row& row : rows) {
      EXPECT_EQ(testhost::ListCellText(dialog, List, row.row, 0), std::to_wstring(row.row + 1));
      EXPECT_EQ(testhost::ListCellText(dialog, List, row.row, FileColumn), row.file) << row.row;
      EXPECT_EQ(testhost::ListCellText(dialog, List, row.row, TemplateColumn), row.shortTemplate) << row.row;
      EXPECT_EQ(testhost::ListCellText(dialog, List, row.row, EncodingColumn), row.encoding) << row.row;
      EXPECT_EQ(testhost::ListCellText(dialog, List, row.row, AppendColumn), row.append) << row.row;
    }

    // Output 1 is shown first; nothing plays, so the preview is of the sample track.
    EXPECT_TRUE(testhost::IsChecked(dialog, On));
    EXPECT_EQ(testhost::ControlText(dialog, Template), DefaultTemplate);
    EXPECT_FALSE(testhost::IsEnabled(dialog, Append)) << "output 1 has no Append";
    // Each \n of the template, stored as a backslash and an n, becomes CR LF in the preview.
    EXPECT_EQ(testhost::ControlText(dialog, Preview), "Sample Song\r\nSample Artist\r\nSample Album");
    EXPECT_EQ(PreviewLines(dialog), 3);
    // 11 + 13 + 12 characters and two line ends of 2 bytes make 40.
    EXPECT_EQ(testhost::ControlText(dialog, Bytes), "40 bytes");

    testhost::SelectListRow(dialog, List, 2);
    EXPECT_TRUE(testhost::IsChecked(dialog, On));
    EXPECT_EQ(testhost::ControlText(dialog, File), folder + "history.txt");
    EXPECT_EQ(testhost::ControlText(dialog, Template), "{artist} - {title}");
    // The file says utf-8-bom in lower case, so the name is matched without regard to case.
    EXPECT_EQ(ComboChoice(dialog, Encoding), 2);
    EXPECT_EQ(testhost::ControlText(dialog, StopText), "off air");
    EXPECT_TRUE(testhost::IsEnabled(dialog, Append));
    EXPECT_TRUE(testhost::IsChecked(dialog, Append));
    // A history's preview is the line a play adds, its CR LF included; the byte-order
    // mark goes only into a new or empty file, so it is not part of the line.
    EXPECT_EQ(testhost::ControlText(dialog, Preview), "Sample Artist - Sample Song\r\n");
    // 13 + 3 + 11 characters and the CR LF make 29; the byte-order mark would have made it 32.
    EXPECT_EQ(testhost::ControlText(dialog, Bytes), "29 bytes");

    testhost::SelectListRow(dialog, List, 4);
    EXPECT_FALSE(testhost::IsChecked(dialog, On));
    // The field shows the stored path although the list says "off" for this output, so switching
    // it on later does not mean typing the path again.
    EXPECT_EQ(testhost::ControlText(dialog, File), folder + "five.txt");
    EXPECT_FALSE(testhost::IsChecked(dialog, Append));
    testhost::Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
  // Selecting the history output and previewing its line must not add that line to the real file.
  EXPECT_EQ(ReadFileBytes(folder + "history.txt"), filesBefore);
}

// The whole way through: outputs edited in turn, the preview following each change, OK
// storing every output (typed characters beyond the code page as UTF-8), the files
// written, and Options then showing output 1 as stored, so its Save keeps it.
TEST_F(OutputsDialogTest, EditsOfEveryOutputAreStoredByOkAndTheFilesWritten) {
  AttachWith("");
  // Played before the dialog opens, so the preview uses this track and not the sample one.
  PlayTrack("Song", "Artist", "Album");
  WithOutputs(
      [&](HWND dialog) {
        EXPECT_EQ(testhost::ControlText(dialog, Preview), "Song\r\nArtist\r\nAlbum") << "the track being played";
        // 4 + 6 + 5 characters and two line ends of 2 bytes make 19.
        EXPECT_EQ(testhost::ControlText(dialog, Bytes), "19 bytes");
        testhost::Click(dialog, On);
        testhost::Type(dialog, File, Wide(folder + "one.txt"));
        // A caret at 0, 0 puts the typed text in front of the template; 0, -1, used further down,
        // selects all of it, so that typing replaces it.
        testhost::SetCaret(dialog, Template, 0, 0);
        testhost::Type(dialog, Template, L"\u266A ");
        testhost::ChooseWithKeys(dialog, Encoding, 1);
        EXPECT_EQ(ComboChoice(dialog, Encoding), 1);

        // Leaving output 1 must keep its edits without showing any of them here: output 2 comes up
        // with its own empty path and default template.
        testhost::SelectListRow(dialog, List, 1);
        EXPECT_FALSE(testhost::IsChecked(dialog, On));
        EXPECT_EQ(testhost::ControlText(dialog, File), "");
        EXPECT_EQ(testhost::ControlText(dialog, Template), DefaultTemplate);
        testhost::Click(dialog, On);
        testhost::Type(dialog, File, Wide(folder + "two.txt"));
        testhost::SetCaret(dialog, Template, 0, -1);
        testhost::Type(dialog, Template, L"{title} by ");
        EXPECT_EQ(testhost::ControlText(dialog, Preview), "Song by ");
        EXPECT_EQ(testhost::ControlText(dialog, Bytes), "8 bytes");
        // Goes in at the end, where the typing left the caret.
        testhost::Click(dialog, InsertArtist);
        EXPECT_EQ(testhost::ControlText(dialog, Preview), "Song by Artist");
        EXPECT_EQ(testhost::ControlText(dialog, Bytes), "14 bytes");
        testhost::ChooseWithKeys(dialog, Encoding, 2);
        // The 14 bytes of text and the 3 of the mark; this output does not append, so its file is
        // written whole, mark included.
        EXPECT_EQ(testhost::ControlText(dialog, Bytes), "17 bytes") << "with the byte-order mark";
        testhost::Type(dialog, StopText, L"Off air \u2013 back soon");
        EXPECT_EQ(testhost::ListCellText(dialog, List, 1, FileColumn), Wide(folder + "two.txt"));
        EXPECT_EQ(testhost::ListCellText(dialog, List, 1, TemplateColumn), L"{title} by {artist}");
        EXPECT_EQ(testhost::ListCellText(dialog, List, 1, EncodingColumn), L"UTF-8-BOM");

        testhost::SelectListRow(dialog, List, 2);
        testhost::Click(dialog, On);
        testhost::Type(dialog, File, Wide(folder + "three.txt"));
        testhost::Click(dialog, Append);
        EXPECT_EQ(testhost::ListCellText(dialog, List, 2, AppendColumn), L"yes");

        testhost::SelectListRow(dialog, List, 0);  // its edits were kept
        // Read as wide text because the note character is outside the ANSI code page.
        EXPECT_EQ(testhost::WideControlText(dialog, Template), L"\u266A {title}\\n{artist}\\n{album}");
        EXPECT_EQ(ComboChoice(dialog, Encoding), 1);
        testhost::Click(dialog, IDOK);
      },
      [&](HWND options) {
        // Options was opened while output 1 was still off. Unless its controls are brought up to
        // date after OK, its own Save would write the old state over what OK has stored.
        EXPECT_TRUE(testhost::IsChecked(options, OptionsEnable));
        EXPECT_TRUE(testhost::IsEnabled(options, OptionsPath));
        EXPECT_EQ(testhost::ControlText(options, OptionsPath), folder + "one.txt");
        testhost::Click(options, OptionsSave);
      });

  // Output 1 stays in [Misc] and has no Append line. The characters typed beyond ASCII appear as
  // their UTF-8 bytes, U+266A as E2 99 AA and U+2013 as E2 80 93, even in a file whose outputs use
  // other encodings.
  std::string expected =
      "[Misc]\r\nPaypal=5\r\nWriteToFile=1\r\nFilePath=" + folder + "one.txt\r\nEncoding=UTF-8\r\n"
      "Format=\xE2\x99\xAA {title}\\n{artist}\\n{album}\r\nStopText=\r\n"
      "[Output2]\r\nWriteToFile=1\r\nFilePath=" + folder + "two.txt\r\nEncoding=UTF-8-BOM\r\n"
      "Format={title} by {artist}\r\nStopText=Off air \xE2\x80\x93 back soon\r\nAppend=0\r\n"
      "[Output3]\r\nWriteToFile=1\r\nFilePath=" + folder + "three.txt\r\nEncoding=ANSI\r\n"
      "Format={title}\\n{artist}\\n{album}\r\nStopText=\r\nAppend=1\r\n";
  // Outputs 4 to 8 were not touched, yet OK writes them out in full with their defaults.
  for (int output = 4; output <= 8; ++output) {
    expected += "[Output" + std::to_string(output) + "]\r\nWriteToFile=0\r\nFilePath=\r\nEncoding=ANSI\r\n"
                "Format={title}\\n{artist}\\n{album}\r\nStopText=\r\nAppend=0\r\n";
  }
  expected += "[MiniMode]\r\nAlwaysOnTop=0\r\nHideOnMin=0\r\nShowInTask=1\r\nOpacity=255\r\n"
              "[NormalMode]\r\nAlwaysOnTop=0\r\nHideOnMin=0\r\nShowInTask=1\r\nOpacity=255\r\n";
  EXPECT_EQ(ReadFileBytes(SettingsFile()), expected);
  // Already there for the track that was playing, before another one starts.
  EXPECT_EQ(ReadFileBytes(folder + "two.txt"), "\xEF\xBB\xBFSong by Artist");
  EXPECT_TRUE(FileExists(folder + "one.txt"));
  PlayTrack("Next", "Band", "Record");
  // The new track replaces the whole file, with one mark at its start, because Append is 0 for
  // this output.
  EXPECT_EQ(ReadFileBytes(folder + "two.txt"), "\xEF\xBB\xBFNext by Band");
}

TEST_F(OutputsDialogTest, EachPlaceholderGoesInAtTheCaret) {
  AttachWith("");
  WithOutputs([&](HWND dialog) {
    struct Case {
      int button;
      std::wstring placeholder;
    };
    const Case cases[] = {{InsertTitle, L"{title}"}, {InsertArtist, L"{artist}"}, {InsertAlbum, L"{album}"},
                          {InsertDate, L"{date}"},   {InsertTime, L"{time}"}};
    for (const Case& c : cases) {
      // Selects everything, so that "AB" replaces what the case before left; the caret then goes
      // between the two letters, to show that the placeholder goes in at the caret and not at the
      // end.
      testhost::SetCaret(dialog, Template, 0, -1);
      testhost::Type(dialog, Template, L"AB");
      testhost::SetCaret(dialog, Template, 1, 1);
      testhost::Click(dialog, c.button);
      EXPECT_EQ(testhost::WideControlText(dialog, Template), L"A" + c.placeholder + L"B");
      EXPECT_EQ(GetFocus(), GetDlgItem(dialog, Template)) << "back in the template";
      // One for the "A" and then the placeholder's length: 1 + 7 = 8 for {title}.
      EXPECT_EQ(testhost::CaretOf(dialog, Template), static_cast<int>(1 + c.placeholder.size()));
      testhost::Type(dialog, Template, L"-");  // typing goes on after it
      EXPECT_EQ(testhost::WideControlText(dialog, Template), L"A" + c.placeholder + L"-B");
    }
    testhost::Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
}

// Browse follows the rules of Options' "...", and stores nothing until OK.
TEST_F(OutputsDialogTest, BrowseFillsThePathAndStoresNothingYet) {
  AttachWith("");
  WithOutputs([&](HWND dialog) {
    // Row 3 is output 4, which is off, so the path can be filled in without the list showing it.
    testhost::SelectListRow(dialog, List, 3);
    testhost::AnswerSaveFile("C:\\chosen.txt");
    testhost::Click(dialog, Browse);
    EXPECT_EQ(testhost::ControlText(dialog, File), "C:\\chosen.txt");
    EXPECT_EQ(testhost::ListCellText(dialog, List, 3, FileColumn), L"off") << "not on yet";
    ASSERT_EQ(testhost::SaveFileCalls().size(), 1u);
    const testhost::SaveFileCall& call = testhost::SaveFileCalls()[0];
    EXPECT_EQ(call.size, static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400A));
    // Owned by the Outputs dialog, not by Options beneath it, so that the dialog in use is the one
    // disabled while a file is chosen.
    EXPECT_EQ(call.owner, dialog);
    EXPECT_EQ(call.filter, (std::vector<std::string>{"Text Files (*.txt)", "*.txt"}));
    EXPECT_EQ(call.maxFile, 260u);
    EXPECT_EQ(call.flags, static_cast<DWORD>(OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR));
    EXPECT_EQ(call.defaultExtension, "nfo");
    testhost::AnswerSaveFile("");  // the user cancels the file dialog
    testhost::Click(dialog, Browse);
    EXPECT_EQ(testhost::ControlText(dialog, File), "C:\\chosen.txt");
    testhost::Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()), before);
}

// Enter is OK and Esc, the close box and Cancel store nothing, from wherever the focus
// is; the labels' mnemonics reach their fields.
TEST_F(OutputsDialogTest, KeyboardAndCloseBoxEndTheDialogAsInAnyDialog) {
  enum class Ending { Enter, Escape, CloseBox, CancelButton };
  struct Case {
    Ending ending;
    const char* name;
    bool stored;
  };
  const Case cases[] = {{Ending::Enter, "Enter", true},
                        {Ending::Escape, "Esc", false},
                        {Ending::CloseBox, "close box", false},
                        {Ending::CancelButton, "Cancel", false}};
  AttachWith("[Output2]\r\nFormat={title}\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew in each round, as the Enter case changes the file and `before` no longer holds
    // for the cases after it.
    const std::string stored = ReadFileBytes(SettingsFile());
    WithOutputs([&](HWND dialog) {
      testhost::SelectListRow(dialog, List, 1);
      testhost::PressAltAnd(dialog, L'e');
      EXPECT_EQ(GetFocus(), GetDlgItem(dialog, Template)) << "Alt+E: the template";
      testhost::PressAltAnd(dialog, L'n');
      EXPECT_EQ(GetFocus(), GetDlgItem(dialog, Encoding)) << "Alt+N: the encoding";
      // All is selected and replaced by {artist}, and the button then adds {title} at the caret,
      // which gives the {artist}{title} expected after Enter.
      testhost::SetCaret(dialog, Template, 0, -1);
      testhost::Type(dialog, Template, L"{artist}");
      testhost::Click(dialog, InsertTitle);  // the focus back in the template, OK still the default
      switch (c.ending) {
        case Ending::Enter:
          testhost::PressKey(dialog, Template, VK_RETURN);
          break;
        case Ending::Escape:
          testhost::PressKey(dialog, Template, VK_ESCAPE);
          break;
        case Ending::CloseBox:
          // SC_CLOSE is the command a click on the close box sends, so the whole way from there to
          // WM_CLOSE is covered.
          SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
          break;
        case Ending::CancelButton:
          testhost::Click(dialog, IDCANCEL);
          break;
      }
      // EndDialog hides the dialog at once but destroys it only later, after its procedure has
      // returned, so visibility is what can be checked from inside the script.
      EXPECT_FALSE(IsWindowVisible(dialog)) << "the dialog did not end at once";
    });
    if (c.stored) {
      EXPECT_EQ(Setting("Output2", "Format"), "{artist}{title}");
    } else {
      EXPECT_EQ(ReadFileBytes(SettingsFile()), stored);
    }
  }
}
