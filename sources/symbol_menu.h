// The text dialog's symbol menu: the symbols in their groups, each entry the character and its
// label.
#pragma once

#include <QString>
#include <functional>
#include <string_view>

class QMenu;
class QWidget;

namespace sources {

// The character, three spaces and the label, with every "&" doubled so that the menu shows it
// instead of taking it for a shortcut mark.
QString symbol_entry_text(char32_t ch, std::string_view label);

// A menu of the symbol groups in order, a separator after every group (the last one too).
// Choosing an entry calls pick with its character.
QMenu* make_symbol_menu(QWidget* parent, const std::function<void(char32_t)>& pick);

}  // namespace sources
