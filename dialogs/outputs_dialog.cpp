// The Outputs dialog, opened from Options, in Unicode so that any character can be
// typed: the eight outputs in a list, the selected one's fields with a live preview of
// its file, OK to store every output and Cancel to store nothing.
#include <windows.h>
#include <commctrl.h>
#include <wchar.h>
#include <string.h>

#include <type_traits>

#include "dialogs/dialogs.h"
#include "dialogs/setting_text.h"
#include "nowplaying/now_playing.h"
#include "nowplaying/output_bytes.h"
#include "platform/bounded_text.h"
#include "platform/this_module.h"
#include "resources/resource.h"
#include "settings/settings_file.h"

namespace {

INT_PTR CALLBACK OutputsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
static_assert(std::is_same<decltype(&OutputsDialogProc), DLGPROC>::value, "dialog procedure");

// What the settings file can give back: its reads stop one byte short of these sizes.
constexpr int PathCharacters = OutputPathSize - 1;
constexpr int TextCharacters = OutputTextSettingSize - 1;
constexpr size_t ShortTemplateCharacters = 24;
constexpr wchar_t Ellipsis = 0x2026;
constexpr int ByteCountTextSize = 32;
constexpr int FirstHistoryOutput = 1;  // output 1 has no Append

struct EncodingChoice {
  OutputEncoding encoding;
  const wchar_t* shown;       // in the combo box
  const wchar_t* inList;      // in the list's column
  const char* keyValue;       // as stored
};

// In the combo box's order.
const EncodingChoice Encodings[] = {
    {OutputEncoding::Ansi, L"ANSI", L"ANSI", "ANSI"},
    {OutputEncoding::Utf8, L"UTF-8", L"UTF-8", "UTF-8"},
    {OutputEncoding::Utf8WithBom, L"UTF-8 with byte-order mark", L"UTF-8-BOM", "UTF-8-BOM"},
};

struct Placeholder {
  int button;
  const wchar_t* text;
};

const Placeholder Placeholders[] = {
    {IDC_INSERT_TITLE, L"{title}"}, {IDC_INSERT_ARTIST, L"{artist}"}, {IDC_INSERT_ALBUM, L"{album}"},
    {IDC_INSERT_DATE, L"{date}"},   {IDC_INSERT_TIME, L"{time}"},
};

struct ListColumn {
  const wchar_t* title;
  int width;  // in dialog units, so it scales with the font
};

enum Column { NumberColumn, FileColumn, TemplateColumn, EncodingColumn, AppendColumn };

const ListColumn Columns[] = {{L"#", 12}, {L"File", 132}, {L"Template", 90}, {L"Encoding", 46}, {L"Append", 34}};

// One output as the dialog edits it.
struct OutputFields {
  bool on;
  wchar_t path[OutputPathSize];
  wchar_t format[OutputTextSettingSize];
  int encoding;  // index into Encodings
  wchar_t stopText[OutputTextSettingSize];
  bool append;
};

// The one dialog open at a time: every output's edits, kept until OK or Cancel.
struct OutputsSession {
  HWND owner;
  const PluginSettings* settings;  // as loaded: what the fields start from
  int current;   // the output the controls show
  bool showing;  // the controls are being filled: their notifications are no edits
  OutputFields outputs[OutputCount];
};

OutputsSession Session;

// Fixed buffers for the preview.
wchar_t PreviewText[OutputFileLimit + 1];
OutputSettingsRecord PreviewRecord;

// Paths are opened through the ANSI code page, so they are stored in it.
void WideToAnsiPath(const wchar_t* wide, char* path, int size) {
  if (WideCharToMultiByte(CP_ACP, 0, wide, -1, path, size, nullptr, nullptr) <= 0) path[0] = '\0';
}

int EncodingIndex(OutputEncoding encoding) {
  for (int i = 0; i < static_cast<int>(sizeof Encodings / sizeof Encodings[0]); ++i) {
    if (Encodings[i].encoding == encoding) return i;
  }
  return 0;
}

void TakeLoadedSettings() {
  for (int i = 0; i < OutputCount; ++i) {
    const OutputSettingsRecord& loaded = Session.settings->outputs[i];
    OutputFields& fields = Session.outputs[i];
    fields.on = loaded.WriteEnabled;
    if (MultiByteToWideChar(CP_ACP, 0, loaded.OutputPath, -1, fields.path, OutputPathSize) <= 0) fields.path[0] = L'\0';
    StoredTextToWide(loaded.Format, fields.format, OutputTextSettingSize);
    fields.encoding = EncodingIndex(loaded.Encoding);
    StoredTextToWide(loaded.StopText, fields.stopText, OutputTextSettingSize);
    fields.append = loaded.Append;
  }
}

// The record the settings file would load for the fields: the preview's input.
void BuildRecord(const OutputFields& fields, int index, OutputSettingsRecord& record) {
  WideToAnsiPath(fields.path, record.OutputPath, sizeof record.OutputPath);
  record.WriteEnabled = fields.on && record.OutputPath[0] != '\0';
  record.Encoding = Encodings[fields.encoding].encoding;
  WideToStoredText(fields.format, record.Format, sizeof record.Format);
  if (record.Format[0] == '\0') CopyTextBounded(record.Format, sizeof record.Format, DefaultOutputTemplate);
  WideToStoredText(fields.stopText, record.StopText, sizeof record.StopText);
  record.Append = index >= FirstHistoryOutput && fields.append;
}

HWND List(HWND dialog) { return GetDlgItem(dialog, IDC_OUTPUTS_LIST); }

void SetCell(HWND dialog, int row, int column, const wchar_t* text) {
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text);
  SendMessageW(List(dialog), LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

void ShowRow(HWND dialog, int index) {
  const OutputFields& fields = Session.outputs[index];
  SetCell(dialog, index, FileColumn, fields.on && fields.path[0] != L'\0' ? fields.path : L"off");
  // A long template ends in an ellipsis where it is cut.
  wchar_t shortened[ShortTemplateCharacters + 1];
  size_t length = wcsnlen(fields.format, ShortTemplateCharacters + 1);
  if (length > ShortTemplateCharacters) {
    wmemcpy(shortened, fields.format, ShortTemplateCharacters - 1);
    shortened[ShortTemplateCharacters - 1] = Ellipsis;
    length = ShortTemplateCharacters;
  } else {
    wmemcpy(shortened, fields.format, length);
  }
  shortened[length] = L'\0';
  SetCell(dialog, index, TemplateColumn, shortened);
  SetCell(dialog, index, EncodingColumn, Encodings[fields.encoding].inList);
  SetCell(dialog, index, AppendColumn, index < FirstHistoryOutput ? L"" : fields.append ? L"yes" : L"no");
}

void AddListRows(HWND dialog) {
  HWND list = List(dialog);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  for (int column = 0; column < static_cast<int>(sizeof Columns / sizeof Columns[0]); ++column) {
    RECT width = {0, 0, Columns[column].width, 0};
    MapDialogRect(dialog, &width);
    LVCOLUMNW entry = {};
    entry.mask = LVCF_TEXT | LVCF_WIDTH;
    entry.pszText = const_cast<wchar_t*>(Columns[column].title);
    entry.cx = width.right;
    SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&entry));
  }
  for (int index = 0; index < OutputCount; ++index) {
    wchar_t number[2] = {static_cast<wchar_t>(L'1' + index), L'\0'};
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = number;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    ShowRow(dialog, index);
  }
}

void ShowByteCount(HWND dialog, size_t count) {
  wchar_t text[ByteCountTextSize];
  wsprintfW(text, count == 1 ? L"%u byte" : L"%u bytes", static_cast<unsigned>(count));
  SetDlgItemTextW(dialog, IDC_OUTPUT_BYTES, text);
}

// The file's bytes read back as text: a multi-line edit shows each CR LF as a new line.
// A UTF-8 output whose text could not be converted holds ANSI bytes instead.
void ShowPreview(HWND dialog) {
  BuildRecord(Session.outputs[Session.current], Session.current, PreviewRecord);
  const char* bytes = nullptr;
  const size_t count = PreviewOutputBytes(PreviewRecord, &bytes);
  const char* text = bytes;
  size_t length = count;
  int shown = 0;
  if (PreviewRecord.Encoding != OutputEncoding::Ansi) {
    if (PreviewRecord.Encoding == OutputEncoding::Utf8WithBom && length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
      text += 3;
      length -= 3;
    }
    shown = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), PreviewText,
                                OutputFileLimit);
  }
  if (shown <= 0) {
    shown = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), PreviewText, OutputFileLimit);
  }
  PreviewText[shown > 0 ? shown : 0] = L'\0';
  SetDlgItemTextW(dialog, IDC_OUTPUT_PREVIEW, PreviewText);
  ShowByteCount(dialog, count);
}

void Check(HWND dialog, int control, bool on) { CheckDlgButton(dialog, control, on ? BST_CHECKED : BST_UNCHECKED); }

bool IsChecked(HWND dialog, int control) { return IsDlgButtonChecked(dialog, control) == BST_CHECKED; }

// Fills the controls with one output's fields.
void ShowOutput(HWND dialog, int index) {
  const OutputFields& fields = Session.outputs[index];
  Session.current = index;
  Session.showing = true;
  Check(dialog, IDC_OUTPUT_ON, fields.on);
  SetDlgItemTextW(dialog, IDC_OUTPUT_FILE, fields.path);
  SetDlgItemTextW(dialog, IDC_OUTPUT_TEMPLATE, fields.format);
  SendDlgItemMessageW(dialog, IDC_OUTPUT_ENCODING, CB_SETCURSEL, fields.encoding, 0);
  SetDlgItemTextW(dialog, IDC_OUTPUT_STOP_TEXT, fields.stopText);
  Check(dialog, IDC_OUTPUT_APPEND, index >= FirstHistoryOutput && fields.append);
  EnableWindow(GetDlgItem(dialog, IDC_OUTPUT_APPEND), index >= FirstHistoryOutput);
  Session.showing = false;
  ShowPreview(dialog);
}

void SelectRow(HWND dialog, int index) {
  LVITEMW item = {};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(List(dialog), LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
}

INT_PTR OnInitDialog(HWND dialog) {
  CenterOverOwner(dialog, Session.owner);
  TakeLoadedSettings();
  SendDlgItemMessageW(dialog, IDC_OUTPUT_FILE, EM_LIMITTEXT, PathCharacters, 0);
  SendDlgItemMessageW(dialog, IDC_OUTPUT_TEMPLATE, EM_LIMITTEXT, TextCharacters, 0);
  SendDlgItemMessageW(dialog, IDC_OUTPUT_STOP_TEXT, EM_LIMITTEXT, TextCharacters, 0);
  for (const EncodingChoice& choice : Encodings) {
    SendDlgItemMessageW(dialog, IDC_OUTPUT_ENCODING, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.shown));
  }
  AddListRows(dialog);
  ShowOutput(dialog, 0);
  SelectRow(dialog, 0);
  return TRUE;
}

// Stores one edit control's text into the current output's field.
void TakeText(HWND dialog, int control, wchar_t* field, int size) {
  if (GetDlgItemTextW(dialog, control, field, size) == 0) field[0] = L'\0';
}

void OnFieldChanged(HWND dialog, int control) {
  OutputFields& fields = Session.outputs[Session.current];
  switch (control) {
    case IDC_OUTPUT_ON:
      fields.on = IsChecked(dialog, IDC_OUTPUT_ON);
      break;
    case IDC_OUTPUT_FILE:
      TakeText(dialog, control, fields.path, OutputPathSize);
      break;
    case IDC_OUTPUT_TEMPLATE:
      TakeText(dialog, control, fields.format, OutputTextSettingSize);
      break;
    case IDC_OUTPUT_ENCODING: {
      LRESULT chosen = SendDlgItemMessageW(dialog, control, CB_GETCURSEL, 0, 0);
      if (chosen >= 0 && chosen < static_cast<LRESULT>(sizeof Encodings / sizeof Encodings[0])) {
        fields.encoding = static_cast<int>(chosen);
      }
      break;
    }
    case IDC_OUTPUT_STOP_TEXT:
      TakeText(dialog, control, fields.stopText, OutputTextSettingSize);
      break;
    case IDC_OUTPUT_APPEND:
      fields.append = IsChecked(dialog, IDC_OUTPUT_APPEND);
      break;
    default:
      return;
  }
  ShowRow(dialog, Session.current);
  ShowPreview(dialog);
}

// Puts the placeholder where the caret was, and the caret after it, back in the template.
void OnInsert(HWND dialog, const wchar_t* placeholder) {
  HWND edit = GetDlgItem(dialog, IDC_OUTPUT_TEMPLATE);
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(placeholder));
  DWORD caret = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
  // Focus through the dialog manager keeps OK the default button; it selects the
  // whole text, so the caret is put back after.
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
  SendMessageW(edit, EM_SETSEL, caret, caret);
}

void OnBrowse(HWND dialog) {
  char path[MAX_PATH];
  ChooseOutputFile(dialog, path);
  if (path[0] == '\0') return;
  wchar_t wide[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) <= 0) return;
  SetDlgItemTextW(dialog, IDC_OUTPUT_FILE, wide);
}

// Every key of the output, as typed: an empty template is stored empty (it loads as the default).
void StoreOutput(int index) {
  const char* section = OutputSection(index);
  const OutputFields& fields = Session.outputs[index];
  char path[OutputPathSize];
  char text[OutputTextSettingSize];
  WriteFlag(section, SettingsKey::WriteToFile, fields.on);
  WideToAnsiPath(fields.path, path, sizeof path);
  WriteSetting(section, SettingsKey::FilePath, path);
  WriteSetting(section, SettingsKey::Encoding, Encodings[fields.encoding].keyValue);
  WideToStoredText(fields.format, text, sizeof text);
  WriteSetting(section, SettingsKey::Format, text);
  WideToStoredText(fields.stopText, text, sizeof text);
  WriteSetting(section, SettingsKey::StopText, text);
  if (index >= FirstHistoryOutput) WriteFlag(section, SettingsKey::Append, fields.append);
}

void OnOk(HWND dialog) {
  for (int index = 0; index < OutputCount; ++index) StoreOutput(index);
  LoadOutputSettings();
  RefreshOutputFiles(*Session.settings);
  EndDialog(dialog, IDOK);
}

void OnCancel(HWND dialog) { EndDialog(dialog, IDCANCEL); }

INT_PTR OnCommand(HWND dialog, WORD id, WORD notice) {
  for (const Placeholder& placeholder : Placeholders) {
    if (id == placeholder.button && notice == BN_CLICKED) {
      OnInsert(dialog, placeholder.text);
      return TRUE;
    }
  }
  switch (id) {
    case IDOK:
      OnOk(dialog);
      break;
    case IDCANCEL:
      OnCancel(dialog);
      break;
    case IDC_OUTPUT_BROWSE:
      OnBrowse(dialog);
      break;
    case IDC_OUTPUT_ON:
    case IDC_OUTPUT_APPEND:
      if (notice == BN_CLICKED && !Session.showing) OnFieldChanged(dialog, id);
      break;
    case IDC_OUTPUT_FILE:
    case IDC_OUTPUT_TEMPLATE:
    case IDC_OUTPUT_STOP_TEXT:
      if (notice == EN_CHANGE && !Session.showing) OnFieldChanged(dialog, id);
      break;
    case IDC_OUTPUT_ENCODING:
      if (notice == CBN_SELCHANGE && !Session.showing) OnFieldChanged(dialog, id);
      break;
    default:
      break;
  }
  return TRUE;
}

INT_PTR OnNotify(HWND dialog, const NMHDR* header) {
  if (header->idFrom != IDC_OUTPUTS_LIST || header->code != LVN_ITEMCHANGED) return FALSE;
  const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(header);
  const bool selected = (change->uNewState & LVIS_SELECTED) != 0 && (change->uOldState & LVIS_SELECTED) == 0;
  if (selected && change->iItem >= 0 && change->iItem < OutputCount && change->iItem != Session.current) {
    ShowOutput(dialog, change->iItem);
  }
  return TRUE;
}

INT_PTR CALLBACK OutputsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog);
    case WM_COMMAND:
      return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY:
      return OnNotify(dialog, reinterpret_cast<const NMHDR*>(lParam));
    case WM_CLOSE:
      OnCancel(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool OpenOutputsDialog(HWND owner, const PluginSettings& settings) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  Session = OutputsSession{};
  Session.owner = owner;
  Session.settings = &settings;
  const INT_PTR ended =
      DialogBoxParamW(ThisModule(), MAKEINTRESOURCEW(IDD_OUTPUTS), owner, OutputsDialogProc, 0);
  return ended == IDOK;
}
