// The desktop backend of the dialogs, on FLTK. Built as a module that the program loads only when
// a box is to be shown (platform/gui_loader_posix.cc).
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/platform.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "common/codepage.h"
#include "platform/dialogs.h"

namespace vorn {
namespace {

enum class Icon { kNone, kWarning, kQuestion, kError };

// Windows-1252 text for a widget label: UTF-8, CR LF as line breaks, "@" taken literally.
std::string LabelText(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the CR of a CR LF pair is dropped; the LF then breaks the line. A CR on its own is
    // kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    // FLTK reads "@" in a label as the start of a symbol and "@@" as a literal one, so "a@b"
    // becomes "a@@b".
    if (text[i] == '@') plain += '@';
    plain += text[i];
  }
  return Cp1252ToUtf8(plain);
}

// FLTK has no stay-on-top call; the window manager is asked through _NET_WM_STATE.
void KeepOnTop(Fl_Window& window) {
  Display* display = fl_display;
  Window xid = fl_xid(&window);
  // The window has no X id until it has been shown, so callers must call show() first; before that
  // nothing happens here.
  if (!display || !xid) return;
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
  XChangeProperty(display, xid, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&above), 1);
  XEvent event{};
  // Once a window is mapped, the window manager changes its state on a client message sent to the
  // root window, so setting the property alone is not enough.
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(above);
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

class Box {
 public:
  Box(const std::string& title, const std::string& text, Icon icon) : title_(LabelText(title)), text_(LabelText(text)) {
    // fl_measure uses the current font, so it must match the body's label size of 14. The width
    // passed in is the wrap limit. A 300 by 40 text with an icon gives a window of 300 + 60 + 40 =
    // 400 by 40 + 80 = 120, with the buttons at y = 75.
    fl_font(FL_HELVETICA, 14);
    int text_w = 760, text_h = 0;
    fl_measure(text_.c_str(), text_w, text_h, 0);
    text_w = std::clamp(text_w, 200, 760);
    text_h = std::clamp(text_h, 20, 560);
    const int icon_w = icon == Icon::kNone ? 0 : 60;
    const int w = text_w + icon_w + 40, h = text_h + 80;
    // Until Run calls end(), each widget created becomes a child of this window, which deletes it.
    window_ = std::make_unique<Fl_Window>(w, h, title_.c_str());
    if (icon != Icon::kNone) {
      auto* mark = new Fl_Box(15, 15, 44, 44, IconLabel(icon));  // owned by the window
      mark->box(FL_OVAL_BOX);
      mark->labelsize(28);
      mark->labelfont(FL_HELVETICA_BOLD);
      mark->color(IconColor(icon));
      mark->labelcolor(FL_WHITE);
    }
    auto* body = new Fl_Box(20 + icon_w, 15, text_w, text_h, text_.c_str());
    body->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    body->labelsize(14);
    buttons_y_ = h - 45;
    width_ = w;
  }

  // Adds a button; the last added is rightmost. Returns its index.
  Fl_Button* AddButton(const char* label, int index, bool is_default) {
    const int bw = 90;
    const int x = width_ - (index + 1) * (bw + 10);
    Fl_Button* button =
        is_default ? new Fl_Return_Button(x, buttons_y_, bw, 30, label) : new Fl_Button(x, buttons_y_, bw, 30, label);
    button->callback(
        [](Fl_Widget* widget, void* data) {
          auto* self = static_cast<Box*>(data);
          self->pressed_ = widget;
          self->window_->hide();
        },
        this);
    return button;
  }

  Fl_Window& window() { return *window_; }

  // Shows the window modally; returns the button pressed, nullptr when the window was closed.
  Fl_Widget* Run() {
    window_->end();
    window_->set_modal();
    window_->show();
    KeepOnTop(*window_);
    while (window_->shown()) Fl::wait();
    return pressed_;
  }

 private:
  static const char* IconLabel(Icon icon) {
    switch (icon) {
      case Icon::kWarning: return "!";
      case Icon::kQuestion: return "?";
      case Icon::kError: return "X";
      default: return "";
    }
  }
  static Fl_Color IconColor(Icon icon) {
    switch (icon) {
      case Icon::kWarning: return fl_rgb_color(230, 160, 0);
      case Icon::kQuestion: return fl_rgb_color(40, 100, 200);
      default: return fl_rgb_color(200, 30, 30);
    }
  }

  // FLTK stores label pointers without copying the text. Declared before window_, these strings
  // are destroyed after it and outlive the widgets that use them.
  std::string title_, text_;
  std::unique_ptr<Fl_Window> window_;
  Fl_Widget* pressed_ = nullptr;
  int buttons_y_ = 0, width_ = 0;
};

class FltkDialogs final : public Dialogs {
 public:
  void Info(const std::string& text, const std::string& title) override { Message(text, title, Icon::kNone); }
  void Exclamation(const std::string& text, const std::string& title) override { Message(text, title, Icon::kWarning); }
  void Stop(const std::string& text, const std::string& title) override { Message(text, title, Icon::kError); }
  void Alert(const std::string& text) override {
    std::string lines = text;
    for (char& c : lines)
      if (c == ';') c = '\n';
    Message(lines, "", Icon::kNone);
  }

  bool YesNo(const std::string& text, const std::string& title) override {
    Box box(title, text, Icon::kQuestion);
    box.AddButton("No", 0, false);
    Fl_Button* yes = box.AddButton("Yes", 1, true);
    // Closing the window gives nullptr, so it counts as No.
    return box.Run() == yes;
  }

  std::optional<std::string> Input(const std::string& title, const std::string& label, const std::string& initial,
                                   int max_chars) override {
    const std::string title_text = LabelText(title), label_text = LabelText(label);
    Fl_Window window(360, 110, title_text.c_str());
    Fl_Int_Input field(110, 20, 200, 28, label_text.c_str());
    field.maximum_size(max_chars);
    field.value(initial.c_str());
    Fl_Return_Button ok(160, 65, 90, 30, "Ok");
    Fl_Button cancel(260, 65, 90, 30, "Cancel");
    Fl_Widget* pressed = nullptr;
    auto on_press = [](Fl_Widget* widget, void* data) {
      *static_cast<Fl_Widget**>(data) = widget;
      widget->window()->hide();
    };
    ok.callback(on_press, &pressed);
    cancel.callback(on_press, &pressed);
    window.end();
    window.set_modal();
    window.show();
    KeepOnTop(window);
    while (window.shown()) Fl::wait();
    if (pressed != &ok) return std::nullopt;
    return std::string(field.value());
  }

 private:
  static void Message(const std::string& text, const std::string& title, Icon icon) {
    Box box(title, text, icon);
    box.AddButton("OK", 0, true);
    box.Run();
  }
};

}  // namespace
}  // namespace vorn

// FLTK ends the process when it cannot open a display, so the display is tried first.
extern "C" __attribute__((visibility("default"))) vorn::Dialogs* VornMakeGuiDialogs() {
  Display* probe = XOpenDisplay(nullptr);
  if (!probe) return nullptr;
  XCloseDisplay(probe);
  // Box measures its text before showing a window, and that needs FLTK's display to be open
  // already.
  fl_open_display();
  return new vorn::FltkDialogs();
}
