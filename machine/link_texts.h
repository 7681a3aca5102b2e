// What the controller link says in the console and in its job messages beyond the protocol's
// own lines, and the hints for a controller that is not ready; the window and the command line
// show the same texts.
#pragma once

#include <QString>

namespace machine {

// Logged once the soft reset of a stop or of an aborted job has been written.
inline QString reset_note() { return QStringLiteral("Kontrolerot e resetiran: negoviot bafer e ispraznet."); }

// Logged for a received line longer than `limit` bytes, which is dropped.
inline QString long_line_note(int limit) {
    return QStringLiteral("Otfrlena e primena linija podolga od %1 bajti.").arg(limit);
}

// The end of a job whose line `number` (1-based; 0 before the first) got no answer.
inline QString not_answering(int number, const QString& line) {
    return QStringLiteral("Masinata ne odgovara na linija %1: %2 - secenjeto e prekinato.")
        .arg(QString::number(number), line);
}

// Logged when a manual command got no answer; the next command goes out.
inline QString command_not_answered(const QString& line) {
    return QStringLiteral("Masinata ne odgovara na komandata: %1").arg(line);
}

// The end of a job on an "ok" that answers no line.
inline QString extra_ok() {
    return QStringLiteral("Masinata prati 'ok' bez linija sto ceka odgovor - secenjeto e prekinato.");
}

// The feed override the controller reports, in percent.
inline QString feed_override_text(int percent) { return QStringLiteral("Brzina: %1 %").arg(percent); }

// The second line of the window's not-ready warning, naming its own controls.
inline QString window_ready_hint(const QString& state) {
    if (state == QLatin1String("Hold"))
        return QStringLiteral("Ako e vo Hold, pritisni '■ STOP' (reset) ili vnesi ~ vo racnata komanda (prodolzi).");
    return QStringLiteral("Ako e vo ALARM, pritisni 'Odkluci'.");
}

// The same for the command line, which has no controls of its own: a serial terminal serves.
inline QString terminal_ready_hint(const QString& state) {
    if (state == QLatin1String("Hold"))
        return QStringLiteral("Ako e vo Hold, prati ~ (prodolzi) ili Ctrl-X (reset) od seriski terminal, pa povtori.");
    return QStringLiteral("Ako e vo ALARM, odkluci ja so $X od seriski terminal, pa povtori.");
}

}  // namespace machine
