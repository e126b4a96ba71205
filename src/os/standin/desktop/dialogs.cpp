// Message boxes on the stand-in.
//
// With a display a box is a modal GTK dialog with the buttons, icon, caption
// and default button Windows would give it; its X11 class is
// "VantorMessageBox" and its title the caption, so a test driving the X
// server can find it and press its buttons.
//
// A box with an owner belongs to the owner's top-level window (a child
// window stands for its top-level one, as on Windows): it stays above it,
// the owner takes no input while the box is up, and when the owner is
// destroyed meanwhile (a message the box's loop dispatched closed it), the
// box goes with it, unanswered: MessageBoxW returns 0, which the log writes
// as "gone". A box without owner is kept above every window.
//
// Without a display (DISPLAY unset, or no server there) the box writes its
// caption and text to standard error and answers as a user pressing Enter
// would: with its default button. Tests steer that case through two
// environment variables:
//   VANTOR_MESSAGEBOX_ANSWERS  answers for the successive boxes of the run,
//                              comma-separated: ok, cancel, yes, no, abort,
//                              retry, ignore, or help (presses Help, which
//                              calls the box's help callback; the box stays
//                              and takes the next answer). An empty, unknown
//                              or unfit answer, or none left, is Enter.
//   VANTOR_MESSAGEBOX_LOG      a file that gets one line per answer, with or
//                              without a display: caption | text | answer
//                              (line breaks in the text written as \n; a
//                              Help press is a line with the answer help).
#include "os/dialogs.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "os/standin/desktop/gtk_windowing.h"
#include "os/standin/text_encoding.h"

namespace os::desktop {

namespace {

constexpr UINT kTypeMask = 0xF;
constexpr UINT kIconMask = 0xF0;
constexpr UINT kDefaultButtonMask = 0xF00;
constexpr UINT kIconHand = 0x10;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;

struct Button {
  int id;
  const char* word;   // as the answers and the log name it
  const char* label;  // as the dialog shows it
};

constexpr Button kOk{IDOK, "ok", "OK"};
constexpr Button kCancel{IDCANCEL, "cancel", "Cancel"};
constexpr Button kYes{IDYES, "yes", "_Yes"};
constexpr Button kNo{IDNO, "no", "_No"};
constexpr Button kAbort{kIdAbort, "abort", "_Abort"};
constexpr Button kRetry{kIdRetry, "retry", "_Retry"};
constexpr Button kIgnore{kIdIgnore, "ignore", "_Ignore"};

// The buttons of a box style, in Windows' order.
std::vector<Button> ButtonsOf(UINT style) {
  switch (style & kTypeMask) {
    case 1:
      return {kOk, kCancel};
    case 2:
      return {kAbort, kRetry, kIgnore};
    case 3:
      return {kYes, kNo, kCancel};
    case 4:
      return {kYes, kNo};
    case 5:
      return {kRetry, kCancel};
    default:
      return {kOk};
  }
}

// MB_DEFBUTTON1..4; one past the buttons falls back to the first.
std::size_t DefaultIndex(UINT style, const std::vector<Button>& buttons) {
  std::size_t index = (style & kDefaultButtonMask) >> 8;
  return index < buttons.size() ? index : 0;
}

// Closing the box another way (Escape, the title bar) counts only where
// Windows allows it: a box with Cancel answers IDCANCEL, a box with only OK
// answers IDOK, any other box stays.
int CloseAnswer(const std::vector<Button>& buttons) {
  for (const Button& button : buttons) {
    if (button.id == IDCANCEL) return IDCANCEL;
  }
  return buttons.size() == 1 && buttons[0].id == IDOK ? IDOK : 0;
}

const char* WordOf(int id) {
  for (const Button& button : {kOk, kCancel, kYes, kNo, kAbort, kRetry, kIgnore}) {
    if (button.id == id) return button.word;
  }
  return "?";
}

struct Box {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT style = 0;
  MSGBOXCALLBACK help = nullptr;
  ULONG_PTR contextHelpId = 0;

  void CallHelp() const {
    if (help == nullptr) return;
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = IDHELP;
    info.dwContextId = contextHelpId;
    help(&info);
  }
};

void Log(const Box& box, const char* answer) {
  const char* file = std::getenv("VANTOR_MESSAGEBOX_LOG");
  if (file == nullptr || *file == '\0') return;
  std::string line = box.caption + " | ";
  for (char c : box.text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c != '\r') {
      line += c;
    }
  }
  line += " | ";
  line += answer;
  line += '\n';
  // One write of the whole line, so that boxes of several processes logging
  // to the same file never mix.
  int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

// The answers given for this run, one taken per box (and per Help press).
// A new list (a test that sets another) starts from its first answer.
std::string NextAnswer() {
  static std::mutex lock;
  static std::string current;
  static std::size_t used = 0;
  std::lock_guard<std::mutex> guard(lock);
  const char* list = std::getenv("VANTOR_MESSAGEBOX_ANSWERS");
  if (list == nullptr) return {};
  std::string answers = list;
  if (answers != current) {
    current = answers;
    used = 0;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < used; ++i) {
    start = answers.find(',', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  ++used;
  std::size_t end = answers.find(',', start);
  std::string answer = answers.substr(start, end == std::string::npos ? end : end - start);
  for (char& c : answer) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  while (!answer.empty() && answer.front() == ' ') answer.erase(0, 1);
  return answer;
}

int AnswerWithoutDisplay(const Box& box) {
  std::fprintf(stderr, "Message box: %s\n%s\n", box.caption.c_str(), box.text.c_str());
  const std::vector<Button> buttons = ButtonsOf(box.style);
  while (true) {
    std::string answer = NextAnswer();
    if (answer == "help" && (box.style & MB_HELP) != 0) {
      Log(box, "help");
      box.CallHelp();
      continue;
    }
    int id = buttons[DefaultIndex(box.style, buttons)].id;
    for (const Button& button : buttons) {
      if (answer == button.word) id = button.id;
    }
    std::fprintf(stderr, "-> %s\n", WordOf(id));
    Log(box, WordOf(id));
    return id;
  }
}

bool HaveDisplay() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr && *name != '\0' && standin::EnsureGtk();
}

// The icon of MB_ICON*, from the desktop's icon theme; null for none.
const char* IconNameOf(UINT style) {
  switch (style & kIconMask) {
    case kIconHand:
      return "dialog-error";
    case MB_ICONQUESTION:
      return "dialog-question";
    case MB_ICONEXCLAMATION:
      return "dialog-warning";
    case MB_ICONINFORMATION:
      return "dialog-information";
    default:
      return nullptr;
  }
}

GtkMessageType MessageTypeOf(UINT style) {
  switch (style & kIconMask) {
    case kIconHand:
      return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION:
      return GTK_MESSAGE_QUESTION;
    case MB_ICONEXCLAMATION:
      return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION:
      return GTK_MESSAGE_INFO;
    default:
      return GTK_MESSAGE_OTHER;
  }
}

// The response that ends a box whose owner went; no button has it.
constexpr int kResponseOwnerGone = -1000;

// The top-level GtkWindow of an owner handle; null for none or a bad one.
GtkWindow* OwnerWindowOf(HWND owner) {
  GtkWidget* client = owner != nullptr ? standin::ClientAreaOf(owner) : nullptr;
  GtkWidget* top = client != nullptr ? gtk_widget_get_toplevel(client) : nullptr;
  return top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// While a box is up, its owner takes no input; it gets it back when the box
// is answered, unless it has gone meanwhile.
class OwnerLock {
 public:
  OwnerLock(GtkWindow* owner, GtkDialog* dialog) : owner_(owner), dialog_(dialog) {
    if (owner_ == nullptr) return;
    wasSensitive_ = gtk_widget_get_sensitive(GTK_WIDGET(owner_)) != FALSE;
    gtk_widget_set_sensitive(GTK_WIDGET(owner_), FALSE);
    destroyed_ = g_signal_connect(owner_, "destroy", G_CALLBACK(OnOwnerDestroyed), this);
  }
  ~OwnerLock() {
    if (owner_ == nullptr) return;
    g_signal_handler_disconnect(owner_, destroyed_);
    gtk_widget_set_sensitive(GTK_WIDGET(owner_), wasSensitive_ ? TRUE : FALSE);
  }
  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;

 private:
  static void OnOwnerDestroyed(GtkWidget*, gpointer self) {
    auto* lock = static_cast<OwnerLock*>(self);
    lock->owner_ = nullptr;
    gtk_dialog_response(lock->dialog_, kResponseOwnerGone);
  }

  GtkWindow* owner_;
  GtkDialog* dialog_;
  bool wasSensitive_ = true;
  gulong destroyed_ = 0;
};

int AnswerWithDialog(const Box& box) {
  GtkWindow* owner = OwnerWindowOf(box.owner);
  GtkWidget* dialog = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, MessageTypeOf(box.style),
                                             GTK_BUTTONS_NONE, "%s", box.text.c_str());
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_title(window, box.caption.c_str());
  // The class is how tests (and window managers) tell our boxes apart; GTK
  // keeps the call only for that purpose.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_window_set_wmclass(window, "vantor-message-box", "VantorMessageBox");
  G_GNUC_END_IGNORE_DEPRECATIONS
  // GTK 3 no longer draws an icon for the message type by itself; Windows
  // boxes show theirs beside the text.
  if (const char* icon = IconNameOf(box.style)) {
    GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
    gtk_widget_show(image);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  if (owner == nullptr) gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  const std::vector<Button> buttons = ButtonsOf(box.style);
  for (const Button& button : buttons) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.label, button.id);
  }
  if ((box.style & MB_HELP) != 0) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Help", IDHELP);
  }
  const int defaultId = buttons[DefaultIndex(box.style, buttons)].id;
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultId);
  GtkWidget* defaultButton = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), defaultId);
  if (defaultButton != nullptr) {
    gtk_widget_grab_focus(defaultButton);
  }

  int answer = 0;
  bool ownerGone = false;
  {
    OwnerLock lock(owner, GTK_DIALOG(dialog));
    while (answer == 0 && !ownerGone) {
      int response = gtk_dialog_run(GTK_DIALOG(dialog));
      if (response == kResponseOwnerGone) {
        ownerGone = true;
      } else if (response == IDHELP) {
        Log(box, "help");
        box.CallHelp();
      } else if (response == GTK_RESPONSE_DELETE_EVENT || response < 0) {
        answer = CloseAnswer(buttons);
      } else {
        answer = response;
      }
    }
  }
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) {
    gtk_main_iteration();
  }
  Log(box, ownerGone ? "gone" : WordOf(answer));
  return answer;
}

int Show(const Box& box) {
  return HaveDisplay() ? AnswerWithDialog(box) : AnswerWithoutDisplay(box);
}

std::string Utf8(LPCWSTR text) {
  return text == nullptr ? std::string() : standin::Utf16ToUtf8(text);
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  Box box;
  box.owner = owner;
  box.text = Utf8(text);
  // Windows titles a box without caption "Error".
  box.caption = caption == nullptr ? "Error" : Utf8(caption);
  box.style = type;
  return Show(box);
}

int MessageBoxIndirectW(const MSGBOXPARAMSW* params) {
  if (params == nullptr) return 0;
  Box box;
  box.owner = params->hwndOwner;
  box.text = Utf8(params->lpszText);
  box.caption = params->lpszCaption == nullptr ? "Error" : Utf8(params->lpszCaption);
  box.style = params->dwStyle;
  box.help = params->lpfnMsgBoxCallback;
  box.contextHelpId = params->dwContextHelpId;
  return Show(box);
}

}  // namespace os::desktop
