/*
 * Keeps drawings inside plain text by letting an inline image stand for one insert character.
 * Registering a character stores its rendered picture in the document under a name made from the
 * code point and remembers that name in _res_char. Writing text swaps characters for image formats
 * with that name, and reading it back looks the name up again. A character therefore has to be
 * registered before its picture is inserted, or it is lost when the text is read.
 */
#include "insert_editor.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>

#include "text_symbols.h"

namespace sources {

namespace {

constexpr double PICTURE_H = 26.0;  // pixels the drawing is drawn tall
constexpr int IMAGE_H = 30;         // with a 2-pixel margin above and below
constexpr int IMAGE_MARGIN = 2;
constexpr int IMAGE_MAX_W = 2000;  // a drawing without height would be endlessly wide
const QColor PICTURE_COLOUR(0x4f, 0xc3, 0xf7);

// One scale serves both axes, so proportions hold: a drawing 100 wide and 50 high gets s = 26 / 50
// = 0.52 and a width of 52, in an image of 56 x 30 pixels.
QImage drawing_picture(const geometry::Polys& polys) {
    const geometry::Box b = geometry::bbox(polys);
    const double s = PICTURE_H / std::max(b.max_y - b.min_y, 1e-06);
    const double w = std::min((b.max_x - b.min_x) * s, static_cast<double>(IMAGE_MAX_W));
    QImage img(static_cast<int>(w) + 2 * IMAGE_MARGIN, IMAGE_H, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainterPath path;
    // With the odd-even rule a ring inside another shows as a hole, whichever way the two run.
    path.setFillRule(Qt::OddEvenFill);
    for (const geometry::Polyline& p : polys) {
        if (p.empty()) continue;
        auto at = [&](const geometry::Point& q) {
            // Drawings have Y up and images Y down, so min_y lands on row 28 and max_y on row 2.
            return QPointF((q.x - b.min_x) * s + IMAGE_MARGIN, (IMAGE_H - IMAGE_MARGIN) - (q.y - b.min_y) * s);
        };
        path.moveTo(at(p.front()));
        for (std::size_t i = 1; i < p.size(); ++i) path.lineTo(at(p[i]));
        path.closeSubpath();
    }
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, PICTURE_COLOUR);
    return img;
}

QTextImageFormat picture_format(char32_t ch) {
    QTextImageFormat f;
    f.setName(InsertEditor::resource_name(ch));
    return f;
}

}  // namespace

InsertEditor::InsertEditor(QWidget* parent) : QTextEdit(parent) { setAcceptRichText(false); }

QString InsertEditor::resource_name(char32_t ch) {
    return QStringLiteral("ins") + QString::number(static_cast<unsigned>(ch), 16);
}

void InsertEditor::_register(char32_t ch, const geometry::Polys& polys) {
    const QString name = resource_name(ch);
    document()->addResource(QTextDocument::ImageResource, QUrl(name), drawing_picture(polys));
    _res_char[name] = ch;
}

void InsertEditor::reset_format() { setCurrentCharFormat(QTextCharFormat()); }

void InsertEditor::_set_editor_text(std::u32string_view text, const Inserts& inserts) {
    clear();
    for (const auto& [ch, rec] : inserts) _register(ch, rec.polys);
    QTextCursor cur = textCursor();
    std::u32string plain;
    auto flush = [&] {
        // insertText turns each "\n" into a new block, which _editor_text turns back. The explicit
        // default format keeps text that follows a picture from taking on the image format.
        cur.insertText(QString::fromUcs4(plain.data(), static_cast<qsizetype>(plain.size())), QTextCharFormat());
        plain.clear();
    };
    for (const char32_t ch : text) {
        if (!is_insert(ch)) {
            plain.push_back(ch);
        } else if (inserts.contains(ch)) {
            // The text gathered so far must go in first, or it would end up behind the picture.
            flush();
            cur.insertImage(picture_format(ch));
        }
    }
    flush();
    setTextCursor(cur);
    reset_format();
}

std::u32string InsertEditor::_editor_text() const {
    std::u32string out;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin()) out.push_back(U'\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const auto found = f.isImageFormat() ? _res_char.find(f.toImageFormat().name()) : _res_char.end();
            // Neighbouring images of the same name share one fragment, whose text then holds
            // several U+FFFC; going through it character by character gives the insert character
            // once for each.
            for (const char32_t ch : frag.text().toStdU32String()) {
                if (ch == U'\u2028' || ch == U'\u2029')
                    out.push_back(U'\n');
                else if (ch != U'\uFFFC')
                    out.push_back(ch);
                else if (found != _res_char.end())
                    out.push_back(found->second);
            }
        }
    }
    return out;
}

void InsertEditor::insert_picture(char32_t ch) {
    QTextCursor cur = textCursor();
    cur.insertImage(picture_format(ch));
    setTextCursor(cur);
    reset_format();
}

void InsertEditor::insert_plain(const QString& text) {
    reset_format();
    QTextCursor cur = textCursor();
    cur.insertText(text, QTextCharFormat());
    setTextCursor(cur);
}

}  // namespace sources
