// A list whose current entry, when wider than the list, shows cut short with "…" instead of
// clipped at the edge, so that it is plain that there is more; the entries' tool tips hold
// their whole texts.
#pragma once

#include <QComboBox>
#include <QString>

class ElidedComboBox : public QComboBox {
 public:
    using QComboBox::QComboBox;

    // The current entry as the list shows it.
    QString shown_text() const;

 protected:
    void paintEvent(QPaintEvent* event) override;

 private:
    int _field_width(const QStyleOptionComboBox& opt) const;
};
