// Start-up: the entry point's order, its exit code and its error report.

#include <string_view>

#include "PlayerFixture.h"
#include "forms/Resources.h"
#include "sysutils/WinTypes.h"

namespace {

int RunWinMain() {
  // WinMain takes a pointer to writable characters, so the empty command line is an array. A
  // string literal would not convert.
  static char command_line[] = "";
  return WinMain(nullptr, nullptr, command_line, SW_SHOWNORMAL);
}

// Replaces an embedded resource for one test.
class ResourceOverride {
 public:
  // The present resource is looked up before the body registers the new text under the same name,
  // so the destructor can put it back. saved_ is only a view and relies on the embedded bytes
  // staying in place.
  ResourceOverride(const char* name, std::string text)
      : name_(name), saved_(FindResource(name)), text_(std::move(text)) {
    // Points into text_, which is a member and so is destroyed only after the destructor's body
    // has registered the saved bytes again.
    ResourceRegistrar(name_, reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
  }
  ~ResourceOverride() {
    ResourceRegistrar(name_, reinterpret_cast<const unsigned char*>(saved_.data()), saved_.size());
  }

 private:
  const char* name_;
  std::string_view saved_;
  std::string text_;
};

// A window whose creation handler fails.
constexpr char kFailingLayout[] =
    "object FailingForm: TFailingForm\n  Caption = 'Failing'\n  OnCreate = FormCreate\nend\n";
class TFailingForm : public TForm {
 public:
  explicit TFailingForm(TComponent* AOwner) : TForm(AOwner) {}
  String ClassName() const override { return "TFailingForm"; }
  // Ties the class to its layout and the handler name written there, FormCreate, to the member
  // function. The static is built once, on the first call.
  static const TFormClass& ClassInfo() {
    static const TFormClass info =
        TFormClass("TFailingForm", "Failing.layout").Method("FormCreate", &TFailingForm::FormCreate);
    return info;
  }
  void FormCreate(TObject*) { throw Exception("Creation failed"); }
};

}  // namespace

TEST_F(PlayerTest, RunsUntilExitAndReturnsZero) {
  bool shown_when_exiting = false;
  // Queued before the entry point is called, since the step's click on Exit is what ends the loop
  // and lets WinMain return.
  ui.Script.push_back([&] {
    shown_when_exiting = Form1 && Form1->Showing();
    ui.ClickMenu(*Form1->Exit1);
  });
  EXPECT_EQ(RunWinMain(), 0);
  EXPECT_TRUE(shown_when_exiting);
  EXPECT_EQ(Application->Title(), "CD Quorvane 1.0");
  EXPECT_EQ(ui.shown_forms, std::vector<String>{"TForm1"});
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PlayerTest, UnreadableLayoutIsReportedOnceAndNoWindowOpens) {
  // An unclosed string, an unknown property, an unexpected label and an empty text.
  const char* broken_layouts[] = {
      "object Form1: TForm1\n  Caption = 'unterminated\nend\n",
      "object Form1: TForm1\n  NoSuchProperty = 1\nend\n",
      "object Form1: TForm1\n  object Ghost: TLabel\n  end\nend\n",
      "",
  };
  for (const char* layout : broken_layouts) {
    SCOPED_TRACE(layout);
    // Lives for one round only, so the real layout is back before the next override saves it.
    // Otherwise the next one would save a broken layout and restore that.
    ResourceOverride broken("Unit1.layout", layout);
    ui.boxes.clear();
    ui.shown_forms.clear();
    // Nothing is queued to close a window, so the program must end by itself, and with exit code 0
    // despite the error.
    EXPECT_EQ(RunWinMain(), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "CD Quorvane 1.0");
    EXPECT_EQ(ui.boxes[0].flags, MB_ICONERROR);
    EXPECT_EQ(ui.boxes[0].text.back(), '.');
    EXPECT_NE(ui.boxes[0].text.find("Unit1.layout"), std::string::npos) << ui.boxes[0].text;
    EXPECT_TRUE(ui.shown_forms.empty());
    EXPECT_EQ(Form1, nullptr);
    Application->Reset();
  }
}

TEST_F(PlayerTest, AnExceptionFromAHandlerIsReportedAndTheLoopGoesOn) {
  StartProgram();
  Form1->Timer1->OnTimer = [](TObject*) { throw Exception("Tick failed"); };
  Form1->Timer1->Enabled = true;
  // Two ticks must give two boxes. If the first exception had ended the loop or stopped the timer,
  // the second box would be missing.
  Tick(2);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, "Tick failed.");
  EXPECT_EQ(ui.boxes[0].caption, "CD Quorvane 1.0");
  EXPECT_EQ(ui.boxes[0].flags, MB_ICONERROR);
  EXPECT_TRUE(Form1->Timer1->Enabled());
}

TEST_F(PlayerTest, AnExceptionFromFormCreateIsReportedAndTheWindowStillOpens) {
  // The size leaves out the array's closing zero byte, which is not part of the layout's text.
  ResourceRegistrar("Failing.layout",
                    reinterpret_cast<const unsigned char*>(kFailingLayout), sizeof kFailingLayout - 1);
  Application->Initialize();
  Application->Title = "CD Quorvane 1.0";
  TFailingForm* form = nullptr;
  Application->CreateForm(&form);
  // The pointer is set although FormCreate threw: the exception costs a report, not the window.
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Creation failed.");
  EXPECT_EQ(ui.boxes[0].caption, "CD Quorvane 1.0");
  EXPECT_EQ(ui.boxes[0].flags, MB_ICONERROR);
  std::vector<String> shown;
  ui.Script.push_back([&] {
    shown = ui.shown_forms;
    Application->Terminate();
  });
  Application->Run();
  EXPECT_EQ(shown, std::vector<String>{"TFailingForm"});
}
