#include "ui/fltk/FormMenu.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include "events/EventLoop.h"
#include "ui/fltk/FontMap.h"

namespace fltk_ui {
namespace {
constexpr int kTitlePadding = 6;  // each side of a title's text
constexpr int kTitleTop = 3;      // text cell's top inside the bar
constexpr double kTimerPump = 0.02;

void SetColor(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  fl_color(static_cast<uchar>(c), static_cast<uchar>(c >> 8), static_cast<uchar>(c >> 16));
}

TFont MenuFont() {
  TFont font;
  font.Color = clMenuText;
  return font;
}

// FLTK's menu loop does not come back to ours until the user picks or leaves;
// the program's timers keep ticking meanwhile, as under any classic menu.
void PumpTimers(void*) {
  events::EventLoop::Instance().ProcessPending();
  Fl::repeat_timeout(kTimerPump, PumpTimers);
}

void DrawAccessText(int x, int y, const String& caption, const TFont& font) {
  const AccessText text = SplitAccessLetter(caption);
  const String utf8 = ToUtf8(text.text);
  const int baseline = Baseline(font);
  SetColor(font.Color);
  fl_draw(utf8.c_str(), static_cast<int>(utf8.size()), x, y + baseline);
  if (text.underline < 0) return;
  const String before = ToUtf8(text.text.substr(0, text.underline));
  const String letter = ToUtf8(text.text.substr(text.underline, 1));
  const int left = x + MeasureText(font, before).cx;
  const int width = MeasureText(font, letter).cx;
  SetColor(font.Color);
  fl_xyline(left, y + baseline + 1, left + width - 1);
}
}  // namespace

FormMenu::FormMenu(Fl_Window& window, const TMainMenu* menu) : window_(window), menu_(menu) {
  if (!menu_) return;
  window_.begin();
  style_ = new Fl_Menu_Button(0, 0, 1, 1);
  window_.end();
  style_->hide();
  const std::uint32_t silver = static_cast<std::uint32_t>(ColorToRGB(clMenu));
  style_->color(fl_rgb_color(silver & 0xFF, (silver >> 8) & 0xFF, (silver >> 16) & 0xFF));
  style_->selection_color(fl_rgb_color(0, 0, 128));
  style_->box(FL_UP_BOX);
  style_->down_box(FL_FLAT_BOX);
  const FaceAndSize face = MapFont(MenuFont());
  style_->textfont(static_cast<Fl_Font>(face.face));
  style_->textsize(face.size);
  style_->textcolor(FL_BLACK);
}

FormMenu::~FormMenu() = default;

TRect FormMenu::TitleRect(int title) const {
  int x = 0;
  const TFont font = MenuFont();
  for (int i = 0; i < TitleCount(); ++i) {
    const String text = ToUtf8(SplitAccessLetter(menu_->Items[i]->Caption).text);
    const int width = MeasureText(font, text).cx + 2 * kTitlePadding;
    if (i == title) return {x, 1, x + width, kMenuBarHeight - 1};
    x += width;
  }
  return {};
}

void FormMenu::Draw(int width) {
  if (Height() == 0) return;
  SetColor(clMenu);
  fl_rectf(0, 0, width, Height());
  const TFont font = MenuFont();
  for (int i = 0; i < TitleCount(); ++i) {
    const TRect r = TitleRect(i);
    int shift = 0;
    if (i == open_) {
      // The open title sits pressed into the bar.
      SetColor(clBtnShadow);
      fl_xyline(r.Left, r.Top, r.Right - 1);
      fl_yxline(r.Left, r.Top, r.Bottom - 1);
      SetColor(clBtnHighlight);
      fl_xyline(r.Left, r.Bottom - 1, r.Right - 1);
      fl_yxline(r.Right - 1, r.Top, r.Bottom - 1);
      shift = 1;
    }
    const TMenuItem* item = menu_->Items[i];
    TFont title_font = font;
    if (!item->Enabled) title_font.Color = clGrayText;
    DrawAccessText(r.Left + kTitlePadding + shift, kTitleTop + shift, item->Caption, title_font);
  }
}

int FormMenu::TitleAt(int x, int y) const {
  for (int i = 0; i < TitleCount(); ++i)
    if (TitleRect(i).Contains(x, y)) return i;
  return -1;
}

int FormMenu::TitleForLetter(int letter) const {
  for (int i = 0; i < TitleCount(); ++i) {
    const AccessText text = SplitAccessLetter(menu_->Items[i]->Caption);
    if (text.underline < 0) continue;
    const auto c = static_cast<unsigned char>(text.text[text.underline]);
    if (std::tolower(c) == std::tolower(letter)) return i;
  }
  return -1;
}

TMenuItem* FormMenu::Open(int title) {
  if (title < 0 || title >= TitleCount()) return nullptr;
  const TMenuItem* top = menu_->Items[title];
  if (!top->Enabled || top->Items.empty()) return nullptr;

  // FLTK keeps pointers to the labels; they live here while the menu is up.
  std::vector<String> labels;
  labels.reserve(top->Items.size());
  std::vector<Fl_Menu_Item> items;
  for (TMenuItem* item : top->Items) {
    if (item->IsLine()) {
      // A separator is a divider under the item before it.
      if (!items.empty()) items.back().flags |= FL_MENU_DIVIDER;
      continue;
    }
    labels.push_back(ToUtf8(item->Caption));
    Fl_Menu_Item entry{};
    entry.text = labels.back().c_str();
    entry.user_data_ = item;
    entry.flags = item->Enabled ? 0 : FL_MENU_INACTIVE;
    items.push_back(entry);
  }
  if (items.empty()) return nullptr;
  items.push_back(Fl_Menu_Item{});

  open_ = title;
  window_.redraw();
  Fl::flush();
  const TRect r = TitleRect(title);
  Fl::add_timeout(kTimerPump, PumpTimers);
  const Fl_Menu_Item* picked =
      items.front().pulldown(r.Left, r.Top, r.Width(), r.Height(), nullptr, style_);
  Fl::remove_timeout(PumpTimers);
  open_ = -1;
  window_.redraw();
  return picked ? static_cast<TMenuItem*>(picked->user_data_) : nullptr;
}

}  // namespace fltk_ui
