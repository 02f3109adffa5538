/*
 * Builds the one-line input dialog from font-based dialog units and a language-chosen Cancel
 * caption. It also keeps the application title and an optional message sink in function-local
 * statics, which ShowMessageBox reads, and holds the caption tables of message boxes.
 * PromptValueEx creates the form on every call and destroys it on return; the edit box gets a
 * length guard and, when one is given, a key filter wrapping the caller's handler. Call
 * SetApplicationTitle and SetMessageSink before any box is shown, because both values are read
 * when each box opens.
 */
#include "MessDlgs.h"

#include <QCoreApplication>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <climits>
#include <cstdint>
#include <memory>

// A zero divisor gives -1 at once, the same value that an overflowing result gives.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    // Signs are removed so that the unsigned division rounds the magnitude; the product of two
    // ints always fits in 64 bits.
    const uint64_t magnitude = static_cast<uint64_t>(product < 0 ? -product : product);
    const uint64_t divisor = static_cast<uint64_t>(c < 0 ? -static_cast<int64_t>(c) : c);
    // Adding half the divisor rounds half away from zero: MulDiv(7, 3, 2) computes (21 + 1) / 2 =
    // 11, and MulDiv(-7, 3, 2) gives -11.
    const uint64_t rounded = (magnitude + divisor / 2) / divisor;
    if (rounded > static_cast<uint64_t>(INT_MAX))
        return -1;
    return negative ? -static_cast<int>(rounded) : static_cast<int>(rounded);
}

TCharSize AverageCharSize(const QFont &font)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    // Integer division drops the remainder: letters 525 px wide give cx = 10.
    return {metrics.horizontalAdvance(letters) / 52, metrics.height()};
}

TPromptLayout PromptLayout(TCharSize size)
{
    // With cx = 7 and cy = 16, the client area is x(180) = 315 by y(63) = 126, and a button is
    // x(50) = (350 + 2) / 4 = 88 wide and y(14) = 28 high.
    const auto x = [&](int n) { return MulDiv(n, size.cx, 4); };
    const auto y = [&](int n) { return MulDiv(n, size.cy, 8); };
    TPromptLayout layout;
    layout.client = QSize(x(180), y(63));
    layout.label = QPoint(x(8), y(8));
    // The height is left at 0 here; PromptValueEx takes the edit box's sizeHint height instead.
    layout.edit = QRect(layout.label.x(), y(19), x(164), 0);
    layout.okButton = QRect(x(38), y(41), x(50), y(14));
    layout.cancelButton = QRect(x(92), y(41), x(50), y(14));
    return layout;
}

QString CancelCaption(int lang)
{
    // Only the low seven bits are kept, so 0x81 selects case 1; any number outside 1..9 gives
    // "Cancel".
    switch (lang & 0x7F) {
    case 1: return QStringLiteral("Отмена");
    case 2: return QStringLiteral("Cancela");
    case 3: return QStringLiteral("Vazgeç");
    case 4: return QStringLiteral("Abbrechen");
    case 5: return QStringLiteral("Annuleren");
    case 6: return QStringLiteral("Annuler");
    case 7: return QStringLiteral("Άκυρο");
    case 8: return QStringLiteral("Cancelar");
    case 9: return QStringLiteral("Отмяна");
    default: return QStringLiteral("Cancel");
    }
}

namespace {

constexpr int kPromptMaxLength = 255;

// Hands each typed character of the edit box to the dialog's key handler,
// which may replace it or swallow it.
class TKeyPressFilter : public QObject
{
public:
    // The filter is parented to the edit box, so it is deleted together with it.
    TKeyPressFilter(QLineEdit *edit, TKeyPressEvent handler)
        : QObject(edit), m_edit(edit), m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Keys with no text, or with more than one character of text, go on unchanged.
        if (keyEvent->text().size() != 1)
            return false;
        const QChar typed = keyEvent->text().at(0);
        QChar key = typed;
        // The handler may change `key` in place. If the key is unchanged, the event goes on; if it
        // is changed, the original is swallowed and the new character is inserted; if it is set to
        // null, the key is only swallowed.
        m_handler(watched, key);
        if (key == typed)
            return false;
        if (!key.isNull())
            m_edit->insert(QString(key));
        return true;
    }

private:
    QLineEdit *m_edit;
    TKeyPressEvent m_handler;
};

QString &ApplicationTitleText()
{
    static QString title;
    return title;
}

} // namespace

bool PromptValueEx(const QString &caption, const QString &prompt, QString &value, int lang,
                   const TKeyPressEvent &onKeyPress, QChar passwordChar)
{
    // The form has no parent: it is a top-level window of the application and
    // is destroyed on every way out of this function.
    auto form = std::make_unique<QDialog>();
    form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    form->setWindowTitle(caption);
    const TPromptLayout layout = PromptLayout(AverageCharSize(form->font()));
    form->setFixedSize(layout.client);

    auto *label = new QLabel(prompt, form.get());
    label->move(layout.label);
    label->adjustSize();

    auto *edit = new QLineEdit(form.get());
    edit->setObjectName(QStringLiteral("PromptEdit"));
    // A longer value is shown whole; the limit holds for what the user types:
    // an edit that makes the text longer than 255 characters is undone.
    QString accepted = value;
    // `accepted` holds the last text that was allowed. An edit that makes the text both longer
    // than before and longer than 255 characters is undone, and the cursor moves back by the
    // growth: pasting 3 characters at position 10 leaves the cursor at 13 − 3 = 10.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, &accepted](const QString &text) {
        // Edits that shorten the text always pass, even when the result is still over 255
        // characters.
        if (text.size() > kPromptMaxLength && text.size() > accepted.size()) {
            const int cursor = edit->cursorPosition() - static_cast<int>(text.size() - accepted.size());
            edit->setText(accepted);
            edit->setCursorPosition(qMax(0, cursor));
        } else {
            accepted = text;
        }
    });
    edit->setGeometry(layout.edit.x(), layout.edit.y(), layout.edit.width(), edit->sizeHint().height());
    if (onKeyPress)
        edit->installEventFilter(new TKeyPressFilter(edit, onKeyPress));
    // A blank means no mask; the style sheet property takes the character's code number.
    if (passwordChar != QLatin1Char(' ')) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: %1").arg(passwordChar.unicode()));
    }
    // setText does not emit textEdited, so a starting value longer than 255 characters is shown
    // whole.
    edit->setText(value);
    edit->selectAll();

    auto *ok = new QPushButton(QStringLiteral("OK"), form.get());
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setGeometry(layout.okButton);
    // As the default button, OK is pressed by Enter; Cancel is made non-auto-default so that it
    // never takes Enter over from OK.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, form.get(), &QDialog::accept);

    auto *cancel = new QPushButton(CancelCaption(lang), form.get());
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(layout.cancelButton);
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, form.get(), &QDialog::reject);

    // A rectangle of the client size is centred on the available area of the primary screen; if
    // there is no screen, Qt places the form.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), layout.client);
        frame.moveCenter(screen->availableGeometry().center());
        form->move(frame.topLeft());
    }
    edit->setFocus();

    // Cancel, Escape and the close box all end exec without Accepted, so `value` stays untouched.
    if (form->exec() != QDialog::Accepted)
        return false;
    value = edit->text();
    return true;
}

bool PromptValue(const QString &caption, const QString &prompt, QString &value)
{
    // Language 9 and a blank password character select the plain dialog with no key handler.
    return PromptValueEx(caption, prompt, value, 9, nullptr, QLatin1Char(' '));
}

void SetApplicationTitle(const QString &title)
{
    ApplicationTitleText() = title;
    // Other parts (the tray icon's tip and box) read it as the application's
    // name; the display name would be added to every window's caption.
    QCoreApplication::setApplicationName(title);
}

QString ApplicationTitle()
{
    return ApplicationTitleText();
}

namespace {
TMessageSink &MessageSink()
{
    static TMessageSink sink;
    return sink;
}
} // namespace

void SetMessageSink(TMessageSink sink)
{
    MessageSink() = std::move(sink);
}

void ShowMessageBox(const QString &text)
{
    // When a sink is set, the text goes only to the sink and no window opens.
    if (MessageSink()) {
        MessageSink()(text);
        return;
    }
    // Plain text format makes any markup in `text` show literally.
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Each row lists the four titles for one language in the header's order; the fifth, custom title
// is empty.
const std::array<std::array<const char *, 5>, kCaptionLanguages> MessageTitles = {{
    {"Warning", "Error", "Information", "Confirm", ""},
    {"Предупреждение", "Ошибка", "Информация", "Подтверждение", ""},
    {"Предупреждение", "Грешка", "Информация", "Потвърждение", ""},
    {"Aviso", "Erro", "Informação", "Confirmação", ""},
    {"Uyarı", "Hata", "Bilgi", "Doğrulama", ""},
    {"Warnung", "Fehler", "Information", "Bestätigung", ""},
    {"Waarschuwing", "Fout", "Informatie", "Bevestiging", ""},
    {"Avertissement", "Erreur", "Information", "Confirmation", ""},
    {"Προσοχή!", "Λάθος", "Πληροφορία", "Επιβεβαίωση", ""},
    {"Precaución", "Error", "Información", "Confirmación", ""},
}};

const std::array<std::array<const char *, 11>, kCaptionLanguages> ButtonCaptions = {{
    {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "No to all", "Yes to all", "Help"},
    {"Да", "Нет", "OK", "Отмена", "Стоп", "Повтор", "Пропустить", "Все", "Нет для всех", "Да для всех",
     "Справка"},
    {"&Да", "&Не", "&ОК", "О&ткажи", "&Стоп", "&Повтори", "П&ропусни", "&Всички", "Не за всички",
     "Да за всички", "Помощ"},
    {"Sim", "Não", "OK", "Cancela", "Aborta", "Tenta Novamente", "Ignora", "Tudo", "Não para Tudo",
     "Sim para Tudo", "Ajuda"},
    {"Evet", "Hayır", "TAMAM", "Vazgeç", "Durdur", "Tekrar", "İptal", "Hepsi", "Hepsine hayır",
     "Hepsine evet", "Yardım"},
    {"Ja", "Nein", "OK", "Abbrechen", "Abbrechen", "Wiederholen", "Ignorieren", "Alle", "Nein zu allen",
     "Ja zu allen", "Hilfe"},
    {"Ja", "Nee", "OK", "Annuleren", "Afbreken", "Herhalen", "Negeren", "Alles", "Nee op alles",
     "Ja op alles", "?"},
    {"Oui", "Non", "OK", "Annuler", "Abandonner", "Réessayer", "Ignorer", "Tout", "Non pour tous",
     "Oui pour tous", "Aide"},
    {"Ναί", "Όχι", "Εντάξει", "Άκυρο", "Άκύρωση", "Προσπάθεια", "Αγνώηση", "Όλα", "Όχι σε όλα",
     "Ναί σε όλα", "Βοήθεια"},
    {"Si", "No", "OK", "Cancelar", "Abortar", "Reintentar", "Ignorar", "Todo", "No a todo", "Si a todo",
     "Ayuda"},
}};

// These are the untranslated names of the buttons, one for each column of ButtonCaptions.
const std::array<const char *, 11> ButtonNames = {"Yes",    "No",  "OK",      "Cancel",   "Abort", "Retry",
                                                  "Ignore", "All", "NoToAll", "YesToAll", "Help"};
