/*
 * Builds forms from layout resources, shows them and routes window input to their controls.
 * InitFromLayout parses the layout, creates the components depth first, binds handlers by name,
 * rescales to the screen and only then calls Loaded. Afterwards the backend reports mouse, keys
 * and close requests, which run inside Application->Dispatch so that a handler's exception is
 * reported there. The flags showing_, modal_ and loading_ record the stage a form is in, and
 * captured_ links a mouse press to its release.
 */
#include "forms/Forms.h"

#include <algorithm>
#include <cctype>

#include "forms/Accessibility.h"
#include "forms/Resources.h"
#include "forms/Scaling.h"
#include "forms/UiBackend.h"
#include "setup/Setup.h"

TComponent* TFormClass::CreateField(const String& name, TForm& form, TComponent* owner) const {
  auto it = fields_.find(name);
  return it == fields_.end() ? nullptr : it->second(form, owner);
}

// The handler returned keeps a pointer to the form, so it must not be called after the form is
// destroyed.
EventHandler TFormClass::BindMethod(const String& name, TForm& form) const {
  auto it = methods_.find(name);
  if (it == methods_.end())
    throw Exception("method '" + name + "' not found in " + class_name_);
  return it->second(form);
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {}

// The watcher, the backend and the application are told while the TForm members still exist. Each
// may be absent, for instance when there is no window system.
TForm::~TForm() {
  if (TAccessibilityWatcher* watcher = platform::CurrentAccessibility()) watcher->FormGone(*this);
  if (GetUiBackend()) GetUiBackend()->FormDestroyed(*this);
  if (Application) Application->FormDestroyed(this);
}

// The size arguments are ignored: a form's box always equals its client area, which changes
// through SetClientWidth and SetClientHeight. Setting the inherited Width therefore leaves the
// size as it was.
void TForm::SetBounds(int left, int top, int, int) {
  TWinControl::SetBounds(left, top, client_width_, client_height_);
}

void TForm::SetClientWidth(const int& v) {
  client_width_ = v;
  TWinControl::SetBounds(GetLeft(), GetTop(), client_width_, client_height_);
}

void TForm::SetClientHeight(const int& v) {
  client_height_ = v;
  TWinControl::SetBounds(GetLeft(), GetTop(), client_width_, client_height_);
}

void TForm::FrameMoved(int left, int top) {
  // The window system moved us: record it without moving the window again.
  const bool was_showing = showing_;
  // The form counts as hidden while the base class stores the position. The earlier value is put
  // back rather than true, because Show also calls this before the form is up.
  showing_ = false;
  TWinControl::SetBounds(left, top, client_width_, client_height_);
  showing_ = was_showing;
}

void TForm::Paint(TCanvas& canvas) {
  canvas.FillRect({0, 0, client_width_, client_height_}, GetColor());
  PaintChildren(canvas);
}

namespace {
[[noreturn]] void LayoutError(const String& source, const String& message) {
  throw Exception("Error reading form layout " + source + ": " + message);
}

// Searches depth first in TabOrder. A container is searched completely before its next sibling, so
// a button with TabOrder 5 in a panel with TabOrder 0 comes before a button with TabOrder 1 beside
// the panel. Returns null when nothing qualifies.
TControl* FindFocusable(TWinControl& container) {
  std::vector<TControl*> controls;
  for (int i = 0; i < container.ControlCount(); ++i) controls.push_back(container.Control(i));
  // The stable sort keeps creation order among equal TabOrders; controls left at the default -1
  // come before those numbered from 0.
  std::stable_sort(controls.begin(), controls.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder < b->TabOrder; });
  for (TControl* c : controls) {
    // Skipping a hidden or disabled container also skips everything inside it.
    if (!c->GetVisible() || !c->GetEnabled()) continue;
    if (c->WantsFocus() && c->TabStop) return c;
    if (auto* inner = dynamic_cast<TWinControl*>(c))
      if (TControl* found = FindFocusable(*inner)) return found;
  }
  return nullptr;
}

// The visible, enabled control taking the focus whose caption underlines
// `letter` (any case).
TControl* FindByAccessLetter(TWinControl& container, int letter) {
  // Goes in creation order, not TabOrder, so the first control created wins when two share a
  // letter.
  for (int i = 0; i < container.ControlCount(); ++i) {
    TControl* c = container.Control(i);
    if (!c->GetVisible() || !c->GetEnabled()) continue;
    if (c->WantsFocus()) {
      const AccessText text = SplitAccessLetter(c->GetCaption());
      if (text.underline >= 0) {
        // std::tolower is undefined for negative values other than EOF, which a plain char above
        // 127 can be; hence the unsigned char. The caller's letter must be in that range too.
        const auto underlined = static_cast<unsigned char>(text.text[text.underline]);
        if (std::tolower(underlined) == std::tolower(letter)) return c;
      }
    }
    if (auto* inner = dynamic_cast<TWinControl*>(c))
      if (TControl* found = FindByAccessLetter(*inner, letter)) return found;
  }
  return nullptr;
}

// Finds the innermost control under a point and converts the point to its
// coordinates.
TControl* HitTest(TWinControl& root, int& x, int& y) {
  // Starts at the root and never returns null: a point on no child belongs to the container
  // itself.
  TControl* hit = &root;
  for (;;) {
    auto* container = dynamic_cast<TWinControl*>(hit);
    if (!container) return hit;
    TControl* child = container->ControlAt(x, y);
    if (!child) return hit;
    // A child's position counts from its container's client area, so the container's offset comes
    // off too. A click at (50, 40) on a button at (10, 20) directly on the form becomes (40, 20).
    const TPoint offset = container->ClientOffset();
    x -= child->GetLeft() + offset.X;
    y -= child->GetTop() + offset.Y;
    hit = child;
  }
}

TPoint FormOrigin(const TControl& control) {
  const TPoint p = control.ClientOrigin();
  return p;
}
}  // namespace

// Both the event name and the handler's signature must match. False makes ApplyProperties throw
// with the layout line.
bool TForm::BindEvent(const String& event, const EventHandler& handler) {
  if (event == "OnCreate" && std::holds_alternative<TNotifyEvent>(handler)) {
    OnCreate = std::get<TNotifyEvent>(handler);
  } else if (event == "OnClose" && std::holds_alternative<TCloseEvent>(handler)) {
    OnClose = std::get<TCloseEvent>(handler);
  } else {
    return false;
  }
  return true;
}

bool TForm::SetLayoutProperty(const String& name, const LayoutValue& value) {
  if (name == "ClientWidth") {
    SetClientWidth(value.AsInt());
  } else if (name == "ClientHeight") {
    SetClientHeight(value.AsInt());
  } else if (name == "Width" || name == "Height") {
    value.AsInt();  // the outer size follows from the client size
  } else if (name == "BorderStyle") {
    const String style = value.AsIdentifier();
    if (style == "bsSingle") BorderStyle = bsSingle;
    else if (style == "bsDialog") BorderStyle = bsDialog;
    else if (style == "bsSizeable") BorderStyle = bsSizeable;
    else if (style == "bsNone") BorderStyle = bsNone;
    else throw Exception("line " + IntToStr(value.line) + ": unknown border style '" + style + "'");
  } else if (name == "BorderIcons") {
    // The set replaces the defaults, which are all true: a layout listing only biSystemMenu
    // switches the other two buttons off.
    SystemMenu = Minimize = Maximize = false;
    for (const String& icon : value.AsSet()) {
      if (icon == "biSystemMenu") SystemMenu = true;
      else if (icon == "biMinimize") Minimize = true;
      else if (icon == "biMaximize") Maximize = true;
      else throw Exception("line " + IntToStr(value.line) + ": unknown border icon '" + icon + "'");
    }
  } else if (name == "Position") {
    const String position = value.AsIdentifier();
    if (position == "poDesigned") Position = poDesigned;
    else if (position == "poScreenCenter") Position = poScreenCenter;
    else throw Exception("line " + IntToStr(value.line) + ": unsupported position '" + position + "'");
  } else if (name == "Menu") {
    // Only the name is kept, as the menu component is created after the form's own properties are
    // read. InitFromLayout looks it up later.
    menu_name_ = value.AsIdentifier();
  } else if (name == "Icon") {
    IconResource = value.AsText();
    IconImages = LoadIconImages(IconResource);
    // The first image becomes Icon; an empty list leaves Icon unchanged.
    if (!IconImages.empty()) Icon = IconImages.front();
  } else if (name == "PixelsPerInch") {
    PixelsPerInch = value.AsInt();
  } else if (name == "TextHeight") {
    TextHeight = value.AsInt();
  } else if (name == "Scaled") {
    Scaled = value.AsBool();
  } else {
    return TWinControl::SetLayoutProperty(name, value);
  }
  return true;
}

void TForm::ApplyProperties(TComponent& target, const LayoutObject& object,
                            const TFormClass& info) {
  for (const LayoutProperty& property : object.properties) {
    const String where = "line " + IntToStr(property.value.line) + ": ";
    // The prefix alone decides: a property whose name starts with On is treated as an event and
    // never reaches SetLayoutProperty.
    if (property.name.rfind("On", 0) == 0) {
      const EventHandler handler = info.BindMethod(property.value.AsIdentifier(), *this);
      bool bound = false;
      // A form binds its own events. Other components accept only a TNotifyEvent, as OnClick on
      // controls and menu items or OnTimer on timers; other combinations leave bound false and end
      // in the error below.
      if (auto* form = dynamic_cast<TForm*>(&target)) {
        bound = form->BindEvent(property.name, handler);
      } else if (std::holds_alternative<TNotifyEvent>(handler)) {
        const TNotifyEvent& notify = std::get<TNotifyEvent>(handler);
        if (property.name == "OnClick") {
          if (auto* control = dynamic_cast<TControl*>(&target)) control->OnClick = notify, bound = true;
          if (auto* item = dynamic_cast<TMenuItem*>(&target)) item->OnClick = notify, bound = true;
        } else if (property.name == "OnTimer") {
          if (auto* timer = dynamic_cast<TTimer*>(&target)) timer->OnTimer = notify, bound = true;
        }
      }
      if (!bound)
        throw Exception(where + "event " + property.name + " of " + target.ClassName() +
                        " cannot take handler '" + property.value.text + "'");
      continue;
    }
    if (!target.SetLayoutProperty(property.name, property.value))
      throw Exception(where + target.ClassName() + " has no property '" + property.name + "'");
  }
}

void TForm::LoadChild(const LayoutObject& object, TComponent* container, const TFormClass& info) {
  const String where = "line " + IntToStr(object.line) + ": ";
  // The form owns the component however deeply it is nested. That puts them all in the form's
  // component list, which the menu lookup, ScaleToScreen and the Loaded calls go through.
  TComponent* component = info.CreateField(object.name, *this, this);
  if (!component) throw Exception(where + info.ClassName() + " has no field '" + object.name + "'");
  // The class must match exactly, since the published field has already fixed the type that was
  // created.
  if (component->ClassName() != object.class_name)
    throw Exception(where + "'" + object.name + "' is a " + component->ClassName() +
                    ", not a " + object.class_name);
  component->SetName(object.name);
  if (auto* control = dynamic_cast<TControl*>(component)) {
    auto* parent = dynamic_cast<TWinControl*>(container);
    if (!parent) throw Exception(where + "'" + object.name + "' must be placed on a control");
    // The parent is set before the properties, so property setters already see the control in its
    // place.
    control->SetParent(parent);
  } else if (auto* item = dynamic_cast<TMenuItem*>(component)) {
    if (auto* menu = dynamic_cast<TMainMenu*>(container)) menu->Items.push_back(item);
    else if (auto* parent_item = dynamic_cast<TMenuItem*>(container)) parent_item->Items.push_back(item);
    else throw Exception(where + "menu item '" + object.name + "' must be placed in a menu");
  } else if (container != this) {
    // Components that are neither controls nor menu items, such as timers, may only stand directly
    // on the form.
    throw Exception(where + "'" + object.name + "' must be placed on the form");
  }
  ApplyProperties(*component, object, info);
  // Children come after their container's own properties and in layout order, which gives the
  // painting order of controls and the item order of menus.
  for (const LayoutObject& child : object.children) LoadChild(child, component, info);
}

void TForm::InitFromLayout(const TFormClass& info) {
  const String& source = info.LayoutResource();
  // IsLoading reports true from here until the layout is read and scaled. The catch block clears
  // it as well before rethrowing.
  loading_ = true;
  try {
    const String text(FindResource(source));
    const LayoutObject root = ParseLayout(text);
    if (root.class_name != info.ClassName())
      throw Exception("line 1: the layout is for " + root.class_name + ", not " + info.ClassName());
    SetName(root.name);
    ApplyProperties(*this, root, info);
    for (const LayoutObject& child : root.children) LoadChild(child, this, info);
    if (!menu_name_.empty()) {
      // A missing component and one that is not a main menu both give null, and so the same error.
      Menu = dynamic_cast<TMainMenu*>(FindComponent(menu_name_));
      if (!Menu) throw Exception("menu '" + menu_name_ + "' not found");
    }
    // Checked even when Scaled is off; ScaleToScreen divides by this value.
    if (PixelsPerInch <= 0) throw Exception("PixelsPerInch must be positive");
    // Scaling waits until all controls exist and have their designed boxes and fonts.
    if (Scaled && Screen->PixelsPerInch != PixelsPerInch) ScaleToScreen(Screen->PixelsPerInch);
  } catch (const Exception& e) {
    loading_ = false;
    // Puts the resource name in front of the message, which often carries a line number already.
    LayoutError(source, e.Message());
  }
  loading_ = false;
  // The form's own Loaded runs first, then those of its components, all with final, scaled sizes.
  Loaded();
  for (int i = 0; i < ComponentCount(); ++i) Component(i)->Loaded();
}

// Multiplies by screen / designed resolution: a client width of 400 designed at 96 becomes 600 on
// a screen of 144.
void TForm::ScaleToScreen(int screen_pixels_per_inch) {
  const int m = screen_pixels_per_inch;
  const int d = PixelsPerInch;
  client_width_ = MulDiv(client_width_, m, d);
  client_height_ = MulDiv(client_height_, m, d);
  TWinControl::SetBounds(GetLeft(), GetTop(), client_width_, client_height_);
  ScaleFont(*Font(), m, d);
  TextHeight = MulDiv(TextHeight, m, d);
  // Goes through the flat component list rather than the control tree, so nested controls are
  // scaled once, each within its parent.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* control = dynamic_cast<TControl*>(Component(i))) control->ChangeScale(m, d);
  PixelsPerInch = m;
}

void TForm::Loaded() {}

void TForm::DoCreate() {
  if (!OnCreate) return;
  // An exception from OnCreate is reported; the form is built all the same.
  Application->Dispatch([this] { OnCreate(this); });
}

void TForm::Show() {
  UiBackend* ui = GetUiBackend();
  if (!ui) throw Exception("No window system to show a form on");
  // Centres the outer frame, not the client area. FrameOffset gives the left border and the top
  // height, and the bottom border is taken to be as thick as the left. With a 1920 x 1080 screen,
  // a 400 x 300 client area and an offset of (4, 30), the frame is 408 x 334 and lands at (756,
  // 373).
  if (Position == poScreenCenter) {
    const TSize screen = ui->ScreenSize();
    const TPoint frame = ui->FrameOffset(*this);
    const int outer_width = client_width_ + 2 * frame.X;
    const int outer_height = client_height_ + frame.Y + frame.X;
    FrameMoved((screen.cx - outer_width) / 2, (screen.cy - outer_height) / 2);
  }
  // A form shown again keeps the control that had the focus before.
  if (!ActiveControl) FocusFirstControl();
  showing_ = true;
  ui->ShowForm(*this);
  if (TAccessibilityWatcher* watcher = platform::CurrentAccessibility()) watcher->FormShown(*this);
}

void TForm::Hide() {
  if (!showing_) return;
  // Cleared before the backend is called, so a nested Hide returns at once.
  showing_ = false;
  if (GetUiBackend()) GetUiBackend()->HideForm(*this);
  if (TAccessibilityWatcher* watcher = platform::CurrentAccessibility()) watcher->FormHidden(*this);
}

// Runs its own loop until a handler sets ModalResult or the application terminates. The ModalLoop
// object makes InModalLoop true until this function returns.
int TForm::ShowModal() {
  // An answer left from an earlier showing would end the loop at once.
  ModalResult = mrNone;
  modal_ = true;
  TApplication::ModalLoop modal;
  Show();
  auto& loop = platform::SetupLoop();
  while (ModalResult == mrNone && !Application->Terminated()) loop.Step();
  // Ending the application without an answer counts as cancelling.
  if (ModalResult == mrNone) ModalResult = mrCancel;
  Hide();
  modal_ = false;
  return ModalResult;
}

void TForm::Close() {
  // A modal form only gets its result here; ShowModal then leaves its loop and hides it. OnClose
  // is not asked in this case.
  if (modal_) {
    ModalResult = mrCancel;
    return;
  }
  // Without a handler the form closes. A handler keeps it open by setting caNone; the other
  // actions all lead to hiding, or to termination for the main form.
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else
    Hide();
}

void TForm::ClientMouseDown(int x, int y) {
  Application->Dispatch([&] {
    TControl* target = HitTest(*this, x, y);
    // Remembers who took the press, so the release goes to the same control even if the pointer
    // has left it.
    captured_ = target;
    target->MouseDown(x, y);
  });
}

void TForm::ClientMouseUp(int x, int y) {
  Application->Dispatch([&] {
    TControl* target = captured_;
    // Cleared before MouseUp runs, so an exception there cannot leave a stale target. A release
    // without a press is ignored.
    captured_ = nullptr;
    if (!target) return;
    // The release still has form coordinates: at (50, 40), a control whose origin is (10, 20) gets
    // (40, 20). The form itself needs no shift.
    const TPoint origin = target == this ? TPoint{} : FormOrigin(*target);
    target->MouseUp(x - origin.X, y - origin.Y);
  });
}

// Keys are dropped when nothing has the focus or the focused control is disabled.
void TForm::ClientKey(int key) {
  Application->Dispatch([&] {
    if (ActiveControl && ActiveControl->GetEnabled()) ActiveControl->KeyPress(key);
  });
}

// The focus moves before the click, so the click handler already finds the control in
// ActiveControl. The result is true even if the handler throws, because Dispatch reports that.
bool TForm::AccessKey(int letter) {
  TControl* target = FindByAccessLetter(*this, letter);
  if (!target) return false;
  Application->Dispatch([&] {
    SetActiveControl(target);
    target->Click();
  });
  return true;
}

void TForm::MenuClick(TMenuItem* item) {
  Application->Dispatch([item] { item->Click(); });
}

void TForm::CloseRequested() {
  Application->Dispatch([this] { Close(); });
}

// With no focusable control this clears ActiveControl.
void TForm::FocusFirstControl() { SetActiveControl(FindFocusable(*this)); }

// The watcher hears only of real changes, and after ActiveControl holds the new control, which may
// be null.
void TForm::SetActiveControl(TControl* control) {
  if (control == ActiveControl) return;
  ActiveControl = control;
  if (TAccessibilityWatcher* watcher = platform::CurrentAccessibility()) watcher->FocusChanged(*this);
}
