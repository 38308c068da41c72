#pragma once
// What the forms tell an assistive technology's bridge (a screen reader's
// view of the windows). The setup names one bridge, or none: then the forms
// tell nobody and spend nothing on it.
//
// Called on the UI thread, from inside the forms: a bridge reads the forms
// back, but changes nothing on them before the call returns.

class TControl;
class TForm;
struct MessageBoxRequest;

class TAccessibilityWatcher {
 public:
  virtual ~TAccessibilityWatcher() = default;
  // The control's caption, enabled or visible state, box or parts changed.
  virtual void ControlChanged(TControl& control) = 0;
  // The form's ActiveControl moved.
  virtual void FocusChanged(TForm& form) = 0;
  virtual void FormShown(TForm& form) = 0;
  virtual void FormHidden(TForm& form) = 0;
  // The form is being freed; its controls still live.
  virtual void FormGone(TForm& form) = 0;
  // A message box opens, or the last one opened closes.
  virtual void BoxShown(const MessageBoxRequest& box) = 0;
  virtual void BoxClosed() = 0;
};
