; The Halvex installer: the tray program, its device library and the firmware upgrade tool into
; "Program Files\Halvex", a Start-menu entry, and (on by default) a start at logon. The uninstaller
; removes what the installer put in place and keeps the user's settings (HKCU\SOFTWARE\Halvex).
;
; makensis -DHALVEX_EXE=... -DLIBRARY_DLL=... [-DUPGRADE_EXE=...] -DOUT_FILE=... installer/Halvex.nsi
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
; Program Files and the machine's logon entry need an administrator; Halvex itself runs as the user.
RequestExecutionLevel admin
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Halvex"
VIAddVersionKey "CompanyName" "Halvex"
VIAddVersionKey "FileDescription" "Halvex setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Halvex"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvex"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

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

Section "Halvex" SecProgram
  SectionIn RO
  SetShellVarContext all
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
  WriteRegStr HKLM "${RUN_KEY}" "Halvex" '"$INSTDIR\Halvex.exe"'
SectionEnd

LangString DESC_SecProgram ${LANG_ENGLISH} "The tray program, its device library and the firmware upgrade tool."
LangString DESC_SecLogon ${LANG_ENGLISH} "Start Halvex whenever a user logs on."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_SecProgram)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecLogon} $(DESC_SecLogon)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetShellVarContext all
  Delete "$INSTDIR\Halvex.exe"
  Delete "$INSTDIR\8317TR.dll"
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
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Halvex\Halvex.lnk"
  RMDir "$SMPROGRAMS\Halvex"
  DeleteRegValue HKLM "${RUN_KEY}" "Halvex"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
