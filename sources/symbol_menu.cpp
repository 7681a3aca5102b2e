/*
 * Builds the symbol menu from the SYMBOLS table, one action per symbol, each passing its character
 * to the caller's function.
 */
#include "symbol_menu.h"

#include <QAction>
#include <QMenu>

#include "text_symbols.h"

namespace sources {

QString symbol_entry_text(char32_t ch, std::string_view label) {
    QString text = QString::fromUcs4(&ch, 1) + QStringLiteral("   ") +
                   QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QMenu* make_symbol_menu(QWidget* parent, const std::function<void(char32_t)>& pick) {
    auto* menu = new QMenu(parent);
    for (const auto& group : SYMBOLS) {
        for (const Symbol& s : group) {
            const char32_t ch = s.ch;
            // The lambda holds its own copies of pick and ch, since the menu is used after this
            // function has returned and its reference parameter has gone.
            QObject::connect(menu->addAction(symbol_entry_text(ch, s.label)), &QAction::triggered, menu,
                             [pick, ch] { pick(ch); });
        }
        menu->addSeparator();
    }
    return menu;
}

}  // namespace sources
