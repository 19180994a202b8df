; The Halvex installer: the tray program, its device library and the firmware upgrade tool into
; "Program Files\Halvex", a Start-menu entry, and (on by default) a start at logon: a scheduled task that
; starts Halvex for each user who logs on, with the highest rights that user has (the cable's drive needs
; an administrator's; a program in the Run key that asks for them is not started at logon at all).
; A Halvex running in this session is asked to end as its "Exit" does (the main window's close: the link
; closes cleanly) before its files are replaced, and started again afterwards; the uninstaller ends it
; first too. The uninstaller removes what the installer put in place and keeps the user's settings
; (HKCU\SOFTWARE\Halvex).
;
; makensis -DHALVEX_EXE=... -DLIBRARY_DLL=... [-DUPGRADE_EXE=...] [-DICON_FILE=...] -DOUT_FILE=...
;          installer/Halvex.nsi
Unicode true
; A 64-bit installer for 64-bit binaries (and a Windows without 32-bit support).
Target amd64-unicode
!ifndef VERSION
  !define VERSION 1.0.7.1
!endif
!ifndef HALVEX_EXE
  !error "HALVEX_EXE must name the built Halvex.exe"
!endif
!ifndef LIBRARY_DLL
  !error "LIBRARY_DLL must name the built 8317TR.dll"
!endif
!ifndef OUT_FILE
  !define OUT_FILE "Halvex-${VERSION}-setup.exe"
!endif

!include "MUI2.nsh"
!include "x64.nsh"

Name "Halvex ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\Halvex"
; Program Files and the logon task need an administrator; Halvex itself runs as each user, with that
; user's highest rights (its manifest).
RequestExecutionLevel admin
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Halvex"
VIAddVersionKey "CompanyName" "Halvex"
VIAddVersionKey "FileDescription" "Halvex setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Halvex"
!ifdef ICON_FILE
  ; The product's icon, as Halvex.exe's (the modern interface sets both from these). The uninstaller's
  ; must have the same images as the installer's: NSIS writes it over the installer's own.
  !define MUI_ICON "${ICON_FILE}"
  !define MUI_UNICON "${ICON_FILE}"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvex"
; Where versions before 1.0.7.1 started Halvex at logon; the logon task replaces it.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define LOGON_TASK "Halvex"
; The task as registered, kept beside the program for the uninstaller and for whoever looks.
!define LOGON_TASK_FILE "$INSTDIR\Halvex-logon-task.xml"
; Halvex's main window (hidden unless the About window shows): the installer closes it to end Halvex.
!define MAIN_WINDOW_CLASS "HalvexForm"
!define MAIN_WINDOW_CAPTION "About Halvex"

Var HalvexWasRunning

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ; The binaries are 64-bit: their registry entries belong in the 64-bit view.
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; EndHalvex: asks the Halvex of this session to end (its main window's close runs the close steps of
; "Exit": the peer is told, the link and the channel close), then waits until its program file can be
; replaced; $HalvexWasRunning is 1 when one was running. A Halvex of another user's session cannot be
; asked: its busy files are moved aside below and go at the next restart.
!macro END_HALVEX prefix
Function ${prefix}EndHalvex
  StrCpy $HalvexWasRunning 0
  StrCpy $0 0
  ask:
  FindWindow $1 "${MAIN_WINDOW_CLASS}" "${MAIN_WINDOW_CAPTION}"
  StrCmp $1 0 window_gone
  StrCpy $HalvexWasRunning 1
  ; Posted once a round: the close steps run once however often it is asked.
  System::Call "user32::PostMessageW(p r1, i ${WM_CLOSE}, p 0, p 0)"
  IntOp $0 $0 + 1
  IntCmp $0 100 window_gone
  Sleep 200
  Goto ask
  window_gone:
  ; The window goes before the process ends, and only then can its program file be written.
  StrCpy $0 0
  file_busy:
  IfFileExists "$INSTDIR\Halvex.exe" 0 ended
  ClearErrors
  FileOpen $2 "$INSTDIR\Halvex.exe" a
  IfErrors 0 file_free
  IntOp $0 $0 + 1
  IntCmp $0 100 ended
  Sleep 100
  Goto file_busy
  file_free:
  FileClose $2
  ended:
FunctionEnd
!macroend
!insertmacro END_HALVEX ""
!insertmacro END_HALVEX "un."

; MOVE_ASIDE_IF_BUSY FILE: a file still held by a running program is renamed (Windows lets a running
; program's files be renamed, not written) and deleted at the next restart, so the new one can go in.
!macro MOVE_ASIDE_IF_BUSY file
  IfFileExists "${file}" 0 +9
  ClearErrors
  FileOpen $2 "${file}" a
  IfErrors +3
  FileClose $2
  Goto +4
  Delete "${file}.old"
  Rename "${file}" "${file}.old"
  Delete /REBOOTOK "${file}.old"
!macroend

; WriteLogonTask: the task XML (UTF-16, as the Task Scheduler reads it) for $INSTDIR, then registered.
Function WriteLogonTask
  FileOpen $0 "${LOGON_TASK_FILE}" w
  FileWriteUTF16LE /BOM $0 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $0 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $0 '  <RegistrationInfo><Description>Starts Halvex when a user logs on, with the highest rights that user has.</Description></RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $0 '  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>$\r$\n'
  ; Every user (the group Users) in their own session, each with their highest rights.
  FileWriteUTF16LE $0 '  <Principals><Principal id="Users"><GroupId>S-1-5-32-545</GroupId><RunLevel>HighestAvailable</RunLevel></Principal></Principals>$\r$\n'
  ; Each logon its own instance; never stopped for time or battery; normal priority (a task's default
  ; is below normal, too low for a program that forwards keys and mouse moves).
  FileWriteUTF16LE $0 '  <Settings><MultipleInstancesPolicy>Parallel</MultipleInstancesPolicy><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries><StopIfGoingOnBatteries>false</StopIfGoingOnBatteries><ExecutionTimeLimit>PT0S</ExecutionTimeLimit><Priority>4</Priority></Settings>$\r$\n'
  FileWriteUTF16LE $0 '  <Actions Context="Users"><Exec><Command>"$INSTDIR\Halvex.exe"</Command></Exec></Actions>$\r$\n'
  FileWriteUTF16LE $0 '</Task>$\r$\n'
  FileClose $0
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /TN "${LOGON_TASK}" /XML "${LOGON_TASK_FILE}" /F'
  Pop $0
  StrCmp $0 0 +2
  DetailPrint "The logon task could not be registered (schtasks: $0)."
FunctionEnd

Section "Halvex" SecProgram
  SectionIn RO
  SetShellVarContext all
  Call EndHalvex
  !insertmacro MOVE_ASIDE_IF_BUSY "$INSTDIR\Halvex.exe"
  !insertmacro MOVE_ASIDE_IF_BUSY "$INSTDIR\8317TR.dll"
  !insertmacro MOVE_ASIDE_IF_BUSY "$INSTDIR\Halvex_UG.exe"
  ; An older version's logon entry; the task (its section) replaces it.
  DeleteRegValue HKLM "${RUN_KEY}" "Halvex"
  SetOutPath "$INSTDIR"
  File "/oname=Halvex.exe" "${HALVEX_EXE}"
  File "/oname=8317TR.dll" "${LIBRARY_DLL}"
!ifdef UPGRADE_EXE
  File "/oname=Halvex_UG.exe" "${UPGRADE_EXE}"
!endif
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Halvex"
  CreateShortcut "$SMPROGRAMS\Halvex\Halvex.lnk" "$INSTDIR\Halvex.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Halvex"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Halvex"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Halvex.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Start Halvex at logon" SecLogon
  Call WriteLogonTask
SectionEnd

; Last: the Halvex this installer ended comes back, now the new one.
Section "-Start Halvex again"
  StrCmp $HalvexWasRunning 1 0 +2
  Exec '"$INSTDIR\Halvex.exe"'
SectionEnd

LangString DESC_SecProgram ${LANG_ENGLISH} "The tray program, its device library and the firmware upgrade tool."
LangString DESC_SecLogon ${LANG_ENGLISH} "Start Halvex whenever a user logs on, with the highest rights that user has."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_SecProgram)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecLogon} $(DESC_SecLogon)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetShellVarContext all
  Call un.EndHalvex
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "${LOGON_TASK}" /F'
  Pop $0
  Delete "${LOGON_TASK_FILE}"
  ; A file a Halvex of another session still holds goes at the next restart.
  Delete /REBOOTOK "$INSTDIR\Halvex.exe"
  Delete /REBOOTOK "$INSTDIR\8317TR.dll"
  Delete "$INSTDIR\Halvex_UG.exe"
  ; This section runs in a copy of the uninstaller that Uninstall.exe started and then left: until
  ; that process has ended its file cannot go, and on a busy PC it may take a while to end.
  StrCpy $0 0
  delete_uninstaller:
  ClearErrors
  Delete "$INSTDIR\Uninstall.exe"
  IfErrors 0 uninstaller_deleted
  IntOp $0 $0 + 1
  IntCmp $0 100 uninstaller_deleted
  Sleep 100
  Goto delete_uninstaller
  uninstaller_deleted:
  RMDir /REBOOTOK "$INSTDIR"
  Delete "$SMPROGRAMS\Halvex\Halvex.lnk"
  RMDir "$SMPROGRAMS\Halvex"
  DeleteRegValue HKLM "${RUN_KEY}" "Halvex"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
