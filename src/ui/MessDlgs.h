// The program's small standard dialogs: the one-line input dialog with its
// language-dependent Cancel caption, the run's message box, and the caption
// tables of message boxes in ten languages.
#pragma once

#include <QChar>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <functional>

class QFont;
class QObject;

// a * b / c computed in 64 bits and rounded to the nearest integer, halves
// away from zero; -1 when c is 0 or the result does not fit an int.
int MulDiv(int a, int b, int c);

// The average character size of a font: cx is the width of "A".."Z" followed
// by "a".."z" divided by 52 (remainder dropped), cy the height of that text.
struct TCharSize
{
    int cx = 0;
    int cy = 0;
};
TCharSize AverageCharSize(const QFont &font);

// The input dialog's geometry in pixels, from dialog units of the font
// (an x unit is cx / 4 pixels, a y unit cy / 8).
struct TPromptLayout
{
    QSize client;
    QPoint label;
    QRect edit; // its height is the edit box's own; only left, top and width are fixed
    QRect okButton;
    QRect cancelButton;
};
TPromptLayout PromptLayout(TCharSize size);

// The Cancel caption for a language number; only its low seven bits count.
QString CancelCaption(int lang);

// A key-press handler of the input dialog's edit box: it may change the
// typed character, or swallow it by setting it to QChar(0).
using TKeyPressEvent = std::function<void(QObject *sender, QChar &key)>;

// Asks for one line of text (at most 255 characters typed) in a modal dialog.
// True when the user pressed OK, and `value` then holds the typed text;
// otherwise (Cancel, Escape, the close box) `value` is unchanged.
// A `passwordChar` other than a blank masks the typed text.
bool PromptValueEx(const QString &caption, const QString &prompt, QString &value, int lang,
                   const TKeyPressEvent &onKeyPress, QChar passwordChar);

// PromptValueEx in Bulgarian (language 9), plain text, no key handler.
bool PromptValue(const QString &caption, const QString &prompt, QString &value);

// The application title: the caption of every message box the run shows.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// A modal message box captioned with the application title, showing `text`
// with one OK button; returns when it is closed. With a message sink set the
// text goes to the sink instead, and no window opens.
void ShowMessageBox(const QString &text);

// Where the run's message texts go when there is nobody to close a box; an
// empty sink (the default) means message boxes.
using TMessageSink = std::function<void(const QString &text)>;
void SetMessageSink(TMessageSink sink);

// Caption tables of message boxes, one record per language in the order
// English, Russian, Bulgarian, Portuguese, Turkish, German, Dutch, French,
// Greek, Spanish. Titles: warning, error, information, confirmation, custom.
// Buttons: Yes, No, OK, Cancel, Abort, Retry, Ignore, All, No to all,
// Yes to all, Help ('&' marks the accelerator of the next letter).
constexpr int kCaptionLanguages = 10;
extern const std::array<std::array<const char *, 5>, kCaptionLanguages> MessageTitles;
extern const std::array<std::array<const char *, 11>, kCaptionLanguages> ButtonCaptions;
extern const std::array<const char *, 11> ButtonNames;
