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
;
; A setup program that is stopped part-way (killed, a power cut, a log-off) must leave a launcher
; that starts. Every file is first written beside its old one under a temporary name (NAME.dh-new)
; and flushed; then a journal (.duskhollow-setup.journal: the version and the file list) is put in
; place, each new file is moved over its old one (MoveFileEx, replacing: a reader sees the old
; file or the new one, never part of one), retired files go, the registry is written last and the
; journal is removed. A setup program that finds a journal completes that earlier run first; one
; that finds temporary files without a journal removes them, the old files being untouched.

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
; The temporary name of a file being installed, and the journal of a run that replaces files.
!define NEW_SUFFIX ".dh-new"
!define JOURNAL ".duskhollow-setup.journal"
; How a running launcher is found and asked to quit (the launcher holds the mutex while it runs).
!define INSTANCE_MUTEX "Local\gg.tallowmere.launcher.instance"
!define INSTANCE_WINDOW_CLASS "DuskhollowInstance"
!define WM_QUIT_REQUEST 0x800B
; How long a setup program or uninstaller waits, in all, for a launcher that is still closing,
; in 100 ms steps.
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
  File "/oname=$INSTDIR\${NAME}${NEW_SUFFIX}" "${SOURCE_DIR}/${NAME}"
  StrCpy $R5 "$INSTDIR\${NAME}${NEW_SUFFIX}"
  Call FlushFile
!macroend
!macro _DeleteFile NAME
  Delete "$INSTDIR\${NAME}"
!macroend
!macro _WaitForFile NAME
  StrCpy $R0 "$INSTDIR\${NAME}"
  Call ${_WAIT_FN}
!macroend

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "TextFunc.nsh"
!include "WordFunc.nsh"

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
Var WaitLeft    ; what is left of WAIT_STEPS, shared by every wait for the launcher to end
Var RunVersion  ; the version and |-separated files of the run being completed
Var RunFiles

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
LangString CompletingEarlier ${LANG_ENGLISH} "Completing an interrupted installation"
LangString CompletingEarlier ${LANG_FRENCH} "Fin d'une installation interrompue"
LangString CompletingEarlier ${LANG_RUSSIAN} "Завершение прерванной установки"
LangString CannotWrite ${LANG_ENGLISH} "Cannot write the new files of ${PRODUCT}."
LangString CannotWrite ${LANG_FRENCH} "Impossible d'écrire les nouveaux fichiers de ${PRODUCT}."
LangString CannotWrite ${LANG_RUSSIAN} "Не удалось записать новые файлы ${PRODUCT}."
LangString AskingToClose ${LANG_ENGLISH} "Asking ${PRODUCT} to close..."
LangString AskingToClose ${LANG_FRENCH} "Demande de fermeture de ${PRODUCT}..."
LangString AskingToClose ${LANG_RUSSIAN} "Запрос на закрытие ${PRODUCT}..."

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
  ; launcher that started an update exits only once the setup program runs. Gives up when the
  ; wait is used up, which fails the installation before any file was replaced.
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
      IntOp $WaitLeft $WaitLeft - 1
      ${If} $WaitLeft < 0
        DetailPrint "$(StillRunning)"
        !if "${PREFIX}" == ""
          Call EndFailedUpdate
        !endif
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

  ; Removes the temporary files of a run that stopped before its journal was in place: they
  ; may be incomplete, and the old files beside them are whole.
  Function ${PREFIX}RemoveUnconfirmed
    FindFirst $R3 $R4 "$INSTDIR\*${NEW_SUFFIX}"
    ${DoWhile} $R4 != ""
      Delete "$INSTDIR\$R4"
      FindNext $R3 $R4
    ${Loop}
    FindClose $R3
  FunctionEnd
!macroend
!insertmacro _SharedFunctions ""
!insertmacro _SharedFunctions "un."

; An update (/UPDATE) that fails ends here: it starts the launcher it could not replace (with
; /R), which tells the player, and the setup program ends at once, leaving neither a message box
; nor an "Installation Aborted" page waiting for a click. Other runs return, to fail as usual.
Function EndFailedUpdate
  ${If} $Update != 1
    Return
  ${EndIf}
  !ifdef LAUNCHER
    ${If} $Restart == 1
    ${AndIf} ${FileExists} "$INSTDIR\${LAUNCHER}"
      Exec '"$INSTDIR\${LAUNCHER}"'
    ${EndIf}
  !endif
  SetErrorLevel 2
  Quit
FunctionEnd

; $R5: a file just written; flushed to the disk, so a power cut cannot leave an empty one
; behind a journal that says it is whole.
Function FlushFile
  System::Call 'kernel32::CreateFileW(w R5, i 0x40000000, i 1, p 0, i 3, i 0x80, p 0) p .R6'
  ${If} $R6 == -1
    Goto failed
  ${EndIf}
  System::Call 'kernel32::FlushFileBuffers(p R6) i .R7'
  System::Call 'kernel32::CloseHandle(p R6)'
  ${If} $R7 != 0
    Return
  ${EndIf}
  failed:
    DetailPrint "$(CannotWrite) ($R5)"
    Call EndFailedUpdate
    Abort "$(CannotWrite)"
FunctionEnd

; $R5: a file name in the install folder; moves NAME.dh-new over NAME when there is one. A
; program started in the meantime keeps its file busy: waits for it as for the first one.
Function MoveIntoPlace
  StrCpy $R6 "$INSTDIR\$R5${NEW_SUFFIX}"
  StrCpy $R8 "$INSTDIR\$R5"
  IfFileExists "$R6" 0 done
  StrCpy $R3 0
  retry:
    ; MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
    System::Call 'kernel32::MoveFileExW(w R6, w R8, i 9) i .R7'
    ${If} $R7 != 0
      Return
    ${EndIf}
    IntOp $R3 $R3 + 1
    ${If} $R3 > ${WAIT_STEPS}
      ; The journal stays: the next setup program completes this run.
      DetailPrint "$(StillRunning)"
      Call EndFailedUpdate
      Abort "$(StillRunning)"
    ${EndIf}
    Sleep 100
    Goto retry
  done:
FunctionEnd

; Puts the journal of the run ($RunVersion, $RunFiles) in place: from here on the new files are
; whole and this run is completed, by this setup program or the next one.
Function WriteJournal
  ClearErrors
  FileOpen $R0 "$INSTDIR\${JOURNAL}${NEW_SUFFIX}" w
  FileWrite $R0 "$RunVersion$\r$\n$RunFiles$\r$\n"
  FileClose $R0
  IfErrors 0 +4
    DetailPrint "$(CannotWrite)"
    Call EndFailedUpdate
    Abort "$(CannotWrite)"
  StrCpy $R5 "$INSTDIR\${JOURNAL}${NEW_SUFFIX}"
  Call FlushFile
  StrCpy $R5 "${JOURNAL}"
  Call MoveIntoPlace
FunctionEnd

; Reads the journal of an earlier run into $RunVersion and $RunFiles; out: $R2 1 when there is
; one and it could be read.
Function ReadJournal
  StrCpy $RunVersion ""
  StrCpy $RunFiles ""
  StrCpy $R2 ""
  ClearErrors
  FileOpen $R0 "$INSTDIR\${JOURNAL}" r
  IfErrors done
  FileRead $R0 $RunVersion
  FileRead $R0 $RunFiles
  FileClose $R0
  ${TrimNewLines} "$RunVersion" $RunVersion
  ${TrimNewLines} "$RunFiles" $RunFiles
  ${If} $RunVersion != ""
  ${AndIf} $RunFiles != ""
    StrCpy $R2 1
  ${EndIf}
  done:
FunctionEnd

; Completes the run whose journal is in place: every new file over its old one, the files the
; earlier version installed and this one does not, the Start-menu entry, the registry, and
; last the journal.
Function CompleteRun
  StrCpy $R0 $RunFiles
  ${DoWhile} $R0 != ""
    Call NextItem
    Call IsPlainName
    ${If} $R2 == 1
      StrCpy $R5 $R1
      Call MoveIntoPlace
    ${EndIf}
  ${Loop}
  StrCpy $R5 "${UNINSTALLER}"
  Call MoveIntoPlace

  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "Files"
  ${If} $R0 != ""
    DetailPrint "$(RemovingRetired)"
  ${EndIf}
  ${DoWhile} $R0 != ""
    Call NextItem
    ; Compared without case, as Windows does.
    ClearErrors
    ${WordFind} "|$RunFiles|" "|$R1|" "E*" $R2
    ${If} ${Errors}
      Call IsPlainName
      ${If} $R2 == 1
        Delete "$INSTDIR\$R1"
      ${EndIf}
    ${EndIf}
  ${Loop}

  !ifdef LAUNCHER
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${LAUNCHER}" "" "$INSTDIR\${LAUNCHER}" 0
    Call SetShortcutAppId
    !define _DISPLAY_ICON "$INSTDIR\${LAUNCHER}"
  !else
    !define _DISPLAY_ICON "$INSTDIR\${UNINSTALLER}"
  !endif

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "$RunVersion"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "${_DISPLAY_ICON}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Files" "$RunFiles"
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$R0"

  Delete "$INSTDIR\${JOURNAL}"
FunctionEnd

!ifdef LAUNCHER
; The Start-menu entry carries the launcher's AppUserModelID, so that Windows groups the running
; launcher's taskbar button and notifications with it. NSIS has no instruction for it: the shell
; link's IPropertyStore is called through the System plugin (vtable slots of IUnknown,
; IPersistFile: Load 5, Save 6; IPropertyStore: SetValue 6, Commit 7). A failure costs only the
; grouping, never the installation.
Function SetShortcutAppId
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  ; CLSID_ShellLink, IID_IShellLinkW
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r1) i .r0'
  ${If} $0 != 0
    Goto done
  ${EndIf}
  ; IID_IPersistFile; STGM_READWRITE
  System::Call '$1->0(g "{0000010b-0000-0000-C000-000000000046}", *p .r2) i .r0'
  ${If} $0 == 0
    System::Call '$2->5(w "${SHORTCUT}", i 2) i .r0'
    ; IID_IPropertyStore
    ${If} $0 == 0
      System::Call '$1->0(g "{886d8eeb-8cf2-4446-8d02-cdba1dbdcf99}", *p .r3) i .r0'
    ${EndIf}
    ${If} $0 == 0
      ; PKEY_AppUserModel_ID, and a PROPVARIANT of VT_LPWSTR (31) pointing at the id.
      System::Call '*(g "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", i 5) p .r4'
      System::Call '*(&w64 "${APP_ID}") p .r6'
      System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r6, p 0) p .r5'
      System::Call '$3->6(p r4, p r5) i .r0'
      ${If} $0 == 0
        System::Call '$3->7() i .r0'
      ${EndIf}
      ${If} $0 == 0
        System::Call '$2->6(p 0, i 1) i .r0'
      ${EndIf}
      System::Call '$3->2()'
      System::Free $4
      System::Free $5
      System::Free $6
    ${EndIf}
    System::Call '$2->2()'
  ${EndIf}
  System::Call '$1->2()'
  done:
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!endif

; A launcher that still runs is asked to quit (its hidden instance window takes the request),
; then given a while to end: its instance mutex can be had once it has.
Function AskLauncherToQuit
  FindWindow $R0 "${INSTANCE_WINDOW_CLASS}" ""
  ${If} $R0 != 0
    DetailPrint "$(AskingToClose)"
    ; SMTO_ABORTIFHUNG: a hung launcher does not hang the setup program too.
    System::Call 'user32::SendMessageTimeoutW(p R0, i ${WM_QUIT_REQUEST}, p 0, p 0, i 2, i 5000, *p .R1) p .R2'
  ${EndIf}
  wait:
    ; SYNCHRONIZE
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .R1'
    ${If} $R1 == 0
      Return
    ${EndIf}
    System::Call 'kernel32::WaitForSingleObject(p R1, i 100) i .R2'
    ${If} $R2 == 0
    ${OrIf} $R2 == 0x80
      ; WAIT_OBJECT_0, or WAIT_ABANDONED: the launcher is gone.
      System::Call 'kernel32::ReleaseMutex(p R1)'
      System::Call 'kernel32::CloseHandle(p R1)'
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R1)'
    IntOp $WaitLeft $WaitLeft - 1
    ; Once the wait is used up, the first busy file fails the installation.
    IntCmp $WaitLeft 0 0 0 wait
FunctionEnd

Function un.onInit
  StrCpy $WaitLeft ${WAIT_STEPS}
FunctionEnd

Function .onInit
  StrCpy $WaitLeft ${WAIT_STEPS}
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

  Call AskLauncherToQuit
  !define /redef _WAIT_FN WaitForFile
  !insertmacro _ForEachFile _WaitForFile "${FILES}"
  StrCpy $R0 "$INSTDIR\${UNINSTALLER}"
  Call WaitForFile

  ; An earlier run that was stopped: completed when its journal is in place, else undone.
  Call ReadJournal
  ${If} $R2 == 1
    DetailPrint "$(CompletingEarlier) ($RunVersion)"
    Call CompleteRun
  ${EndIf}
  Delete "$INSTDIR\${JOURNAL}"
  Call RemoveUnconfirmed

  SetOverwrite on
  !insertmacro _ForEachFile _InstallFile "${FILES}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}${NEW_SUFFIX}"
  StrCpy $R5 "$INSTDIR\${UNINSTALLER}${NEW_SUFFIX}"
  Call FlushFile

  StrCpy $RunVersion "${VERSION}"
  StrCpy $RunFiles "${FILES}"
  Call WriteJournal
  Call CompleteRun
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
  ; What a stopped setup program left.
  Delete "$INSTDIR\${JOURNAL}"
  Call un.RemoveUnconfirmed
  ; Only when empty: the folder may hold what the player put there.
  RMDir "$INSTDIR"

  Delete "${SHORTCUT}"
  ; A removed launcher must not be started at every log-on (the launcher's own entry).
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
