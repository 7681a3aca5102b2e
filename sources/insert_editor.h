// The text dialog's editor: plain text in which every inserted drawing stands as an inline
// image named after its insert character, so that the text reads back with the character in
// the image's place.
#pragma once

#include <QString>
#include <QTextEdit>
#include <map>
#include <string>
#include <string_view>

#include "text_fonts.h"

namespace sources {

class InsertEditor : public QTextEdit {
    Q_OBJECT
 public:
    explicit InsertEditor(QWidget* parent = nullptr);

    // "ins" and the code point in lowercase hexadecimal ("inse000" for U+E000).
    static QString resource_name(char32_t ch);

    // Adds a picture of the drawing, 26 pixels high, to the document under the character's
    // resource name.
    void _register(char32_t ch, const geometry::Polys& polys);
    // Clears the editor and writes the text: an insert character with a record as its picture,
    // one without a record is dropped. Typing goes on as plain text.
    void _set_editor_text(std::u32string_view text, const Inserts& inserts);
    // The text as written: paragraph and line breaks as "\n", each picture as its character.
    std::u32string _editor_text() const;

    // At the cursor: the picture of a registered character, or plain text. Either way the
    // format goes back to the default, so that what is typed next is plain text.
    void insert_picture(char32_t ch);
    void insert_plain(const QString& text);

 private:
    void reset_format();

    std::map<QString, char32_t> _res_char;
};

}  // namespace sources
