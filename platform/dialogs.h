#pragma once
// Every message box and question of a program goes through this seam, so that behaviour
// classes can be tested and programs can run with nobody at the screen.
//
// With VANTOR_DIALOGS=yes (or no) a program writes "dialog: <title>: <text>" as one line to
// standard error and answers at once with Yes/OK (or No/Cancel).

#include <QString>
#include <memory>

namespace platform {

class Dialogs {
 public:
  enum class Icon { Information, Warning, Error };
  virtual ~Dialogs() = default;
  virtual void message(const QString& title, const QString& text, Icon icon = Icon::Information) = 0;
  // Yes/No question; true for Yes.
  virtual bool ask(const QString& title, const QString& text, Icon icon = Icon::Information) = 0;
  // OK/Cancel question; true for OK. Where nobody distinguishes the two, it is a Yes/No one.
  virtual bool confirm(const QString& title, const QString& text, Icon icon = Icon::Warning) {
    return ask(title, text, icon);
  }
  // A message that does not wait for the user: the program goes on while it is shown. Where
  // nothing can be shown without waiting, it is an ordinary message.
  virtual void notify(const QString& title, const QString& text, Icon icon = Icon::Warning) {
    message(title, text, icon);
  }
};

// Answers without waiting and reports each dialog on standard error.
class HeadlessDialogs final : public Dialogs {
 public:
  explicit HeadlessDialogs(bool answer) : answer_(answer) {}
  void message(const QString& title, const QString& text, Icon icon) override;
  bool ask(const QString& title, const QString& text, Icon icon) override;

 private:
  bool answer_;
};

// The headless dialogs when VANTOR_DIALOGS is "yes" or "no", else null.
std::unique_ptr<Dialogs> headlessDialogsFromEnvironment();

// The dialog line as written to standard error; line breaks in the text become blanks.
QString dialogLine(const QString& title, const QString& text);

}  // namespace platform
