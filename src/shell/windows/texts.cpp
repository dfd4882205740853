/*
 * Chooses the messages shown when the launcher's window cannot appear. A failure kind selects a
 * set of three translations, and pick returns the one for the user's Windows interface language,
 * read again at each call. The literals are UTF-8 and are copied into the returned string.
 */
#include "shell/windows/texts.hpp"

#include <windows.h>

namespace launcher::shell {
namespace {

// The calls below fill this by position, so a new language or another order of fields means
// changing each of them together.
struct Texts {
  const char* fr;
  const char* en;
  const char* ru;
};

// The Evergreen Runtime's installer, as Microsoft publishes it.
#define RUNTIME_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

// Returns a pointer to a string literal, which outlives the temporary Texts it was passed in.
const char* pick(const Texts& texts) {
  // Only the primary language counts, not the region: Canadian French is 0x0C0C, whose low ten
  // bits are 0x0C, LANG_FRENCH. A language without a translation gets English.
  switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
    case LANG_FRENCH: return texts.fr;
    case LANG_RUSSIAN: return texts.ru;
    default: return texts.en;
  }
}

}  // namespace

std::string view_failure_text(ViewFailure::Kind kind) {
  // There is no default case, so a compiler that checks enum switches can point out a kind added
  // later without a text.
  switch (kind) {
    case ViewFailure::Kind::RuntimeMissing:
      // The URL macro is a literal, so the compiler joins it with its neighbours into one string;
      // it cannot be replaced by a variable here.
      return pick({"Duskhollow a besoin du runtime Microsoft Edge WebView2, qui n’est pas installé sur cet ordinateur.\n\n"
                   "Téléchargez-le sur " RUNTIME_URL ", puis relancez le lanceur.",
                   "Duskhollow needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n\n"
                   "Download it from " RUNTIME_URL ", then start the launcher again.",
                   "Для работы Duskhollow нужна среда Microsoft Edge WebView2, но на этом компьютере она не установлена.\n\n"
                   "Скачайте её по адресу " RUNTIME_URL " и снова запустите лаунчер."});
    case ViewFailure::Kind::RuntimeTooOld:
      return pick({"Le runtime Microsoft Edge WebView2 de cet ordinateur est trop ancien pour Duskhollow.\n\n"
                   "Installez la dernière version depuis " RUNTIME_URL ", puis relancez le lanceur.",
                   "The Microsoft Edge WebView2 Runtime on this computer is too old for Duskhollow.\n\n"
                   "Install the latest version from " RUNTIME_URL ", then start the launcher again.",
                   "Среда Microsoft Edge WebView2 на этом компьютере слишком старая для Duskhollow.\n\n"
                   "Установите последнюю версию по адресу " RUNTIME_URL " и снова запустите лаунчер."});
    case ViewFailure::Kind::LoaderMissing:
      return pick({"Un fichier du lanceur est manquant ou abîmé (WebView2Loader.dll).\n\nRéinstallez Duskhollow.",
                   "A file of the launcher is missing or damaged (WebView2Loader.dll).\n\nInstall Duskhollow again.",
                   "Файл лаунчера отсутствует или повреждён (WebView2Loader.dll).\n\nУстановите Duskhollow заново."});
    // Leaves the switch for the general text below, which also answers a value outside the listed
    // kinds.
    case ViewFailure::Kind::StartFailed:
      break;
  }
  return pick({"L’affichage du lanceur n’a pas pu démarrer.\n\nRelancez le lanceur ; si cela se reproduit, réinstallez le "
               "runtime Microsoft Edge WebView2 depuis " RUNTIME_URL ".",
               "The launcher’s display could not start.\n\nStart the launcher again; if this keeps happening, reinstall the "
               "Microsoft Edge WebView2 Runtime from " RUNTIME_URL ".",
               "Не удалось запустить окно лаунчера.\n\nЗапустите лаунчер снова; если ошибка повторится, переустановите "
               "среду Microsoft Edge WebView2 по адресу " RUNTIME_URL "."});
}

// Takes no kind: the runtime did start here, and it was the page that kept ending, so the advice
// is to reinstall the launcher instead of the runtime.
std::string page_gave_up_text() {
  return pick({"L’interface du lanceur s’est arrêtée plusieurs fois et ne peut pas être affichée.\n\nRelancez le lanceur ; "
               "si cela se reproduit, réinstallez-le.",
               "The launcher’s interface stopped several times and cannot be shown.\n\nStart the launcher again; if this "
               "keeps happening, reinstall it.",
               "Интерфейс лаунчера несколько раз завершился с ошибкой и не может быть показан.\n\nЗапустите лаунчер снова; "
               "если это повторится, переустановите его."});
}

}  // namespace launcher::shell
