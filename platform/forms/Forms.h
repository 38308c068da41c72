#pragma once
// Forms, the application object and the screen.
//
// A form class publishes its fields and handlers in a TFormClass table; the
// application builds a form by creating the object, loading its layout
// (which creates the controls, fills the published fields and binds the
// events by handler name) and then running its OnCreate handler.

#include <map>
#include <variant>

#include "forms/Buttons.h"
#include "forms/Layout.h"
#include "forms/ExtCtrls.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter };

// Message box flags and answers.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

class TForm;

// A handler bound from a layout: most events are TNotifyEvent; a form's
// OnClose is a TCloseEvent.
using EventHandler = std::variant<TNotifyEvent, TCloseEvent>;

// What a form class publishes: its layout resource and, by name, the fields
// the layout fills and the handlers it binds (the form's published section).
class TFormClass {
 public:
  TFormClass(String class_name, String layout_resource)
      : class_name_(std::move(class_name)), layout_(std::move(layout_resource)) {}

  template <class Form, class Control>
  TFormClass& Field(const String& name, Control* Form::*field) {
    fields_[name] = [field](TForm& form, TComponent* owner) -> TComponent* {
      auto* control = new Control(owner);
      static_cast<Form&>(form).*field = control;
      return control;
    };
    return *this;
  }

  template <class Form>
  TFormClass& Method(const String& name, void (Form::*method)(TObject*)) {
    methods_[name] = [method](TForm& form) -> EventHandler {
      Form* self = &static_cast<Form&>(form);
      return TNotifyEvent([self, method](TObject* sender) { (self->*method)(sender); });
    };
    return *this;
  }

  template <class Form>
  TFormClass& Method(const String& name, void (Form::*method)(TObject*, TCloseAction&)) {
    methods_[name] = [method](TForm& form) -> EventHandler {
      Form* self = &static_cast<Form&>(form);
      return TCloseEvent([self, method](TObject* sender, TCloseAction& action) {
        (self->*method)(sender, action);
      });
    };
    return *this;
  }

  const String& ClassName() const { return class_name_; }
  const String& LayoutResource() const { return layout_; }
  // Creates the component for a published field; null when there is none.
  TComponent* CreateField(const String& name, TForm& form, TComponent* owner) const;
  // The handler of that name bound to `form`; throws Exception when the class
  // publishes no such method.
  EventHandler BindMethod(const String& name, TForm& form) const;

 private:
  String class_name_;
  String layout_;
  std::map<String, std::function<TComponent*(TForm&, TComponent*)>> fields_;
  std::map<String, std::function<EventHandler(TForm&)>> methods_;
};

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  String ClassName() const override { return "TForm"; }

  // Left and Top are the outer frame's position on the screen.
  void SetBounds(int left, int top, int width, int height) override;
  int GetClientWidth() const { return client_width_; }
  void SetClientWidth(const int& v);
  int GetClientHeight() const { return client_height_; }
  void SetClientHeight(const int& v);
  Property<TForm, int, &TForm::GetClientWidth, &TForm::SetClientWidth> ClientWidth{this};
  Property<TForm, int, &TForm::GetClientHeight, &TForm::SetClientHeight> ClientHeight{this};

  TFormBorderStyle BorderStyle = bsSizeable;
  bool SystemMenu = true, Minimize = true, Maximize = true;  // title-bar buttons
  TPosition Position = poDesigned;
  TMainMenu* Menu = nullptr;
  TBitmap Icon;
  std::vector<TBitmap> IconImages;  // every size in the icon resource
  String IconResource;
  // The resolution the layout was designed at; once the form is rescaled for
  // the screen, the screen's. Scaled off keeps the designed pixels.
  int PixelsPerInch = 96;
  int TextHeight = 13;
  bool Scaled = true;
  int ModalResult = mrNone;

  TNotifyEvent OnCreate;
  TCloseEvent OnClose;

  void Show();
  void Hide();
  bool Showing() const { return showing_; }
  bool IsModal() const { return modal_; }
  int ShowModal();
  // The close operation: OnClose, then hide (or end the application when this
  // is the main form).
  void Close();

  // The control with the keyboard focus (Enter and Space go to it).
  TControl* ActiveControl = nullptr;
  bool IsLoading() const { return loading_; }

  // Backends report here what the window system did. Input goes through the
  // application's guarded dispatch, so an exception from a handler is
  // reported and the loop goes on.
  void FrameMoved(int left, int top);
  void ClientMouseDown(int x, int y);  // client-area coordinates
  void ClientMouseUp(int x, int y);
  void ClientKey(int key);             // 13 Enter, 32 Space, 27 Esc
  // Alt and a letter: presses the control whose caption underlines that
  // letter; false when no control of the form has it.
  bool AccessKey(int letter);
  void MenuClick(TMenuItem* item);
  void CloseRequested();               // title-bar button, Alt+F4, system menu
  // The focusable control that takes Enter and Space first.
  void FocusFirstControl();
  // Moves the keyboard focus (ActiveControl) and tells who follows it.
  void SetActiveControl(TControl* control);

  void Paint(TCanvas& canvas) override;
  bool BindEvent(const String& event, const EventHandler& handler);
  bool SetLayoutProperty(const String& name, const LayoutValue& value) override;
  void Loaded() override;

  // Builds a form of class F: allocates it, loads its layout and runs its
  // OnCreate handler (an exception from OnCreate is reported, not raised).
  template <class F>
  static F* Create(TComponent* owner, F** reference = nullptr) {
    auto* form = new F(owner);
    if (reference) *reference = form;
    try {
      form->InitFromLayout(F::ClassInfo());
    } catch (...) {
      if (reference) *reference = nullptr;
      delete form;
      throw;
    }
    form->DoCreate();
    return form;
  }

  void InitFromLayout(const TFormClass& info);
  void DoCreate();

 private:
  void LoadChild(const LayoutObject& object, TComponent* container, const TFormClass& info);
  // Rescales the client area, the font and every control from the designed
  // resolution to the screen's; the form's place on the screen stays.
  void ScaleToScreen(int screen_pixels_per_inch);
  void ApplyProperties(TComponent& target, const LayoutObject& object, const TFormClass& info);

  int client_width_ = 0;
  int client_height_ = 0;
  bool showing_ = false;
  bool modal_ = false;
  bool loading_ = false;
  String menu_name_;
  TControl* captured_ = nullptr;
};

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;
  String ClassName() const override { return "TApplication"; }

  void Initialize();
  String GetTitle() const { return title_; }
  void SetTitle(const String& title) { title_ = title; }
  Property<TApplication, String, &TApplication::GetTitle, &TApplication::SetTitle> Title{this};

  // Creates a form owned by the application; the first becomes the main form.
  template <class F>
  void CreateForm(F** reference) {
    F* form = TForm::Create<F>(this, reference);
    if (!main_form_) main_form_ = form;
  }
  TForm* MainForm() const { return main_form_; }

  // Shows the main form and dispatches messages until Terminate.
  void Run();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // The desktop session is ending: nobody is there to answer a box, so from
  // now on a box's caption and text go to the warning channel instead (as
  // with no window system) and the call returns at once.
  void EndingSession() { session_ending_ = true; }

  int MessageBox(const String& text, const String& caption, unsigned flags);
  // Whether a modal box or form is up: the program's other windows take no
  // input meanwhile.
  bool InModalLoop() const { return modal_depth_ > 0; }
  // Counts a modal loop for as long as it lives.
  struct ModalLoop {
    ModalLoop();
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;
  };
  // The standard exception report: message + ".", caption Title, error icon.
  void ShowException(const Exception* E);
  // Reports the exception being handled (call from a catch block).
  void HandleException(TObject* Sender);
  // Reports a stored exception; used by every dispatch point.
  void HandleException(std::exception_ptr error);

  // Runs one piece of input or a message, reporting what escapes it.
  void Dispatch(const std::function<void()>& action);
  void FormDestroyed(TForm* form);
  // Frees every form and starts afresh; the process start-up calls it after
  // the loop ends, behaviour tests between tests.
  void Reset();

 private:
  String title_;
  TForm* main_form_ = nullptr;
  bool terminated_ = false;
  bool session_ending_ = false;
  int modal_depth_ = 0;
};

class TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* AOwner);
  String ClassName() const override { return "TScreen"; }
  TCursor GetCursor() const { return cursor_; }
  void SetCursor(const TCursor& cursor);
  Property<TScreen, TCursor, &TScreen::GetCursor, &TScreen::SetCursor> Cursor{this};
  int GetWidth() const;
  int GetHeight() const;
  ReadOnlyProperty<TScreen, int, &TScreen::GetWidth> Width{this};
  ReadOnlyProperty<TScreen, int, &TScreen::GetHeight> Height{this};
  // The screen's resolution, 96 without a window system.
  int GetPixelsPerInch() const;
  ReadOnlyProperty<TScreen, int, &TScreen::GetPixelsPerInch> PixelsPerInch{this};

 private:
  TCursor cursor_ = crDefault;
};

extern TApplication* Application;
extern TScreen* Screen;
