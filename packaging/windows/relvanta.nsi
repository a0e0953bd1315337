; The Relvanta installer for 64-bit Windows. make-package.cmake passes:
;   VERSION    the program's version (1.0.0)
;   SOURCE     the package folder: the programs, their DLLs and plugins, the texts
;   FILES_NSH  the uninstaller's Delete and RMDir lines for those files
;   NOTICES    the licence texts, shown as the licence page
;   ICON       the program's icon
;   PATH_ENTRY path-entry.exe, which changes the PATH for the installer and the uninstaller
;   OUTFILE    the installer to write
;
; For the current user by default (%LOCALAPPDATA%\Programs\Relvanta, no
; administrator rights, everything under HKCU); for everyone on the computer
; with /ALLUSERS or the first page's choice (administrators only, under
; Program Files and HKLM). Switches: /S silent, /ALLUSERS, /CURRENTUSER,
; /ADDTOPATH (relvanta-extract on the PATH), /D=folder (last, unquoted).
; The uninstaller keeps the user's settings, saved password and reports
; unless asked (its first page, or /REMOVEUSERDATA).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
; Administrators are asked to elevate (a per-machine install needs it); a
; standard user runs as they are.
RequestExecutionLevel highest

!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include nsDialogs.nsh
!include Sections.nsh

!define PRODUCT "Relvanta"
!define PUBLISHER "Relvanta"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Relvanta"
!define APP_PATHS "Software\Microsoft\Windows\CurrentVersion\App Paths"
; What the programs keep of each user's (settings/): the settings store's key
; (organisation and application), the password's generic credential; and the
; reports an earlier window kept (QStandardPaths' AppLocalDataLocation, which
; app/RunReport.cpp clears after a saved run).
!define SETTINGS_KEY "Software\QVR_CLFY2QVR"
!define SETTINGS_STORE "Software\QVR_CLFY2QVR\QVR_CLFY2QVR"
!define PASSWORD_TARGET "QVR_CLFY2QVR/PWD"
!define DATA_FOLDER "relvanta"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
; No InstallDir: $INSTDIR is empty unless /D= gave it, and .onInit then
; picks the folder of the chosen kind of install.
ShowInstDetails hide
ShowUninstDetails hide
LicenseData "${NOTICES}"
LicenseText "Relvanta is under the MIT License; the libraries it ships are under the licences below." "I &Agree"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 The Relvanta authors. MIT License."

Var allUsers      ; 1: for everyone on the computer
Var chosenDir     ; 1: /D= named the folder
Var isAdmin
Var radioUser
Var radioAll
Var removeUserData ; 1: the uninstaller removes the user's settings, password and reports
Var checkUserData

Page license
Page custom modePage modePageLeave
Page components
Page directory
Page instfiles
UninstPage custom un.userDataPage un.userDataPageLeave
UninstPage uninstConfirm
UninstPage instfiles

!macro SetContext
  ${If} $allUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

Function defaultFolder
  ${If} $chosenDir == 1
    Return
  ${EndIf}
  ${If} $allUsers == 1
    StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
  ${Else}
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
  ${EndIf}
FunctionEnd

Function modePage
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "Install Relvanta for:"
  Pop $0
  ${NSD_CreateRadioButton} 10u 30u 100% 12u "Only &me (no administrator rights needed)"
  Pop $radioUser
  ${NSD_CreateRadioButton} 10u 46u 100% 12u "&Anyone who uses this computer (administrators only)"
  Pop $radioAll
  ${If} $isAdmin != 1
    EnableWindow $radioAll 0
  ${EndIf}
  ${If} $allUsers == 1
    ${NSD_Check} $radioAll
  ${Else}
    ${NSD_Check} $radioUser
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function modePageLeave
  ${NSD_GetState} $radioAll $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $allUsers 1
  ${Else}
    StrCpy $allUsers 0
  ${EndIf}
  Call defaultFolder
FunctionEnd

; $INSTDIR onto (ACTION add) or off (remove) the PATH of the user (SCOPE user)
; or of the machine (machine), by path-entry.exe (PathEntry.cpp), which the
; installer and the uninstaller carry: it reads and writes the whole value,
; whatever its length, keeps its type, changes only the one entry and
; announces the change. Its exit status is left in $0 (0 changed, 1 nothing
; to change, 2 left as it was), what it did in $1 and in the details.
!macro PathEntry ACTION SCOPE
  InitPluginsDir
  File "/oname=$PLUGINSDIR\path-entry.exe" "${PATH_ENTRY}"
  ; A root folder's backslash would escape the quote after it.
  StrCpy $1 "$INSTDIR"
  StrCpy $2 $1 1 -1
  ${If} $2 == "\"
    StrCpy $1 "$1\"
  ${EndIf}
  Delete "$PLUGINSDIR\path-entry.txt"
  ClearErrors
  ExecWait '"$PLUGINSDIR\path-entry.exe" ${ACTION} ${SCOPE} "$1" "$PLUGINSDIR\path-entry.txt"' $0
  ${If} ${Errors}
    StrCpy $0 2
    StrCpy $1 "The PATH was left as it was: path-entry.exe could not be started."
  ${Else}
    StrCpy $1 ""
    ClearErrors
    FileOpen $2 "$PLUGINSDIR\path-entry.txt" r
    ${IfNot} ${Errors}
      FileReadUTF16LE $2 $1
      FileClose $2
    ${EndIf}
    ${If} $1 == ""
      StrCpy $1 "path-entry.exe ended with status $0."
    ${EndIf}
  ${EndIf}
  DetailPrint "$1"
!macroend

Section "Relvanta" secProgram
  SectionIn RO
  !insertmacro SetContext
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut's working folder is the current output path.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\relvanta.exe" "" "$INSTDIR\relvanta.exe" 0

  ; "relvanta" and "relvanta-extract" from the Run box and start.
  WriteRegStr SHCTX "${APP_PATHS}\relvanta.exe" "" "$INSTDIR\relvanta.exe"
  WriteRegStr SHCTX "${APP_PATHS}\relvanta.exe" "Path" "$INSTDIR"
  WriteRegStr SHCTX "${APP_PATHS}\relvanta-extract.exe" "" "$INSTDIR\relvanta-extract.exe"
  WriteRegStr SHCTX "${APP_PATHS}\relvanta-extract.exe" "Path" "$INSTDIR"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\relvanta.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${secProgram} $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; A PATH that cannot be changed is left as it was: the installer says so
; (silent: in its exit status, 6) and finishes the install.
Section /o "Add relvanta-extract to the PATH" secPath
  ${If} $allUsers == 1
    !insertmacro PathEntry add machine
  ${Else}
    !insertmacro PathEntry add user
  ${EndIf}
  ${If} $0 == 0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 1
  ${ElseIf} $0 != 1
    MessageBox MB_ICONEXCLAMATION "$1$\n$\nRelvanta is installed. To run relvanta-extract by name, add $INSTDIR to the PATH yourself." /SD IDOK
    SetErrorLevel 6
  ${EndIf}
SectionEnd

Function .onInit
  SetRegView 64
  StrCpy $chosenDir 0
  ${If} $INSTDIR != ""
    StrCpy $chosenDir 1
  ${EndIf}
  UserInfo::GetAccountType
  Pop $0
  StrCpy $isAdmin 0
  ${If} $0 == "Admin"
    StrCpy $isAdmin 1
  ${EndIf}

  StrCpy $allUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $allUsers 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CURRENTUSER" $R1
  ${IfNot} ${Errors}
    StrCpy $allUsers 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/ADDTOPATH" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${secPath} ${SF_SELECTED}
  ${EndIf}

  ${If} $allUsers == 1
  ${AndIf} $isAdmin != 1
    MessageBox MB_ICONSTOP "Installing for everyone on this computer needs an administrator. Run the installer as an administrator, or install for yourself only." /SD IDOK
    SetErrorLevel 5
    Quit
  ${EndIf}
  Call defaultFolder
FunctionEnd

Function un.userDataPage
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 56u "Relvanta keeps your settings (HKEY_CURRENT_USER\${SETTINGS_KEY}), your saved password (${PASSWORD_TARGET} in the Credential Manager) and the reports an earlier version kept, for a later install. Import files and other files of yours in the install folder are always kept."
  Pop $0
  ${NSD_CreateCheckbox} 0 64u 100% 12u "&Remove my settings, my saved password and the reports as well"
  Pop $checkUserData
  ${If} $removeUserData == 1
    ${NSD_Check} $checkUserData
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.userDataPageLeave
  ${NSD_GetState} $checkUserData $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $removeUserData 1
  ${Else}
    StrCpy $removeUserData 0
  ${EndIf}
FunctionEnd

; Those of the user who uninstalls; other users keep theirs. Only the
; programs' own: the store's key (its organisation's key only when that is
; left empty), the one credential, the reports by their names.
Function un.removeUserData
  SetShellVarContext current
  DeleteRegKey HKCU "${SETTINGS_STORE}"
  DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}"
  ; CRED_TYPE_GENERIC; ERROR_NOT_FOUND (1168): none was saved.
  System::Call 'advapi32::CredDeleteW(w "${PASSWORD_TARGET}", i 1, i 0) i .r0 ?e'
  Pop $1
  ${If} $0 == 0
  ${AndIf} $1 != 1168
    DetailPrint "The saved password could not be removed (error $1)."
    MessageBox MB_ICONEXCLAMATION "The saved password could not be removed (error $1). Remove ${PASSWORD_TARGET} in the Credential Manager yourself." /SD IDOK
    SetErrorLevel 6
  ${EndIf}
  Delete "$LOCALAPPDATA\${DATA_FOLDER}\reports\report-*.html"
  RMDir "$LOCALAPPDATA\${DATA_FOLDER}\reports"
  RMDir "$LOCALAPPDATA\${DATA_FOLDER}"
  !insertmacro SetContext
FunctionEnd

Function un.onInit
  SetRegView 64
  StrCpy $removeUserData 0
  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/REMOVEUSERDATA" $R1
  ${IfNot} ${Errors}
    StrCpy $removeUserData 1
  ${EndIf}
  ; The kind of install is the one whose uninstall entry names this folder.
  StrCpy $allUsers 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    StrCpy $allUsers 1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !insertmacro SetContext
  ; The entry leaves the PATH only when this install put it there.
  ReadRegDWORD $3 SHCTX "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $3 == 1
    ${If} $allUsers == 1
      !insertmacro PathEntry remove machine
    ${Else}
      !insertmacro PathEntry remove user
    ${EndIf}
    ${If} $0 > 1
      MessageBox MB_ICONEXCLAMATION "$1$\n$\nTake $INSTDIR out of the PATH yourself." /SD IDOK
      SetErrorLevel 6
    ${EndIf}
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !include "${FILES_NSH}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there (an import file) stay.
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${APP_PATHS}\relvanta.exe"
  DeleteRegKey SHCTX "${APP_PATHS}\relvanta-extract.exe"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${If} $removeUserData == 1
    Call un.removeUserData
  ${EndIf}
SectionEnd
