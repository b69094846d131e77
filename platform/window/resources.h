// Dialog and menu templates, read from the text files in resources/.
//
//   # a comment
//   ids "options_ids.h"                           the names of the ids (see below)
//   dialog IDD_OPTIONS "Options" 0 0 186 124      id, caption, x y cx cy in dialog units
//     menu IDR_OPTIONS                            the dialog's menu bar (optional)
//     check  IDC_CROP "Crop picture" 7 7 120 10 tabstop group
//     combo  IDC_ROTATION "" 60 90 48 60 tabstop items "0°" "90°" "180°" "270°"
//     button IDOK "OK" 75 104 50 14 tabstop default
//   end
//   menu IDR_OPTIONS
//     popup "&File"
//       item ID_LOAD_OPTIONS "&Load Options"
//       separator
//     end
//   end
//
// Every id is a name or a number. The names are those of the C++ header that
// the code uses, read from the `ids` line (a path relative to the template
// file): each line `constexpr int NAME = NUMBER;` (or UINT, INT_PTR) defines
// one; the header's other lines are skipped. IDOK, IDCANCEL and IDC_STATIC
// are known without a header. A name that is not defined is an error, so the
// template and the code cannot name different controls.
//
// Control kinds: static, edit, button, check, radio, combo, group. Flags after
// the geometry: tabstop, group, disabled, hidden, default (push button),
// notify (static), items "..." ... (combo box items). Controls keep the order
// of the file, which is their tab order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/window/window_types.h"

namespace qv::platform::win {

struct ControlTemplate {
    ControlKind kind = ControlKind::Static;
    int id = IDC_STATIC;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD style = 0;                   // WS_* and the kind's own style bits
    std::vector<std::string> items;
};

struct DialogTemplate {
    UINT id = 0;
    std::string caption;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    UINT menuId = 0;
    std::vector<ControlTemplate> controls;
};

struct MenuTemplate {
    UINT id = 0;  // command id of an item; 0 for a popup or a separator
    std::string text;
    bool separator = false;
    std::vector<MenuTemplate> children;  // a popup's items
    bool popup() const { return !separator && id == 0; }
};

// Pixels per dialog unit come from the dialog font's average character: 6 by
// 13 pixels for the headless font; x in quarters, y in eighths of it.
RECT dialogUnitsToPixels(int x, int y, int cx, int cy);

class Resources {
  public:
    // Reads one file of templates; on an error keeps what came before the
    // faulty line and returns false with `error` = "FILE:LINE: what".
    bool loadFile(const std::string& path, std::string& error);
    // `name` is the text's file name, for messages and for the folder that
    // an `ids` line is relative to.
    bool loadText(const std::string& text, const std::string& name, std::string& error);

    const DialogTemplate* dialog(UINT id) const;
    const MenuTemplate* menu(UINT id) const;  // the menu bar: its children are the popups

  private:
    std::map<UINT, DialogTemplate> dialogs_;
    std::map<UINT, MenuTemplate> menus_;
};

}  // namespace qv::platform::win
