/*
 * Runs the main message loop, shows message boxes and reports escaped exceptions in them. Errors
 * from loop tasks and from Dispatch both end in HandleException, which sorts them by type and goes
 * through ShowException to MessageBox. The UI backend is looked up at each use, and the screen
 * queries and the cursor work without one.
 */
#include "forms/Accessibility.h"
#include "forms/Forms.h"
#include "forms/Termination.h"
#include "forms/UiBackend.h"
#include "setup/Setup.h"

namespace {
// These have static storage and no owner, so the pointers below must not be deleted.
TApplication g_application(nullptr);
TScreen g_screen(nullptr);
}  // namespace

TApplication* Application = &g_application;
TScreen* Screen = &g_screen;

UiBackend* GetUiBackend() { return platform::CurrentUi(); }

bool ApplicationTerminated() { return Application->Terminated(); }

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() = default;

// The backend is also the loop's event source; with a null one, Step does not block.
std::shared_ptr<events::EventLoop> MakeUiLoop(events::Clock& clock, UiBackend* ui) {
  return std::make_shared<events::EventLoop>(clock, ui,
                                             [](std::exception_ptr error) { Application->HandleException(error); });
}

void TApplication::Initialize() {
  // The loop the setup made waits on this window system and reports here.
  if (!GetUiBackend()) throw Exception("No window system is available");
  platform::SetupLoop();
}

void TApplication::Run() {
  if (!main_form_) return;
  // If showing the form throws, the error is reported in a box and the loop still starts.
  Dispatch([this] { main_form_->Show(); });
  auto& loop = platform::SetupLoop();
  while (!terminated_) loop.Step();
}

// A scope guard, so the depth falls again even when the backend's box throws.
TApplication::ModalLoop::ModalLoop() { ++Application->modal_depth_; }
TApplication::ModalLoop::~ModalLoop() { --Application->modal_depth_; }

int TApplication::MessageBox(const String& text, const String& caption, unsigned flags) {
  UiBackend* ui = GetUiBackend();
  if (!ui) platform::SetupLacks("window system");
  // Tested before the modal count and the announcement, so neither happens here. The answer is
  // IDOK whatever buttons `flags` asks for.
  if (session_ending_) {
    // Nobody is left to answer it: the user still reads it.
    platform::Warn(caption + ": " + text);
    return IDOK;
  }
  ModalLoop modal;
  // Declared before the announcer, so it is still alive when BoxClosed is sent; the modal depth
  // drops last.
  const MessageBoxRequest request{text, caption, flags};
  // Assistive technologies hear the box open, and see it go however it ends.
  struct Announced {
    explicit Announced(const MessageBoxRequest& box) {
      if (TAccessibilityWatcher* watcher = platform::CurrentAccessibility()) watcher->BoxShown(box);
    }
    ~Announced() {
      if (TAccessibilityWatcher* watcher = platform::CurrentAccessibility()) watcher->BoxClosed();
    }
    Announced(const Announced&) = delete;
    Announced& operator=(const Announced&) = delete;
  } announced(request);
  return ui->MessageBox(request);
}

void TApplication::ShowException(const Exception* E) {
  // The full stop is added here, so "Disk full" is shown as "Disk full.".
  MessageBox(E->Message() + ".", title_, MB_OK | MB_ICONERROR);
}

// Call this only while an exception is being handled: it picks up that one.
void TApplication::HandleException(TObject*) { HandleException(std::current_exception()); }

void TApplication::HandleException(std::exception_ptr error) {
  try {
    // Rethrowing lets the catch clauses find the type; whatever is not an Exception is wrapped in
    // one, so one display path serves all.
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    ShowException(&e);
  } catch (const std::exception& e) {
    const Exception wrapped(e.what());
    ShowException(&wrapped);
  } catch (...) {
    const Exception unknown("Unknown exception");
    ShowException(&unknown);
  }
}

void TApplication::Dispatch(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

void TApplication::FormDestroyed(TForm* form) {
  if (form == main_form_) main_form_ = nullptr;
}

// Each deleted component takes itself off the owner's list, which is what makes the count reach
// zero. The last created goes first, as in the destructor.
void TApplication::Reset() {
  while (ComponentCount() > 0) delete Component(ComponentCount() - 1);
  main_form_ = nullptr;
  terminated_ = false;
  session_ending_ = false;
  title_.clear();
}

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

void TScreen::SetCursor(const TCursor& cursor) {
  cursor_ = cursor;
  if (UiBackend* ui = GetUiBackend()) ui->SetCursor(cursor);
}

int TScreen::GetWidth() const {
  UiBackend* ui = GetUiBackend();
  return ui ? ui->ScreenSize().cx : 0;
}

int TScreen::GetHeight() const {
  UiBackend* ui = GetUiBackend();
  return ui ? ui->ScreenSize().cy : 0;
}

// Falls back to 96 without a window system, where the sizes above answer 0.
int TScreen::GetPixelsPerInch() const {
  UiBackend* ui = GetUiBackend();
  return ui ? ui->ScreenPixelsPerInch() : 96;
}
