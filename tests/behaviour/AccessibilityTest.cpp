// What assistive technologies are shown of the windows (the accessible tree
// the AT-SPI bridge publishes), read on the headless window system: roles,
// names and order, states, boxes on the screen, relations, and presses that
// run what clicks run.

#include <atspi/atspi-constants.h>

#include "PlayerFixture.h"
#include "about_box/Unit2.h"
#include "accessibility/AccessibleTree.h"

namespace {

using accessibility::AccessibleTree;
using accessibility::Has;
using accessibility::Node;

// A node cut down to what a screen reader would announce, so that expected children can be written
// as a plain list. The defaulted equality is what lets whole vectors of these be compared.
struct Seen {
  std::uint32_t role;
  std::string name;
  bool operator==(const Seen&) const = default;
};

// Keeps the order of the nodes given, so comparing the result checks the order of the children as
// well as their roles and names.
std::vector<Seen> Shown(const AccessibleTree& tree, const std::vector<Node>& nodes) {
  std::vector<Seen> seen;
  for (const Node& node : nodes) seen.push_back({tree.Role(node), tree.Name(node)});
  return seen;
}

// Builds by hand the same value the tree hands out for a control; the tests compare the two
// directly. Form1 is read at the call, so the main window must exist by then.
Node Control(TControl* control) { return {Node::kControl, Form1, control, nullptr, -1}; }
// A button of the player bar is no control of its own: it is the bar plus an index, from 0 for
// Play, 1 Pause, 2 Stop, 3 Next and 4 Prev to 5 for Eject.
Node Part(int index) { return {Node::kPart, Form1, Form1->MediaPlayer1, nullptr, index}; }

class AccessibilityTest : public PlayerTest {
 protected:
  // The main window stays first among the root's children even while a message box is open, so
  // index 0 holds there too. With no window at all, at() throws.
  Node Frame() const { return tree.Children(Node{}).at(0); }
  // Asks the tree afresh at each call, in bar order, so the result can be set against LitButtons()
  // after every change.
  std::vector<bool> EnabledParts() const {
    std::vector<bool> enabled;
    for (int i = 0; i < 6; ++i) enabled.push_back(Has(tree.States(Part(i)), ATSPI_STATE_ENABLED));
    return enabled;
  }
  AccessibleTree tree;
};

TEST_F(AccessibilityTest, TheMainWindowIsAFrameOfItsControlsInTheWindowsOrder) {
  StartProgram();
  // A default-made node stands for the application itself, the root whose children are the open
  // windows.
  EXPECT_EQ(Shown(tree, {Node{}}), (std::vector<Seen>{{ATSPI_ROLE_APPLICATION, "CD Quorvane 1.0"}}));
  EXPECT_EQ(Shown(tree, tree.Children(Node{})), (std::vector<Seen>{{ATSPI_ROLE_FRAME, "CD Quorvane 1.0"}}));
  const std::vector<Node> top = tree.Children(Frame());
  EXPECT_EQ(Shown(tree, top), (std::vector<Seen>{{ATSPI_ROLE_MENU_BAR, ""},
                                                 {ATSPI_ROLE_IMAGE, ""},
                                                 {ATSPI_ROLE_TOOL_BAR, ""},
                                                 {ATSPI_ROLE_PANEL, "Track Information"},
                                                 {ATSPI_ROLE_PANEL, "CD Information"},
                                                 {ATSPI_ROLE_PUSH_BUTTON, "Power"}}));
  std::vector<Seen> buttons;
  for (const char* name : {"Play", "Pause", "Stop", "Next", "Prev", "Eject"})
    buttons.push_back({ATSPI_ROLE_PUSH_BUTTON, name});
  EXPECT_EQ(Shown(tree, tree.Children(top[2])), buttons);
  // The bevels are decoration and left out; captions, values, then the note.
  const std::vector<Seen> track = Shown(tree, tree.Children(top[3]));
  // Stops the test before the slice of six below could run past the end of a shorter list.
  ASSERT_EQ(track.size(), 10u);
  EXPECT_EQ(std::vector<Seen>(track.begin(), track.begin() + 6),
            (std::vector<Seen>{{ATSPI_ROLE_LABEL, "Track Number:"}, {ATSPI_ROLE_LABEL, "Track Length:"},
                               {ATSPI_ROLE_LABEL, "Current Time:"}, {ATSPI_ROLE_LABEL, ""},
                               {ATSPI_ROLE_LABEL, "00:00"}, {ATSPI_ROLE_LABEL, "00:00"}}));
  const std::vector<Node> menus = tree.Children(top[0]);
  EXPECT_EQ(Shown(tree, menus), (std::vector<Seen>{{ATSPI_ROLE_MENU, "File"}, {ATSPI_ROLE_MENU, "Help"}}));
  EXPECT_EQ(Shown(tree, tree.Children(menus[0])),
            (std::vector<Seen>{{ATSPI_ROLE_MENU_ITEM, "Information"}, {ATSPI_ROLE_SEPARATOR, ""},
                               {ATSPI_ROLE_MENU_ITEM, "Exit"}}));
  // Every node knows its parent and its place, and keeps its number.
  for (const Node& node : {Part(4), Control(Form1->TrackTime), menus[1], top[5]}) {
    // Goes up to the parent and back down by index, which must land on the same node. The samples
    // are a bar button, a label inside a panel, a menu and a top-level button, so each kind of
    // parent is tried.
    const Node parent = tree.Parent(node);
    EXPECT_EQ(tree.Children(parent).at(tree.IndexInParent(node)), node);
    const int id = tree.IdOf(node);
    EXPECT_EQ(tree.IdOf(node), id);
    EXPECT_EQ(tree.NodeOf(id), node);
  }
}

// In the child list the captions come first and the values after them, so neighbours do not pair
// up; the relation is what ties a value to its caption. It is checked from the caption's side on
// one pair and from the value's side on another.
TEST_F(AccessibilityTest, CaptionsLabelTheirValues) {
  StartProgram();
  const auto relations = tree.Relations(Control(Form1->Label4));  // "Tracks:"
  ASSERT_EQ(relations.size(), 1u);
  EXPECT_EQ(relations[0].type, static_cast<std::uint32_t>(ATSPI_RELATION_LABEL_FOR));
  EXPECT_EQ(relations[0].targets, std::vector<Node>{Control(Form1->TrackCount)});
  const auto back = tree.Relations(Control(Form1->TrackTime));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].type, static_cast<std::uint32_t>(ATSPI_RELATION_LABELLED_BY));
  EXPECT_EQ(back[0].targets, std::vector<Node>{Control(Form1->Label3)});
  EXPECT_TRUE(tree.Relations(Control(Form1->Label7)).empty()) << "a note labels nothing";
}

// Follows the bar through three stages: greyed at the start, lit in part once Power has opened the
// disc, and changed again by Play. Each stage is reached by a press through the tree, never by
// calling a handler.
TEST_F(AccessibilityTest, PressesRunWhatClicksRunAndStatesFollowTheBar) {
  drive->Insert(test_support::AudioDisc({750, 1500, 300}));
  StartProgram();
  const Node power = Control(Form1->BitBtn1);
  const auto power_states = tree.States(power);
  for (int state : {ATSPI_STATE_ENABLED, ATSPI_STATE_SHOWING, ATSPI_STATE_FOCUSABLE, ATSPI_STATE_FOCUSED})
    EXPECT_TRUE(Has(power_states, state)) << state;
  EXPECT_TRUE(Has(tree.States(Frame()), ATSPI_STATE_ACTIVE));
  EXPECT_EQ(EnabledParts(), std::vector<bool>(6, false)) << "greyed before a device is open";
  EXPECT_FALSE(tree.CanAct(Part(0)));
  EXPECT_EQ(tree.Actions(power), std::vector<std::string>{"click"});
  EXPECT_TRUE(tree.Actions(Control(Form1->TrackTime)).empty());

  tree.Act(power);
  EXPECT_EQ(tree.Name(Control(Form1->TrackCount)), "3");
  // Stopped with a disc of three tracks: Play, Next, Prev and Eject can be pressed, while Pause
  // and Stop have nothing to act on.
  EXPECT_EQ(EnabledParts(), (std::vector<bool>{true, false, false, true, true, true}));
  EXPECT_EQ(EnabledParts(), LitButtons()) << "states and the bar's look agree";
  tree.Act(Part(0));  // Play
  Wait(1000);
  EXPECT_EQ(tree.Name(Control(Form1->TrackTime)), "0:01");
  EXPECT_EQ(EnabledParts(), LitButtons());
  EXPECT_TRUE(Has(tree.States(Part(2)), ATSPI_STATE_ENABLED)) << "Stop lights while playing";
}

TEST_F(AccessibilityTest, BoxesAreOnTheScreenWhereTheWindowIsAndFollowRescaling) {
  // Set before the program starts, so the boxes below are those of a window at one and a half
  // times the usual 96 pixels per inch.
  ui.pixels_per_inch = 144;
  StartProgram();
  // The window's position is that of its outer corner; adding the frame's offsets gives the corner
  // of the client area, from which control positions count.
  const TPoint client{Form1->Left() + ui.frame.X, Form1->Top() + ui.frame.Y};
  EXPECT_EQ(tree.ScreenBox(Control(Form1->BitBtn1)),
            (TRect{client.X + 12, client.Y + 12, client.X + 125, client.Y + 50}));
  // Inside a panel: the panel's own place is added.
  const TRect time = tree.ScreenBox(Control(Form1->TrackTime));
  const TPoint origin = Form1->TrackTime->ClientOrigin();
  EXPECT_EQ(time.Left, client.X + origin.X);
  EXPECT_EQ(time.Top, client.Y + origin.Y);
  const TRect bar = tree.ScreenBox(Control(Form1->MediaPlayer1));
  const TRect eject = tree.ScreenBox(Part(5));
  // A button's rectangle is relative to the bar, so the bar's left edge on the screen is added to
  // it.
  EXPECT_EQ(eject.Right, bar.Left + Form1->MediaPlayer1->ButtonRect(btEject).Right);
  const TRect menu = tree.ScreenBox(tree.Children(Frame()).at(0));
  // The menu bar lies outside the client area, directly above it, so its box ends where the client
  // area begins.
  EXPECT_EQ(menu.Bottom, client.Y);
  EXPECT_EQ(menu.Bottom - menu.Top, ui.menu_bar_height);
  const TRect play = tree.ScreenBox(Part(0));
  // The centre of Play must give the button, not the bar, panel or window that also contains the
  // point.
  EXPECT_EQ(tree.NodeAt(Node{}, (play.Left + play.Right) / 2, (play.Top + play.Bottom) / 2), Part(0));
  EXPECT_EQ(tree.NodeAt(Node{}, client.X - 1000, client.Y), std::nullopt);
}

TEST_F(AccessibilityTest, AMessageBoxIsAnAlertThatAloneTakesPresses) {
  StartProgram();  // no disc: Power raises the box
  // The checks sit in a callback, so without this flag a box that never opened would let the test
  // pass.
  bool seen = false;
  ui.OnBox = [&](const HeadlessUi::Box&) {
    seen = true;
    const std::vector<Node> windows = tree.Children(Node{});
    // A failed ASSERT in here leaves the lambda, not the test; the wrapper below still goes on to
    // close the box in the tree.
    ASSERT_EQ(windows.size(), 2u);
    const Node box = windows[1];
    EXPECT_EQ(Shown(tree, {box}), (std::vector<Seen>{{ATSPI_ROLE_ALERT, "ERROR"}}));
    EXPECT_EQ(Shown(tree, tree.Children(box)),
              (std::vector<Seen>{{ATSPI_ROLE_LABEL, "No disc inserted in CD-ROM drive.\nInsert disc and push Power again"},
                                 {ATSPI_ROLE_PUSH_BUTTON, "OK"}}));
    EXPECT_EQ(tree.ActiveWindow(), box);
    EXPECT_FALSE(Has(tree.States(Frame()), ATSPI_STATE_ACTIVE));
    EXPECT_TRUE(Has(tree.States(tree.Children(box)[1]), ATSPI_STATE_FOCUSED));
    EXPECT_FALSE(tree.CanAct(Control(Form1->BitBtn1))) << "the window behind a box takes no press";
    EXPECT_EQ(tree.ScreenBox(box), ui.box_bounds);
    tree.Act(tree.Children(box)[1]);
    EXPECT_EQ(ui.box_presses, 1);
  };
  // The bridge is told of boxes by the application; the tree here is fed by hand.
  ui.OnBox = [&, inner = ui.OnBox](const HeadlessUi::Box& box) {
    // The capture copied the checking handler before this one replaced it, so the call goes to the
    // checks and not back to itself. The tree must know of the box before they run and forget it
    // after, or the last check would still count two windows.
    tree.OpenBox({box.text, box.caption, box.flags});
    inner(box);
    tree.CloseBox();
  };
  // Returns when the box has been answered, so the handler has already run by the next line.
  tree.Act(Control(Form1->BitBtn1));
  EXPECT_TRUE(seen);
  EXPECT_EQ(tree.Children(Node{}).size(), 1u);
}

TEST_F(AccessibilityTest, TheAboutBoxIsADialogOperatedThroughItsMenuAndOk) {
  StartProgram();
  // The menu bar is the frame's first child and Help the second menu on it.
  const Node help = tree.Children(tree.Children(Frame()).at(0)).at(1);
  const Node about_item = tree.Children(help).at(0);
  EXPECT_EQ(tree.Name(about_item), "About");
  bool shown = false;
  ui.OnModalForm = [&](TForm& about) {
    shown = true;
    // A dialog's node carries the form alone, with no control and no index.
    const Node dialog{Node::kForm, &about, nullptr, nullptr, -1};
    EXPECT_EQ(tree.Role(dialog), static_cast<std::uint32_t>(ATSPI_ROLE_DIALOG));
    EXPECT_EQ(tree.Name(dialog), "About");
    EXPECT_EQ(tree.ActiveWindow(), dialog);
    const std::vector<Seen> inside = Shown(tree, tree.Children(dialog));
    EXPECT_NE(std::find(inside.begin(), inside.end(), Seen{ATSPI_ROLE_LABEL, "CD Quorvane 1.0"}), inside.end());
    // The button being last is relied on below, where back() fetches it to be pressed.
    EXPECT_EQ(inside.back(), (Seen{ATSPI_ROLE_PUSH_BUTTON, "Ok"}));
    EXPECT_FALSE(tree.CanAct(about_item)) << "the main window waits behind the dialog";
    const Node ok = tree.Children(dialog).back();
    EXPECT_TRUE(Has(tree.States(ok), ATSPI_STATE_FOCUSED));
    // Pressing Ok ends the dialog from inside the callback, which lets the press on About further
    // down return.
    tree.Act(ok);
  };
  // Checked while no dialog is up, so that the refusal inside the callback can be put down to the
  // dialog and not to an item that never takes presses.
  ASSERT_TRUE(tree.CanAct(about_item));
  tree.Act(about_item);
  EXPECT_TRUE(shown);
  EXPECT_EQ(tree.Children(Node{}).size(), 1u) << "the dialog is gone from the desktop when closed";
}

}  // namespace
