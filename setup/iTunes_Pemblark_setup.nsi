; The setup program: finds the player's folder, refuses a player that cannot load
; the 32-bit plug-in, puts the DLL into the player's Plug-Ins folder with an
; uninstaller, and registers both in the list of installed programs.
;
; Built by CMake, which defines:
;   VERSION    the project's version, e.g. 1.3.0
;   PUBLISHER  the maker's name; COPYRIGHT the copyright line (both from identity.h)
;   PLUGIN_DLL the DLL to install; OUTFILE the setup program to write
;   TARGET     x86-unicode for the release; amd64-unicode for the x86-64 test build
;
; Silent mode (/S, with /D=<the player's folder>) ends with one of these exit codes.
!define EXIT_INSTALLED 0
!define EXIT_NO_PLAYER 3        ; no iTunes.exe in the folder, or not a program
!define EXIT_PLAYER_NOT_32BIT 4 ; the player is a 64-bit program (or not for x86)
!define EXIT_PLAYER_RUNNING 5   ; the player is running
!define EXIT_NOT_WRITTEN 6      ; the Plug-Ins folder could not be written

Unicode true
Target ${TARGET}
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "iTunes Pemblark"
!define PLUGIN_FILE "iTunes_Pemblark.dll"
!define SETTINGS_FILE "iTunes_Pemblark_Settings.ini"
!define USER_SETTINGS_FOLDER "iTunes Pemblark"
!define UNINSTALLER_FILE "iTunes_Pemblark_Uninstall.exe"
!define PLAYER_PROGRAM "iTunes.exe"
!define PLAYER_WINDOW_CLASS "iTunes"
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\iTunes.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\iTunes Pemblark"
!define MACHINE_I386 0x014C
!define MACHINE_AMD64 0x8664
!define MACHINE_ARM64 0xAA64
!define UNREADABLE 0

Name "${PRODUCT} ${VERSION}"
Caption "${PRODUCT} ${VERSION} Setup"
UninstallCaption "${PRODUCT} ${VERSION} Uninstall"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
InstallDir ""
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

Var Refusal          ; why the chosen folder cannot take the plug-in, or empty
Var RefusalCode      ; the exit code that goes with it
Var FallbackFolder   ; a player folder found whose player is not 32-bit
Var UsualFolder32    ; where the 32-bit player is installed by default
Var UsualFolder64    ; where the 64-bit player is, on 64-bit Windows

!define MUI_WELCOMEPAGE_TEXT "This puts ${PRODUCT} ${VERSION} into the Plug-Ins folder of iTunes.$\r$\n$\r$\n${PRODUCT} needs the 32-bit iTunes for Windows: the 64-bit iTunes cannot load it. Setup checks which one you have.$\r$\n$\r$\nClose iTunes before you continue: it loads plug-ins only when it starts."
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_HEADER_TEXT "Choose the iTunes folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose the 32-bit iTunes that is to use ${PRODUCT}."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup will put ${PRODUCT} into the Plug-Ins folder of the iTunes in the folder below. It must be the folder that holds iTunes.exe. To use another iTunes, choose Browse and select its folder."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "The iTunes folder"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE LeavePlayerFolderPage
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${PRODUCT} is in the Plug-Ins folder of iTunes.$\r$\n$\r$\nStart iTunes, then right-click the top strip of its window for the plug-in's menu."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The machine field of the PE header of the program $R9, in $R8: MACHINE_I386 and
; the like, or UNREADABLE when the file is not a Windows program.
Function ReadProgramMachine
  StrCpy $R8 ${UNREADABLE}
  ClearErrors
  FileOpen $R7 "$R9" r
  IfErrors done
  FileReadByte $R7 $R6
  FileReadByte $R7 $R5
  ${If} ${Errors}
  ${OrIf} $R6 <> 0x4D   ; M
  ${OrIf} $R5 <> 0x5A   ; Z
    Goto close
  ${EndIf}
  ; The header's offset: four bytes, little-endian, at 0x3C.
  FileSeek $R7 0x3C SET
  FileReadByte $R7 $R6
  FileReadByte $R7 $R5
  FileReadByte $R7 $R4
  FileReadByte $R7 $R3
  ${If} ${Errors}
  ${OrIf} $R3 <> 0      ; no real program puts its header beyond 16 MB
    Goto close
  ${EndIf}
  IntOp $R5 $R5 << 8
  IntOp $R4 $R4 << 16
  IntOp $R6 $R6 | $R5
  IntOp $R6 $R6 | $R4
  FileSeek $R7 $R6 SET
  FileReadByte $R7 $R3
  FileReadByte $R7 $R4
  FileReadByte $R7 $R5
  FileReadByte $R7 $R6
  ${If} ${Errors}
  ${OrIf} $R3 <> 0x50   ; P
  ${OrIf} $R4 <> 0x45   ; E
  ${OrIf} $R5 <> 0
  ${OrIf} $R6 <> 0
    Goto close
  ${EndIf}
  FileReadByte $R7 $R5
  FileReadByte $R7 $R6
  ${IfNot} ${Errors}
    IntOp $R6 $R6 << 8
    IntOp $R8 $R5 | $R6
  ${EndIf}
close:
  FileClose $R7
done:
FunctionEnd

; Whether the folder $INSTDIR can take the plug-in: sets $Refusal to the reason and
; $RefusalCode to the exit code, or to "" and EXIT_INSTALLED when it can.
Function CheckPlayerFolder
  StrCpy $Refusal ""
  StrCpy $RefusalCode ${EXIT_INSTALLED}
  StrCpy $R9 "$INSTDIR\${PLAYER_PROGRAM}"
  ${IfNot} ${FileExists} "$R9"
    StrCpy $Refusal "There is no ${PLAYER_PROGRAM} in $INSTDIR.$\r$\n$\r$\nChoose the folder where iTunes is installed, usually $UsualFolder32. Nothing was installed."
    StrCpy $RefusalCode ${EXIT_NO_PLAYER}
    Return
  ${EndIf}
  Call ReadProgramMachine
  ${If} $R8 = ${MACHINE_I386}
    Return
  ${ElseIf} $R8 = ${UNREADABLE}
    StrCpy $Refusal "$R9 is not a Windows program.$\r$\n$\r$\nChoose the folder where iTunes is installed. Nothing was installed."
    StrCpy $RefusalCode ${EXIT_NO_PLAYER}
  ${ElseIf} $R8 = ${MACHINE_AMD64}
  ${OrIf} $R8 = ${MACHINE_ARM64}
    StrCpy $Refusal "The iTunes in $INSTDIR is a 64-bit program and cannot load a 32-bit plug-in.$\r$\n$\r$\n${PRODUCT} works only with the 32-bit iTunes for Windows. Nothing was installed."
    StrCpy $RefusalCode ${EXIT_PLAYER_NOT_32BIT}
  ${Else}
    StrCpy $Refusal "The iTunes in $INSTDIR is not a 32-bit x86 program and cannot load this plug-in.$\r$\n$\r$\n${PRODUCT} works only with the 32-bit iTunes for Windows. Nothing was installed."
    StrCpy $RefusalCode ${EXIT_PLAYER_NOT_32BIT}
  ${EndIf}
FunctionEnd

; The player reads its plug-ins only when it starts, and holds the DLL while it
; runs: both setup and removal wait until it is closed. Silent, they give up.
!macro WAIT_FOR_PLAYER_CLOSED un
Function ${un}WaitForPlayerClosed
  ${Do}
    FindWindow $R0 "${PLAYER_WINDOW_CLASS}"
    ${If} $R0 = 0
      Return
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel ${EXIT_PLAYER_RUNNING}
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "iTunes is running. It loads plug-ins only when it starts.$\r$\n$\r$\nClose iTunes, then choose Retry." IDRETRY retry
    SetErrorLevel ${EXIT_PLAYER_RUNNING}
    Quit
  retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PLAYER_CLOSED ""
!insertmacro WAIT_FOR_PLAYER_CLOSED "un."

; The folder that App Paths names for the player in the current registry view, in $R9.
Function ReadAppPath
  ReadRegStr $R9 HKLM "${APP_PATHS_KEY}" ""
  ${If} $R9 != ""
    StrCpy $R0 $R9 1
    ${If} $R0 == '"'
      StrCpy $R9 $R9 "" 1
      StrCpy $R9 $R9 -1
    ${EndIf}
    ${GetParent} "$R9" $R9
  ${Else}
    ReadRegStr $R9 HKLM "${APP_PATHS_KEY}" "Path"
    StrCpy $R0 $R9 1 -1
    ${If} $R0 == ";"
      StrCpy $R9 $R9 -1
    ${EndIf}
  ${EndIf}
  StrCpy $R0 $R9 1 -1
  ${If} $R0 == "\"
    StrCpy $R9 $R9 -1
  ${EndIf}
FunctionEnd

; Takes the folder $R9 if its player is 32-bit and none was taken yet; keeps the
; first other player's folder as the fallback.
Function ConsiderPlayerFolder
  ${If} $INSTDIR != ""
  ${OrIf} $R9 == ""
  ${OrIfNot} ${FileExists} "$R9\${PLAYER_PROGRAM}"
    Return
  ${EndIf}
  Push $R9
  StrCpy $R9 "$R9\${PLAYER_PROGRAM}"
  Call ReadProgramMachine
  Pop $R9
  ${If} $R8 = ${MACHINE_I386}
    StrCpy $INSTDIR $R9
  ${ElseIf} $FallbackFolder == ""
    StrCpy $FallbackFolder $R9
  ${EndIf}
FunctionEnd

; The default folders of the two players, from the environment (as the same script,
; built as a 64-bit program for tests, would get them wrong from its own constants).
Function FindUsualFolders
  ReadEnvStr $R0 "ProgramFiles(x86)"
  ${If} $R0 == ""
    ReadEnvStr $R0 "ProgramFiles"  ; 32-bit Windows: one Program Files
  ${EndIf}
  StrCpy $UsualFolder32 "$R0\iTunes"
  ReadEnvStr $R0 "ProgramW6432"
  ${If} $R0 == ""
    ReadEnvStr $R0 "ProgramFiles"
  ${EndIf}
  StrCpy $UsualFolder64 "$R0\iTunes"
FunctionEnd

; The player's folder: where App Paths says, in the 32-bit registry view and then the
; 64-bit one (one shared key on most systems), then the usual folders. A 32-bit
; player wins; otherwise the first player found, so the user is told why it cannot
; be used; otherwise the usual folder.
Function FindPlayerFolder
  StrCpy $FallbackFolder ""
  SetRegView 32
  Call ReadAppPath
  Call ConsiderPlayerFolder
  SetRegView 64  ; the same key again on 32-bit Windows
  Call ReadAppPath
  Call ConsiderPlayerFolder
  SetRegView default
  StrCpy $R9 $UsualFolder32
  Call ConsiderPlayerFolder
  StrCpy $R9 $UsualFolder64
  Call ConsiderPlayerFolder
  ${If} $INSTDIR == ""
    StrCpy $INSTDIR $FallbackFolder
  ${EndIf}
  ${If} $INSTDIR == ""
    StrCpy $INSTDIR $UsualFolder32
  ${EndIf}
FunctionEnd

Function .onInit
  Call FindUsualFolders
  ${If} $INSTDIR == ""
    Call FindPlayerFolder
  ${EndIf}
  ${If} ${Silent}
    Call CheckPlayerFolder
    ${If} $RefusalCode <> ${EXIT_INSTALLED}
      SetErrorLevel $RefusalCode
      Quit
    ${EndIf}
    Call WaitForPlayerClosed
  ${EndIf}
FunctionEnd

Function LeavePlayerFolderPage
  Call CheckPlayerFolder
  ${If} $RefusalCode <> ${EXIT_INSTALLED}
    MessageBox MB_OK|MB_ICONSTOP "$Refusal"
    Abort
  ${EndIf}
  Call WaitForPlayerClosed
FunctionEnd

; Ends a setup that could not write into the Plug-Ins folder, with no entry in the
; list of programs, no uninstaller, and the folder removed again if it is empty.
Function GiveUpUnwritten
  Delete "$INSTDIR\Plug-Ins\${UNINSTALLER_FILE}"
  SetOutPath "$INSTDIR"
  RMDir "$INSTDIR\Plug-Ins"
  MessageBox MB_OK|MB_ICONSTOP "Setup could not write to $INSTDIR\Plug-Ins. Close iTunes and run setup as an administrator." /SD IDOK
  SetErrorLevel ${EXIT_NOT_WRITTEN}
  Abort
FunctionEnd

Section "-Plug-in" PluginSection
  SetOutPath "$INSTDIR\Plug-Ins"
  ClearErrors
  SetOverwrite on
  File "${PLUGIN_DLL}"
  ${If} ${Errors}
    Call GiveUpUnwritten
  ${EndIf}
  WriteUninstaller "$INSTDIR\Plug-Ins\${UNINSTALLER_FILE}"
  ${If} ${Errors}
    Call GiveUpUnwritten
  ${EndIf}

  SectionGetSize ${PluginSection} $R0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} (plug-in for iTunes)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $R0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR\Plug-Ins"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Plug-Ins\${UNINSTALLER_FILE}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Plug-Ins\${UNINSTALLER_FILE}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The uninstaller lives in the Plug-Ins folder, so there $INSTDIR is that folder.
Section "Uninstall"
  SetAutoClose true
  Call un.WaitForPlayerClosed
  Delete "$INSTDIR\${PLUGIN_FILE}"
  ${If} ${FileExists} "$INSTDIR\${PLUGIN_FILE}"
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR\${PLUGIN_FILE} could not be removed. Close iTunes and try again as an administrator." /SD IDOK
    SetErrorLevel ${EXIT_NOT_WRITTEN}
    Abort
  ${EndIf}

  MessageBox MB_YESNO|MB_ICONQUESTION "Delete your ${PRODUCT} settings too?$\r$\n$\r$\nChoose No to keep them for a later install." /SD IDNO IDNO keep_settings
    Delete "$INSTDIR\${SETTINGS_FILE}"
    SetShellVarContext current
    Delete "$APPDATA\${USER_SETTINGS_FOLDER}\${SETTINGS_FILE}"
    RMDir "$APPDATA\${USER_SETTINGS_FOLDER}"
  keep_settings:

  Delete "$INSTDIR\${UNINSTALLER_FILE}"
  ; The entry names the last folder installed into: another player's stays listed.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}
  SetOutPath "$TEMP"
  RMDir "$INSTDIR"
SectionEnd
