/*
 * Flattens a dialog into one line and lets HeadlessDialogs print it to standard error and answer
 * with a fixed choice taken from the environment.
 */
#include "platform/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

QString dialogLine(const QString& title, const QString& text) {
  QString oneLine = text;
  // The pair is replaced first so that a Windows line break becomes one blank rather than two.
  oneLine.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  return QLatin1String("dialog: ") + title + QLatin1String(": ") + oneLine;
}

void HeadlessDialogs::message(const QString& title, const QString& text, Icon) {
  std::fprintf(stderr, "%s\n", dialogLine(title, text).toLocal8Bit().constData());
  std::fflush(stderr);
}

bool HeadlessDialogs::ask(const QString& title, const QString& text, Icon icon) {
  message(title, text, icon);
  return answer_;
}

std::unique_ptr<Dialogs> headlessDialogsFromEnvironment() {
  const char* v = std::getenv("VANTOR_DIALOGS");
  if (!v) return nullptr;
  if (std::strcmp(v, "yes") == 0) return std::make_unique<HeadlessDialogs>(true);
  if (std::strcmp(v, "no") == 0) return std::make_unique<HeadlessDialogs>(false);
  // Any other value, an empty one included, also gives null.
  return nullptr;
}

}  // namespace platform
