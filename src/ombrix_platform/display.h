#pragma once

#include <vector>

// The displays the desktop lays its panel out on. The headless programs have
// no screen: they see one virtual display, so start-up that waits for a
// display goes on; tests script any list, an empty one included.
namespace ombrix_platform::display {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

struct Display {
  Rect frame;  // in points, the menu-bar display's top-left corner at the origin
  bool has_notch = false;
  double notch_width = 0;
  double notch_height = 0;
  double menu_bar_height = 0;
  bool operator==(const Display&) const = default;
};

// What the headless programs report: a full-HD screen without notch or menu bar.
inline constexpr Display kVirtualDisplay{{0, 0, 1920, 1080}, false, 0, 0, 0};

class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
  // Every attached display, the menu-bar display first; empty when none is attached.
  virtual std::vector<Display> displays() const = 0;
};

class VirtualDisplays final : public DisplaySource {
 public:
  explicit VirtualDisplays(std::vector<Display> displays = {kVirtualDisplay}) : displays_(std::move(displays)) {}
  std::vector<Display> displays() const override { return displays_; }

 private:
  std::vector<Display> displays_;
};

}  // namespace ombrix_platform::display
