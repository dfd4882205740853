; Duskhollow setup program: a per-user install that needs no administrator rights.
;
; Built by scripts/windows-setup-program, which passes:
;   -DVERSION=0.7.1                    the launcher's version (x.y.z, optionally -pre or +build)
;   -DSOURCE_DIR=/path/to/exes         the folder of the cross-built executables
;   -DFILES=duskhollow.exe|a.dll|...   the file names in SOURCE_DIR to install, separated by |
;   -DLAUNCHER=duskhollow.exe          optional: the program of the Start-menu entry and of /R
;   -DWIZARD_BITMAP=/path/to/side.bmp  optional: the finish page's 164x314 side picture
;   -DLAUNCHER_VERSION, _ORIGIN, _UPDATE_PUBLIC_KEY, _TEST_HOOKS, _BUILD_TYPE
;                                      optional: the build facts of the launcher inside
;   -DOUTFILE=/path/to/setup.exe
;
; Switches of the setup program:
;   /S        silent: no window at all
;   /P        passive: a progress window only, no questions
;   /UPDATE   update the existing installation: same folder, no questions
;   /R        start the launcher once the installation is done (the self-update passes it)
;   /D=DIR    the install folder (last on the line, unquoted), as for every NSIS setup program
; The uninstaller takes /S. Neither ever touches the player's data under AppData
; (gg.tallowmere.launcher in the roaming and local folders).

Unicode true
; The default 32-bit stub cannot run where only 64-bit Windows programs can (wine64).
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!define PRODUCT "Duskhollow"
!define APP_ID "gg.tallowmere.launcher"
!define PUBLISHER "tallowmere"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; How long a setup program or uninstaller waits for a launcher that is still closing, in 100 ms steps.
!define WAIT_STEPS 300

!ifndef VERSION
  !error "define VERSION (-DVERSION=x.y.z)"
!endif
!ifndef SOURCE_DIR
  !error "define SOURCE_DIR (-DSOURCE_DIR=folder of the executables)"
!endif
!ifndef FILES
  !error "define FILES (-DFILES=name.exe|name.dll|...)"
!endif
!ifndef OUTFILE
  !error "define OUTFILE (-DOUTFILE=setup.exe)"
!endif

; The numeric x.y.z.0 of the version block, from x.y.z[-pre][+build].
!searchparse /noerrors "${VERSION}" "" _V_CORE "-"
!searchparse /noerrors "${_V_CORE}" "" _V_CORE "+"
!searchparse /noerrors "${_V_CORE}" "" _V_MAJOR "." _V_MINOR "." _V_PATCH
!ifndef _V_PATCH
  !error "VERSION must look like x.y.z, not ${VERSION}"
!endif

; _ForEachFile MACRO LIST: inserts MACRO once for every name of the |-separated LIST, at compile time.
!macro _ForEachFile MACRO LIST
  !searchparse /noerrors "${LIST}" "" _FEF_HEAD "|" _FEF_TAIL
  !ifdef _FEF_HEAD
    !define /redef _FEF_NAME "${_FEF_HEAD}"
    !undef _FEF_HEAD
    !ifdef _FEF_TAIL
      !define /redef _FEF_REST "${_FEF_TAIL}"
      !undef _FEF_TAIL
    !else
      !define /redef _FEF_REST ""
    !endif
    !insertmacro ${MACRO} "${_FEF_NAME}"
    !if "${_FEF_REST}" != ""
      !insertmacro _ForEachFile ${MACRO} "${_FEF_REST}"
    !endif
  !endif
!macroend

!macro _InstallFile NAME
  File "${SOURCE_DIR}/${NAME}"
!macroend
!macro _DeleteFile NAME
  Delete "$INSTDIR\${NAME}"
!macroend
!macro _WaitForFile NAME
  StrCpy $R0 "$INSTDIR\${NAME}"
  Call ${_WAIT_FN}
!macroend
!macro _MarkIfShipped NAME
  StrCmp $R1 "${NAME}" 0 +2
  StrCpy $R2 1
!macroend

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An installed copy is updated where it is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
; A file that cannot be written fails the installation instead of being skipped in silence.
AllowSkipFiles off
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

Var Passive   ; /P
Var Update    ; /UPDATE
Var Restart   ; /R, or the finish page's run box

!define MUI_ICON "${__FILEDIR__}/../../icons/duskhollow.ico"
!define MUI_UNICON "${__FILEDIR__}/../../icons/duskhollow.ico"
!define MUI_ABORTWARNING
!ifdef WIZARD_BITMAP
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!endif

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenUnattended
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenUnattended
!ifdef LAUNCHER
  !define MUI_FINISHPAGE_RUN
  !define MUI_FINISHPAGE_RUN_FUNCTION RestartFromFinishPage
!endif
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one used when the system's is none of these, as in the launcher.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Russian"

LangString WaitingForClose ${LANG_ENGLISH} "Waiting for ${PRODUCT} to close..."
LangString WaitingForClose ${LANG_FRENCH} "En attente de la fermeture de ${PRODUCT}..."
LangString WaitingForClose ${LANG_RUSSIAN} "Ожидание закрытия ${PRODUCT}..."
LangString StillRunning ${LANG_ENGLISH} "${PRODUCT} is still running. Close it, then start this program again."
LangString StillRunning ${LANG_FRENCH} "${PRODUCT} est toujours ouvert. Fermez-le, puis relancez ce programme."
LangString StillRunning ${LANG_RUSSIAN} "${PRODUCT} всё ещё запущен. Закройте его и запустите эту программу снова."
LangString RemovingRetired ${LANG_ENGLISH} "Removing files of the previous version"
LangString RemovingRetired ${LANG_FRENCH} "Suppression des fichiers de la version précédente"
LangString RemovingRetired ${LANG_RUSSIAN} "Удаление файлов предыдущей версии"

VIProductVersion "${_V_MAJOR}.${_V_MINOR}.${_V_PATCH}.0"
VIFileVersion "${_V_MAJOR}.${_V_MINOR}.${_V_PATCH}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PUBLISHER}"
; What the launcher inside was built for, read by scripts/publish-update.
!ifdef LAUNCHER_ORIGIN
  VIAddVersionKey /LANG=${LANG_ENGLISH} "LauncherVersion" "${LAUNCHER_VERSION}"
  VIAddVersionKey /LANG=${LANG_ENGLISH} "LauncherOrigin" "${LAUNCHER_ORIGIN}"
  VIAddVersionKey /LANG=${LANG_ENGLISH} "LauncherUpdatePublicKey" "${LAUNCHER_UPDATE_PUBLIC_KEY}"
  VIAddVersionKey /LANG=${LANG_ENGLISH} "LauncherTestHooks" "${LAUNCHER_TEST_HOOKS}"
  VIAddVersionKey /LANG=${LANG_ENGLISH} "LauncherBuildType" "${LAUNCHER_BUILD_TYPE}"
!endif

; Helpers needed by both the setup program and the uninstaller (whose functions carry "un.").
!macro _SharedFunctions PREFIX
  ; $R0: a file that may be a running program. Waits until it can be opened for writing, as the
  ; launcher that started an update exits only once the setup program runs. Gives up after
  ; WAIT_STEPS, which fails the installation before any file was replaced.
  Function ${PREFIX}WaitForFile
    IfFileExists "$R0" 0 done
    StrCpy $R3 0
    retry:
      ClearErrors
      FileOpen $R4 "$R0" a
      IfErrors 0 writable
      ${If} $R3 == 0
        DetailPrint "$(WaitingForClose)"
      ${EndIf}
      IntOp $R3 $R3 + 1
      ${If} $R3 > ${WAIT_STEPS}
        DetailPrint "$(StillRunning)"
        MessageBox MB_OK|MB_ICONSTOP "$(StillRunning)" /SD IDOK
        Abort "$(StillRunning)"
      ${EndIf}
      Sleep 100
      Goto retry
    writable:
      FileClose $R4
    done:
  FunctionEnd

  ; $R0: a |-separated list; out: $R1 its first item, $R0 the rest.
  Function ${PREFIX}NextItem
    StrCpy $R3 0
    scan:
      StrCpy $R4 $R0 1 $R3
      StrCmp $R4 "" last
      StrCmp $R4 "|" cut
      IntOp $R3 $R3 + 1
      Goto scan
    cut:
      StrCpy $R1 $R0 $R3
      IntOp $R3 $R3 + 1
      StrCpy $R0 $R0 "" $R3
      Return
    last:
      StrCpy $R1 $R0
      StrCpy $R0 ""
  FunctionEnd

  ; $R1: a name read from the registry; out: $R2 1 when it is a plain file name that may be
  ; deleted from the install folder, "" otherwise (a damaged value must not reach elsewhere).
  Function ${PREFIX}IsPlainName
    StrCpy $R2 ""
    StrCmp $R1 "" no
    StrCmp $R1 "." no
    StrCmp $R1 ".." no
    StrCpy $R3 0
    scan:
      StrCpy $R4 $R1 1 $R3
      StrCmp $R4 "" yes
      StrCmp $R4 "\" no
      StrCmp $R4 "/" no
      StrCmp $R4 ":" no
      IntOp $R3 $R3 + 1
      Goto scan
    yes:
      StrCpy $R2 1
    no:
  FunctionEnd
!macroend
!insertmacro _SharedFunctions ""
!insertmacro _SharedFunctions "un."

; $R1: a file name; out: $R2 1 when this version installs it (compared without case, as Windows does).
Function IsShipped
  StrCpy $R2 ""
  !insertmacro _ForEachFile _MarkIfShipped "${FILES}"
FunctionEnd

Function .onInit
  StrCpy $Passive 0
  StrCpy $Update 0
  StrCpy $Restart 0
  ${GetParameters} $R0
  ; Each switch stands alone: "/P" must not match "/PORTABLE" and the like.
  ClearErrors
  ${GetOptions} $R0 "/P" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 == ""
    StrCpy $Passive 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/UPDATE" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 == ""
    StrCpy $Update 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/R" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 == ""
    StrCpy $Restart 1
  ${EndIf}
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    ; A progress window that closes by itself.
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipWhenUnattended
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

!ifdef LAUNCHER
Function RestartFromFinishPage
  StrCpy $Restart 1
FunctionEnd
!endif

Section "-${PRODUCT}"
  SetOutPath "$INSTDIR"

  !define /redef _WAIT_FN WaitForFile
  !insertmacro _ForEachFile _WaitForFile "${FILES}"
  StrCpy $R0 "$INSTDIR\${UNINSTALLER}"
  Call WaitForFile

  SetOverwrite on
  !insertmacro _ForEachFile _InstallFile "${FILES}"

  ; Files that an earlier version installed and this one no longer ships.
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "Files"
  ${If} $R0 != ""
    DetailPrint "$(RemovingRetired)"
  ${EndIf}
  ${DoWhile} $R0 != ""
    Call NextItem
    Call IsShipped
    ${If} $R2 != 1
      Call IsPlainName
      ${If} $R2 == 1
        Delete "$INSTDIR\$R1"
      ${EndIf}
    ${EndIf}
  ${Loop}

  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  !ifdef LAUNCHER
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${LAUNCHER}" "" "$INSTDIR\${LAUNCHER}" 0
    !define _DISPLAY_ICON "$INSTDIR\${LAUNCHER}"
  !else
    !define _DISPLAY_ICON "$INSTDIR\${UNINSTALLER}"
  !endif

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "${_DISPLAY_ICON}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Files" "${FILES}"
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$R0"
SectionEnd

Function .onInstSuccess
  !ifdef LAUNCHER
    ${If} $Restart == 1
      Exec '"$INSTDIR\${LAUNCHER}"'
    ${EndIf}
  !endif
FunctionEnd

; A failed update leaves the launcher it could not replace; start that one so the player is not
; left with none.
Function .onInstFailed
  !ifdef LAUNCHER
    ${If} $Restart == 1
    ${AndIf} ${FileExists} "$INSTDIR\${LAUNCHER}"
      Exec '"$INSTDIR\${LAUNCHER}"'
    ${EndIf}
  !endif
FunctionEnd

Section "Uninstall"
  !define /redef _WAIT_FN un.WaitForFile
  !insertmacro _ForEachFile _WaitForFile "${FILES}"

  !insertmacro _ForEachFile _DeleteFile "${FILES}"
  ; Whatever an earlier, failed update may have left of its own list.
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "Files"
  ${DoWhile} $R0 != ""
    Call un.NextItem
    Call un.IsPlainName
    ${If} $R2 == 1
      Delete "$INSTDIR\$R1"
    ${EndIf}
  ${Loop}
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: the folder may hold what the player put there.
  RMDir "$INSTDIR"

  Delete "${SHORTCUT}"
  ; A removed launcher must not be started at every log-on (the launcher's own entry).
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
