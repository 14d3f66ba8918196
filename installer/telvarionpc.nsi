; The TelvarionPC installer: the program and the command-line tool in Program Files, a
; Start-menu entry and an uninstaller. Built by scripts/windows.sh:
;   makensis -DBIN=<build dir> -DART=<rendered art dir> -DOUT=<setup.exe> -DVERSION=<x.y.z.w>
;     installer/telvarionpc.nsi
; The program keeps its settings beside itself when it may write there, otherwise in
; %APPDATA%\TelvarionPC (Program Files is not writable for a user).
; A 64-bit installer, like the program it installs.
Target amd64-unicode
!include "x64.nsh"

Name "TelvarionPC"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\TelvarionPC"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
Icon "${ART}\128.ico"
UninstallIcon "${ART}\128.ico"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TelvarionPC"

Section "TelvarionPC"
  SetRegView 64
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${BIN}\telvarionpc.exe"
  File "${BIN}\telvarion-cli.exe"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\TelvarionPC"
  CreateShortcut "$SMPROGRAMS\TelvarionPC\TelvarionPC.lnk" "$INSTDIR\telvarionpc.exe"
  CreateShortcut "$SMPROGRAMS\TelvarionPC\Uninstall TelvarionPC.lnk" "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "TelvarionPC"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\telvarionpc.exe"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "Telvarion"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
SectionEnd

; The user's settings (caster list with passwords) stay: they are the user's, not the program's.
Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$INSTDIR\telvarionpc.exe"
  Delete "$INSTDIR\telvarion-cli.exe"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\TelvarionPC\TelvarionPC.lnk"
  Delete "$SMPROGRAMS\TelvarionPC\Uninstall TelvarionPC.lnk"
  RMDir "$SMPROGRAMS\TelvarionPC"
  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
